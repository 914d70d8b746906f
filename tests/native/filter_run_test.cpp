// The start and continue selectors through the stand-in host, with the plug-in core linked in.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "plugin/FilterRun.h"
#include "state/Globals.h"
#include "state/Parameters.h"
#include "state/PlatformTesting.h"
#include "plugin/PluginMain.h"
#include "resources/ResourceIds.h"
#include "standin/Host.h"
#include "tests/common/RenderFixture.h"

namespace {

using standin::Host;
using standin::HostConfig;
using standin::Image;

bool isEmpty(const Rect& r) { return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0; }

void expectEmptyRequest(FilterRecord* record) {
    EXPECT_TRUE(isEmpty(record->inRect));
    EXPECT_TRUE(isEmpty(record->outRect));
    EXPECT_TRUE(isEmpty(record->maskRect));
}

bool sameRect(const Rect& a, const Rect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

FilterGlobals* globalsOf(Host& host) { return globalsOfSlot(host.dataSlot()); }

HostConfig withFilterRect(Rect rect) {
    HostConfig config;
    config.useFilterRect = true;
    config.filterRect = rect;
    return config;
}

// Every sample of `image` against a render of `rect` anchored at its corner; outside it, `before`.
void expectRenderedImage(const Image& image, const Image& before, Rect rect, const NoiseParameters& parameters,
                         const PSRGBColor& fg, const PSRGBColor& bg, int colouredPlanes, double d = 1.0,
                         double colourScale = 1.0 / 65535) {
    int wrong = 0;
    for (int r = 0; r < image.height; ++r)
        for (int c = 0; c < image.width; ++c)
            for (int p = 0; p < image.planes(); ++p) {
                bool inside = r >= rect.top && r < rect.bottom && c >= rect.left && c < rect.right;
                uint32_t want = inside && p < colouredPlanes
                                    ? renderfixture::referenceSample(parameters, fg, bg, image.bytesPerSample,
                                                                     r - rect.top, c - rect.left, p, d, colourScale)
                                    : before.sample(r, c, p);
                if (image.sample(r, c, p) != want && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << r << "," << c << " plane " << p << ": " << image.sample(r, c, p)
                                  << ", want " << want;
            }
    EXPECT_EQ(wrong, 0);
}

OSErr PI_CDECL advanceStateOutOfMemory() { return memFullErr; }

}  // namespace

TEST(StartRun, DirectRequestCoversTheFilterRect) {
    Host host(PluginMain, standin::blankImage(240, 130, 3, false, 1), withFilterRect(Rect{10, 20, 110, 220}));
    ASSERT_EQ(host.call(filterSelectorPrepare), noErr);
    ASSERT_EQ(host.call(filterSelectorStart), noErr);
    FilterRecord* r = host.record();
    const Rect want = {10, 20, 110, 220};
    EXPECT_TRUE(sameRect(r->inRect, want));
    EXPECT_TRUE(sameRect(r->outRect, want));
    EXPECT_TRUE(sameRect(r->maskRect, want));
    EXPECT_EQ(r->inLoPlane, 0);
    EXPECT_EQ(r->outLoPlane, 0);
    EXPECT_EQ(r->inHiPlane, 2);
    EXPECT_EQ(r->outHiPlane, 2);
    EXPECT_EQ(r->inputPadding, 255);
    EXPECT_EQ(r->outputPadding, 255);
    EXPECT_EQ(r->maskPadding, 255);
    EXPECT_EQ(r->inputRate, 65536);
    EXPECT_EQ(r->maskRate, 65536);
    EXPECT_TRUE(sameRect(globalsOf(host)->region, Rect{0, 0, 100, 200}));
    EXPECT_EQ(host.log().advanceStateCalls, 1);
    EXPECT_NE(r->inData, nullptr);
}

// A whole run renders the filter rectangle anchored at its own corner, and only it.
TEST(FilterRun, RendersTheFilterRectOnly) {
    struct Case {
        int colourPlanes, bytesPerSample;
        uint32_t corner;
    } cases[] = {{3, 1, 64}, {1, 1, 64}, {3, 2, 8192}, {1, 2, 8192}};
    for (const Case& c : cases) {
        Image image = standin::blankImage(60, 40, c.colourPlanes, false, c.bytesPerSample);
        for (int r = 0; r < 40; ++r)
            for (int col = 0; col < 60; ++col) image.setSample(r, col, 0, (uint32_t)(r + col));
        Image before = image;
        Rect rect = {7, 11, 33, 50};
        Host host(PluginMain, image, withFilterRect(rect));
        ASSERT_EQ(host.run(false), noErr);
        EXPECT_EQ(host.image().sample(7, 11, 0), c.corner);
        expectRenderedImage(host.image(), before, rect, *noiseParameters(host.record()), host.record()->foreground,
                            host.record()->background, c.colourPlanes);
        expectEmptyRequest(host.record());
    }
}

// Without advanceState: the warning with the version in ^1, -128, the empty request, and
// nothing else (initGlobals would clear supportsPadding).
TEST(StartRun, NoAdvanceStateWarnsAndCancels) {
    Host host(PluginMain, standin::blankImage(20, 10, 3, false, 1), HostConfig());
    ASSERT_EQ(host.call(filterSelectorParameters), noErr);
    FilterRecord* r = host.record();
    NoiseParameters* block = noiseParameters(r);
    ASSERT_NE(block, nullptr);
    block->octaves = 9;
    NoiseParameters saved = *block;
    Handle parameters = r->parameters;
    r->advanceState = nullptr;
    r->supportsPadding = 1;
    r->inRect = r->outRect = r->maskRect = Rect{1, 2, 3, 4};
    PlatformTestState* platform = platformTestState();
    platform->quietWarnings = true;
    int warnings = platform->warningCount;

    EXPECT_EQ(host.call(filterSelectorStart), userCanceledErr);
    EXPECT_EQ(platform->warningCount, warnings + 1);
    EXPECT_STREQ(platform->lastWarning,
                 "This host does not offer the filter interface (version 3.0) that WispMarbleCloud needs.");
    expectEmptyRequest(r);
    Handle after = r->parameters;  // a copy: the packed record's field may be misaligned
    EXPECT_EQ(after, parameters);
    EXPECT_EQ(memcmp(noiseParameters(r), &saved, sizeof saved), 0);
    EXPECT_EQ(globalsOf(host)->showDialog, 1);
    EXPECT_EQ(r->supportsPadding, 1);
}

TEST(ShowStringWarning, PlaceholdersAndLength) {
    struct Case {
        const char* pattern;
        const char* want;
    } cases[] = {
        {"version ^1.", "version 3.0."},
        {"^0[^1]^2", "[3.0]"},
        {"^3 ^^1 ^", "^3 ^3.0 ^"},
        {"", ""},
    };
    char text[255];
    for (const Case& c : cases) {
        composeWarningText(c.pattern, nullptr, "3.0", nullptr, text, sizeof text);
        EXPECT_STREQ(text, c.want) << c.pattern;
    }
    std::string longText(300, 'a');
    composeWarningText(longText.c_str(), nullptr, nullptr, nullptr, text, sizeof text);
    EXPECT_EQ(strlen(text), 254u);
    std::string placeholders;
    for (int i = 0; i < 100; ++i) placeholders += "^1";
    composeWarningText(placeholders.c_str(), nullptr, "3.0", nullptr, text, sizeof text);
    EXPECT_EQ(strlen(text), 254u);
    EXPECT_EQ(text[0], '3');
}

TEST(StartRun, AdvanceStateFailurePassesItsCode) {
    {
        Host host(PluginMain, standin::blankImage(20, 10, 3, false, 1), HostConfig());
        host.call(filterSelectorPrepare);
        host.record()->advanceState = advanceStateOutOfMemory;
        EXPECT_EQ(host.call(filterSelectorStart), memFullErr);
        expectEmptyRequest(host.record());
    }
    {
        // The stand-in refuses a request beyond the image.
        Host host(PluginMain, standin::blankImage(20, 10, 3, false, 1), withFilterRect(Rect{0, 0, 50, 50}));
        host.call(filterSelectorPrepare);
        EXPECT_EQ(host.call(filterSelectorStart), standin::kRequestOutsideImage);
        expectEmptyRequest(host.record());
    }
}

TEST(StartRun, NoParameterBlockEndsTheRun) {
    Host host(PluginMain, standin::blankImage(20, 10, 3, false, 1), HostConfig());
    ASSERT_EQ(host.call(filterSelectorPrepare), noErr);
    FilterRecord* r = host.record();
    Handle kept = r->parameters;
    r->parameters = nullptr;
    platformTestState()->failAllocationsAfter = 0;
    EXPECT_EQ(host.call(filterSelectorStart), memFullErr);
    platformTestState()->failAllocationsAfter = -1;
    expectEmptyRequest(r);
    EXPECT_TRUE(r->parameters == nullptr);
    EXPECT_EQ(host.log().advanceStateCalls, 0);
    r->parameters = kept;
}

// The native build has no dialog: it cancels as the user would.
TEST(StartRun, CancelledDialogEndsTheRun) {
    Host host(PluginMain, standin::blankImage(20, 10, 3, false, 1), HostConfig());
    ASSERT_EQ(host.call(filterSelectorParameters), noErr);
    EXPECT_EQ(host.call(filterSelectorStart), userCanceledErr);
    expectEmptyRequest(host.record());
    EXPECT_EQ(globalsOf(host)->showDialog, 0);
    EXPECT_EQ(host.log().advanceStateCalls, 0);
}

TEST(ContinueRun, EmptyFilterRectRendersNothing) {
    for (Rect empty : {Rect{5, 2, 5, 12}, Rect{1, 7, 9, 7}}) {
        Host host(PluginMain, standin::blankImage(20, 10, 3, false, 1), HostConfig());
        host.call(filterSelectorPrepare);
        ASSERT_EQ(host.call(filterSelectorStart), noErr);
        FilterRecord* r = host.record();
        std::vector<uint8_t> out((uint8_t*)r->outData, (uint8_t*)r->outData + r->outRowBytes * 10);
        r->filterRect = empty;
        EXPECT_EQ(host.call(filterSelectorContinue), noErr);
        expectEmptyRequest(r);
        EXPECT_TRUE(host.log().progress.empty());
        EXPECT_EQ(memcmp(r->outData, out.data(), out.size()), 0);
    }
}

TEST(ContinueRun, CancelAtFirstPollLeavesOutputUntouched) {
    HostConfig config;
    config.abort = [] { return true; };
    Host host(PluginMain, standin::blankImage(30, 20, 3, true, 2), config);
    host.call(filterSelectorPrepare);
    ASSERT_EQ(host.call(filterSelectorStart), noErr);
    FilterRecord* r = host.record();
    std::vector<uint8_t> out((uint8_t*)r->outData, (uint8_t*)r->outData + r->outRowBytes * 20);
    EXPECT_EQ(host.call(filterSelectorContinue), userCanceledErr);
    EXPECT_EQ(memcmp(r->outData, out.data(), out.size()), 0);
    EXPECT_EQ(host.log().abortPolls, 1);
    ASSERT_EQ(host.log().progress.size(), 1u);
    expectEmptyRequest(r);
}

OSErr PI_CDECL advanceStateWithoutBuffers() { return noErr; }

// A host whose advanceState reports success without the buffers: continue ends with an error,
// reads and writes nothing, reports no progress, and still ends the run.
TEST(ContinueRun, SuccessWithoutBuffersEndsWithAnError) {
    enum Missing { inputMissing, outputMissing, bothMissing, neverDelivered };
    for (Missing missing : {inputMissing, outputMissing, bothMissing, neverDelivered}) {
        SCOPED_TRACE((int)missing);
        Host host(PluginMain, standin::blankImage(12, 9, 3, false, 1), HostConfig());
        ASSERT_EQ(host.call(filterSelectorPrepare), noErr);
        FilterRecord* r = host.record();
        if (missing == neverDelivered) r->advanceState = advanceStateWithoutBuffers;
        ASSERT_EQ(host.call(filterSelectorStart), noErr);
        std::vector<uint8_t> kept;
        if (r->outData) kept.assign((uint8_t*)r->outData, (uint8_t*)r->outData + r->outRowBytes * 9);
        if (missing == inputMissing || missing == bothMissing) r->inData = nullptr;
        if (missing == outputMissing || missing == bothMissing) r->outData = nullptr;
        EXPECT_EQ(host.call(filterSelectorContinue), filterBadParameters);
        expectEmptyRequest(r);
        EXPECT_TRUE(host.log().progress.empty());
        EXPECT_EQ(host.log().abortPolls, 0);
        if (r->outData) {
            EXPECT_EQ(memcmp(r->outData, kept.data(), kept.size()), 0);
        }
    }
}

TEST(FilterRun, ProgressOfATwoPlaneImage) {
    Host host(PluginMain, standin::blankImage(50, 100, 1, true, 1), HostConfig());
    ASSERT_EQ(host.run(false), noErr);
    std::vector<std::pair<int32, int32>> want = {{0, 300}, {100, 300}, {301, 300}};
    EXPECT_EQ(host.log().progress, want);
}

TEST(FilterRun, TransparencyPlaneIsKept) {
    for (int colourPlanes : {1, 3})
        for (int bps : {1, 2}) {
            Image image = standin::blankImage(25, 15, colourPlanes, true, bps);
            for (int r = 0; r < 15; ++r)
                for (int c = 0; c < 25; ++c)
                    image.setSample(r, c, colourPlanes, (uint32_t)(r * 16 + c) * (bps == 2 ? 100 : 1));
            Image before = image;
            Host host(PluginMain, image, HostConfig());
            ASSERT_EQ(host.run(false), noErr);
            expectRenderedImage(host.image(), before, Rect{0, 0, 15, 25}, *noiseParameters(host.record()),
                                host.record()->foreground, host.record()->background, colourPlanes);
        }
}

// Fireworks states its colours in 0..255 and the renderer scales them by 1/255.
TEST(FilterRun, FireworksColours) {
    HostConfig config;
    config.hostKind = kHostFireworks;
    config.foreground = PSRGBColor{65535, 32896, 0};  // 255, 128, 0 as Fireworks states it
    config.background = PSRGBColor{65535, 65535, 65535};
    Image before = standin::blankImage(30, 12, 3, false, 1);
    Host host(PluginMain, before, config);
    ASSERT_EQ(host.run(false), noErr);
    FilterRecord* r = host.record();
    EXPECT_EQ(r->foreground.green, 128);
    EXPECT_EQ(host.image().sample(0, 0, 0), 255u);  // 0.75 x 1 + 0.25
    EXPECT_EQ(host.image().sample(0, 0, 1), 160u);  // 0.75 x 128/255 + 0.25
    EXPECT_EQ(host.image().sample(0, 0, 2), 64u);
    expectRenderedImage(host.image(), before, Rect{0, 0, 12, 30}, *noiseParameters(r), r->foreground, r->background, 3,
                        1.0, 1.0 / 255);
}

// After Effects: the whole width the host states against the last full width.
TEST(FilterRun, AfterEffectsProxies) {
    struct Step {
        int16 wholeWidth;
        double factor;
    } steps[] = {{30011, 1}, {1001, 1}, {251, 0.25}, {501, 0.5}, {800, 1}, {400, 0.5}, {200, 0.25}, {800, 1}};
    for (const Step& s : steps) {
        HostConfig config;
        config.hostKind = kHostAfterEffects;
        config.overrideWholeSize = true;
        config.wholeSize = Point{20, s.wholeWidth};
        Image before = standin::blankImage(33, 20, 3, false, 2);
        Host host(PluginMain, before, config);
        NoiseParameters parameters = {1.25f, 2.5f, 0.5f, 5, 300, -40, 77};
        ASSERT_EQ(host.call(filterSelectorPrepare), noErr);
        *noiseParameters(host.record()) = parameters;
        ASSERT_EQ(host.run(false), noErr);
        if (s.wholeWidth == 30011) continue;  // only resets the remembered width
        expectRenderedImage(host.image(), before, Rect{0, 0, 20, 33}, parameters, host.record()->foreground,
                            host.record()->background, 3, s.factor);
    }
}
