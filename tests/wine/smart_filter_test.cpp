// The real module as a Smart Filter in the stand-in's Photoshop: an edit opens the dialog on the
// kept descriptor's values; OK keeps the new values and result, Cancel the last ones; silent
// re-renders give the bytes of fresh runs.
#include "standin/SmartFilter.h"

#include <gtest/gtest.h>

#include "resources/ResourceIds.h"
#include "scripting/Scripting.h"
#include "tests/wine/DialogTesting.h"
#include "tests/wine/ScriptedUser.h"

namespace {

using namespace wisptest;

standin::Image smartObject(int seed) {
    standin::Image image = standin::blankImage(64, 48, 3, true, 1);
    for (int r = 0; r < image.height; ++r)
        for (int c = 0; c < image.width; ++c)
            for (int p = 0; p < 4; ++p) image.setSample(r, c, p, (uint32_t)(seed * 31 + r * 7 + c * 3 + p * 50) & 0xFF);
    return image;
}

standin::Image freshRun(const standin::Image& source, const NoiseParameters& values) {
    standin::Host host(pluginEntry(), source, standin::HostConfig());
    giveParameters(host, values);
    EXPECT_EQ(host.run(false), noErr);
    return host.image();
}

const NoiseParameters kApplied = parameters(3.25f, 1.75f, 0.65f, 7, 120, -33, 451);

TEST(SmartFilter, EditOpensOnTheDescriptorOkKeepsTheNewValuesCancelTheLast) {
    HostWindow window;
    standin::SmartFilter smart(pluginEntry(), smartObject(1), windowedConfig(window.handle));
    giveParameters(smart.host(), kApplied);
    ASSERT_EQ(smart.apply(false), noErr);
    EXPECT_EQ(smart.result().pixels, freshRun(smartObject(1), kApplied).pixels);

    // Photoshop's block holds other values by now; the dialog opens on the descriptor's.
    *parameterBlock(smart.host()) = parameters(9.0f, 4.0f, 0.1f, 2, -800, 700, -5);
    std::vector<std::string> shown;
    {
        HWND dialog = nullptr;
        ScriptedUser user({[&] { return (dialog = findParameterDialog()) != nullptr; },
                           [&] {
                               for (int id : {IDC_SCALE_EDIT, IDC_X_EDIT, IDC_Y_EDIT, IDC_Z_EDIT, IDC_OCTAVES_EDIT,
                                              IDC_LACUNARITY_EDIT, IDC_GAIN_EDIT})
                                   shown.push_back(itemText(dialog, id));
                               dragSlider(dialog, IDC_X_SLIDER, 250);
                               click(dialog, IDOK);
                               return true;
                           }});
        ASSERT_EQ(smart.edit(), noErr);
        EXPECT_TRUE(user.finished());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"3.25", "120", "-33", "451", "7", "1.75", "0.65"}));
    NoiseParameters edited = kApplied;
    edited.x = 250;
    ASSERT_TRUE(smart.descriptor().find(keyXOffset));
    EXPECT_EQ(smart.descriptor().find(keyXOffset)->integer, 250);
    EXPECT_EQ(smart.result().pixels, freshRun(smartObject(1), edited).pixels);

    // Cancel: the last result and descriptor stay, whatever the dialog showed meanwhile.
    const standin::Image result = smart.result();
    const standin::Descriptor kept = smart.descriptor();
    smart.source() = smartObject(2);
    {
        HWND dialog = nullptr;
        ScriptedUser user({[&] { return (dialog = findParameterDialog()) != nullptr; },
                           [&] {
                               dragSlider(dialog, IDC_Y_SLIDER, 999);
                               click(dialog, IDCANCEL);
                               return true;
                           }});
        EXPECT_EQ(smart.edit(), userCanceledErr);
        EXPECT_TRUE(user.finished());
    }
    EXPECT_EQ(smart.result().pixels, result.pixels);
    EXPECT_TRUE(smart.descriptor() == kept);

    // Silent re-renders of the changed Smart Object, with no dialog, as fresh runs give them.
    for (int seed : {2, 3}) {
        smart.source() = smartObject(seed);
        bool sawDialog = false;
        ScriptedUser user({[&] {
            HWND dialog = findParameterDialog();
            if (!dialog) return false;
            sawDialog = true;
            click(dialog, IDCANCEL);
            return true;
        }});
        ASSERT_EQ(smart.rerender(), noErr);
        EXPECT_FALSE(sawDialog) << "a silent re-render showed the dialog";
        EXPECT_EQ(smart.result().pixels, freshRun(smartObject(seed), edited).pixels) << "pixels " << seed;
    }
}

}  // namespace
