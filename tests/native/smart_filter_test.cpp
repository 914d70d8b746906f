// The filter as a Smart Filter in the stand-in's Photoshop: applied once, its descriptor kept,
// rendered again silently from that descriptor whenever the Smart Object's pixels change, and
// each time giving the bytes of a fresh run with those values.
#include "standin/SmartFilter.h"

#include <gtest/gtest.h>
#include <string.h>

#include "plugin/PluginMain.h"
#include "scripting/Scripting.h"
#include "state/Parameters.h"

namespace {

using standin::Descriptor;
using standin::Host;
using standin::HostConfig;
using standin::Image;
using standin::SmartFilter;

Handle blockOf(const NoiseParameters& values) {
    Handle h = standin::newHostHandle(sizeof values);
    memcpy(*h, &values, sizeof values);
    return h;
}

// RGB with transparency whose samples follow `seed`.
Image smartObject(int seed) {
    Image image = standin::blankImage(37, 21, 3, true, 1);
    for (int r = 0; r < image.height; ++r)
        for (int c = 0; c < image.width; ++c)
            for (int p = 0; p < 4; ++p) image.setSample(r, c, p, (uint32_t)(seed * 31 + r * 7 + c * 3 + p * 50) & 0xFF);
    return image;
}

// A run of its own: a new host, the block holding `values`, no scripting.
Image freshRun(const Image& source, const NoiseParameters& values, const HostConfig& config) {
    Host host(PluginMain, source, config);
    host.record()->parameters = blockOf(values);
    EXPECT_EQ(host.run(false), noErr);
    return host.image();
}

const NoiseParameters kApplied = {3.25f, 1.75f, 0.65f, 7, 120, -33, 451};
const NoiseParameters kOther = {9.0f, 4.0f, 0.1f, 2, -800, 700, -5};

HostConfig colours() {
    HostConfig config;
    config.foreground = PSRGBColor{5000, 30000, 60000};
    config.background = PSRGBColor{65535, 20000, 100};
    config.useFilterRect = true;
    config.filterRect = Rect{2, 3, 19, 30};
    return config;
}

TEST(SmartFilter, ReRendersSilentlyFromItsDescriptorAsAFreshRunWould) {
    SmartFilter smart(PluginMain, smartObject(1), colours());
    smart.host().record()->parameters = blockOf(kApplied);
    ASSERT_EQ(smart.apply(false), noErr);
    ASSERT_TRUE(smart.applied());
    const Descriptor kept = smart.descriptor();
    ASSERT_TRUE(kept.find(keyScale) && kept.find(keyXOffset));
    EXPECT_EQ(kept.find(keyScale)->number, (double)kApplied.scale);
    EXPECT_EQ(kept.find(keyXOffset)->integer, kApplied.x);
    EXPECT_EQ(smart.result().pixels, freshRun(smartObject(1), kApplied, colours()).pixels);

    // The user ran the filter on something else meanwhile: the block Photoshop keeps changed.
    memcpy(*smart.host().record()->parameters, &kOther, sizeof kOther);
    for (int seed : {2, 3, 4}) {
        SCOPED_TRACE("Smart Object pixels " + std::to_string(seed));
        smart.source() = smartObject(seed);
        size_t drawn = smart.host().log().displays.size();
        // Natively the dialog would cancel the run: a silent re-render never asks for it.
        ASSERT_EQ(smart.rerender(), noErr);
        EXPECT_EQ(smart.host().log().displays.size(), drawn);
        EXPECT_EQ(smart.result().pixels, freshRun(smartObject(seed), kApplied, colours()).pixels);
        EXPECT_TRUE(smart.descriptor() == kept);
        // The Smart Object keeps its own pixels.
        EXPECT_EQ(smart.source().pixels, smartObject(seed).pixels);
    }
    // The block took the descriptor's values, as any playback leaves it.
    NoiseParameters block;
    memcpy(&block, *smart.host().record()->parameters, sizeof block);
    EXPECT_EQ(block.x, kApplied.x);
    EXPECT_EQ(block.octaves, kApplied.octaves);
}

// Natively the dialog cancels: an edit then leaves the last result and descriptor.
TEST(SmartFilter, CancelledEditKeepsTheLastResultAndDescriptor) {
    SmartFilter smart(PluginMain, smartObject(5), colours());
    smart.host().record()->parameters = blockOf(kApplied);
    ASSERT_EQ(smart.apply(false), noErr);
    const Image result = smart.result();
    const Descriptor kept = smart.descriptor();
    smart.source() = smartObject(6);
    EXPECT_EQ(smart.edit(), userCanceledErr);
    EXPECT_EQ(smart.result().pixels, result.pixels);
    EXPECT_TRUE(smart.descriptor() == kept);
    // A re-render afterwards still works from the kept descriptor.
    ASSERT_EQ(smart.rerender(), noErr);
    EXPECT_EQ(smart.result().pixels, freshRun(smartObject(6), kApplied, colours()).pixels);
}

TEST(SmartFilter, NothingToRenderAgainBeforeItWasApplied) {
    SmartFilter smart(PluginMain, smartObject(1), HostConfig());
    EXPECT_EQ(smart.rerender(), errPlugInHostInsufficient);
    EXPECT_EQ(smart.edit(), errPlugInHostInsufficient);
    EXPECT_FALSE(smart.applied());
    EXPECT_TRUE(smart.result().pixels.empty());
}

}  // namespace
