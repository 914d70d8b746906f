// Documents through the host's 32-bit coordinates (bigDocumentData): the 32-bit requests, bands
// of rows within the memory budget each requested through advanceState, documents beyond 16 bits
// and documents the host streams instead of holding; and without the 32-bit coordinates the run
// as it always was.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "plugin/PluginMain.h"
#include "render/Bands.h"
#include "render/Workers.h"
#include "standin/Host.h"
#include "standin/HostProfiles.h"
#include "state/Parameters.h"
#include "state/PlatformTesting.h"
#include "tests/common/RenderFixture.h"

namespace {

using standin::Host;
using standin::HostConfig;
using standin::HostProfile;
using standin::Image;

const NoiseParameters kValues = {1.9f, 2.7f, 0.55f, 6, 41, -17, 333};

// One thread for the tests that count bands: the band's height depends on the threads' scratch.
struct OneThread {
    OneThread() { setenv("WISP_THREADS", "1", 1); }
    ~OneThread() { unsetenv("WISP_THREADS"); }
};

Handle blockOf(const NoiseParameters& values) {
    Handle h = standin::newHostHandle(sizeof values);
    memcpy(*h, &values, sizeof values);
    return h;
}

Image numbered(int width, int height, int colourPlanes, bool alpha) {
    Image image = standin::blankImage(width, height, colourPlanes, alpha, 1);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            for (int p = 0; p < image.planes(); ++p) image.setSample(r, c, p, (uint32_t)(r * 5 + c * 3 + p) & 0xFF);
    return image;
}

// Photoshop, or a copy of it whose maxSpace is a fixed figure.
HostProfile photoshopWithMaxSpace(int32 bytes) {
    HostProfile p = *standin::findHostProfile("photoshop");
    p.maxSpace = standin::MaxSpace::fixed;
    p.maxSpaceBytes = bytes;
    return p;
}

HostConfig configFor(const HostProfile* profile, VRect filter) {
    HostConfig config;
    config.hostKind = profile->hostKind;
    config.profile = profile;
    config.useFilterRect = true;
    config.useBigFilterRect = true;
    config.bigFilterRect = filter;
    config.foreground = PSRGBColor{3000, 40000, 65535};
    config.background = PSRGBColor{65535, 9000, 0};
    return config;
}

int16 runWith(Host& host, const NoiseParameters& values) {
    host.record()->parameters = blockOf(values);
    return host.run(false);
}

// Every sample against the plain scalar turbulence of its place in the filter rectangle.
int wrongSamples(const Image& image, const Image& before, VRect f, const HostConfig& config) {
    int wrong = 0;
    for (int r = 0; r < image.height; ++r)
        for (int c = 0; c < image.width; ++c)
            for (int p = 0; p < image.planes(); ++p) {
                bool inside = r >= f.top && r < f.bottom && c >= f.left && c < f.right;
                bool coloured = p < (image.planes() == 4 || image.planes() == 2 ? image.planes() - 1 : image.planes());
                uint32_t want = inside && coloured
                                    ? renderfixture::referenceSample(kValues, config.foreground, config.background,
                                                                     image.bytesPerSample, r - f.top, c - f.left, p)
                                    : before.sample(r, c, p);
                if (image.sample(r, c, p) != want && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << r << "," << c << " plane " << p;
            }
    return wrong;
}

// The filter rectangle in bands within maxSpace: each band a request of whole rows of the
// rectangle, in order, through advanceState; the bytes of the plain arithmetic; one progress
// from 0 to the whole; no more host buffers out at once than the budget allows.
TEST(BigDocument, BandsWithinMaxSpaceEachThroughAdvanceState) {
    OneThread threads;
    const VRect f = {7, 5, 107, 60};  // 100 rows of 55 pixels
    const int64_t rows = 13;
    const uint64_t budget = requestBytes(55, rows, 4, 1, false, 1);
    HostProfile profile = photoshopWithMaxSpace((int32)budget);
    HostConfig config = configFor(&profile, f);
    const Image before = numbered(70, 120, 3, true);
    Host host(PluginMain, before, config);
    ASSERT_EQ(runWith(host, kValues), noErr);
    ASSERT_TRUE(host.record()->bigDocumentData);
    EXPECT_EQ(host.record()->bigDocumentData->PluginUsing32BitCoordinates, 1);

    const std::vector<VRect>& requests = host.log().inRequests32;
    ASSERT_EQ(requests.size(), 8u);  // ceil(100 / 13)
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE("band " + std::to_string(i));
        EXPECT_EQ(requests[i].top, f.top + (int32)(i * rows));
        EXPECT_EQ(requests[i].bottom, i + 1 < requests.size() ? f.top + (int32)((i + 1) * rows) : f.bottom);
        EXPECT_EQ(requests[i].left, f.left);
        EXPECT_EQ(requests[i].right, f.right);
    }
    EXPECT_LE((uint64_t)host.log().peakBufferBytes, budget);
    EXPECT_EQ(wrongSamples(host.image(), before, f, config), 0);

    const int32 total = 100 * (4 + 1);
    const std::vector<std::pair<int32, int32>>& progress = host.log().progress;
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), (std::pair<int32, int32>{0, total}));
    EXPECT_EQ(progress.back(), (std::pair<int32, int32>{total + 1, total}));
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i].first, progress[i - 1].first);
}

// The same run in one piece (the budget holds it) and without bigDocumentData (a host of
// 16-bit coordinates only): the same bytes; the latter with today's one 16-bit request.
TEST(BigDocument, OnePieceAndSixteenBitsGiveTheBandsBytes) {
    OneThread threads;
    const VRect f = {7, 5, 107, 60};
    HostProfile banded = photoshopWithMaxSpace((int32)requestBytes(55, 9, 4, 1, false, 1));
    HostProfile whole = photoshopWithMaxSpace(1 << 30);
    HostProfile narrow = whole;
    narrow.bigDocuments = standin::BigDocuments::absent;
    std::vector<Image> results;
    for (const HostProfile* p : {&banded, &whole, &narrow}) {
        Host host(PluginMain, numbered(70, 120, 3, true), configFor(p, f));
        ASSERT_EQ(runWith(host, kValues), noErr);
        results.push_back(host.image());
        if (p == &banded) {
            EXPECT_EQ(host.log().advanceStateCalls, 12);
        } else if (p == &whole) {
            EXPECT_EQ(host.log().advanceStateCalls, 1);
        } else {
            EXPECT_FALSE(host.record()->bigDocumentData);
            ASSERT_EQ(host.log().inRequests.size(), 1u);
            const Rect& in = host.log().inRequests[0];
            EXPECT_TRUE(in.top == 7 && in.left == 5 && in.bottom == 107 && in.right == 60);
        }
    }
    EXPECT_EQ(results[0].pixels, results[1].pixels);
    EXPECT_EQ(results[0].pixels, results[2].pixels);
}

// Through the confirmed dialog: its preview held what fits the budget of the document, so the run
// asks for the filter rectangle in bands of its own; a dialog whose request holds the whole
// rectangle leaves it standing. Both give the bytes of the run without the dialog.
TEST(BigDocument, AfterTheDialogTheRunAsksForWhatItsRequestLacks) {
    OneThread threads;
    platformTestState()->dialogConfirms = true;
    const VRect f = {10, 10, 290, 390};
    HostProfile tight = photoshopWithMaxSpace((int32)requestBytes(200, 150, 3, 1, false, 1));
    HostProfile roomy = photoshopWithMaxSpace(1 << 30);
    Host reference(PluginMain, numbered(400, 300, 3, false), configFor(&roomy, f));
    ASSERT_EQ(runWith(reference, kValues), noErr);
    for (const HostProfile* p : {&tight, &roomy}) {
        SCOPED_TRACE(p == &tight ? "a part of the document in the preview" : "the whole document in the preview");
        Host host(PluginMain, numbered(400, 300, 3, false), configFor(p, f));
        host.record()->parameters = blockOf(kValues);
        ASSERT_EQ(host.run(true), noErr);
        const std::vector<VRect>& requests = host.log().inRequests32;
        ASSERT_GE(requests.size(), 2u);
        const VRect& preview = requests[0];
        const VRect& run = requests[1];
        if (p == &tight) {
            EXPECT_EQ(preview.bottom - preview.top, 150);
            EXPECT_EQ(preview.right - preview.left, 200);
            EXPECT_EQ(run.top, f.top);  // the first band of the filter rectangle
            EXPECT_EQ(run.left, f.left);
            EXPECT_GT(requests.size(), 2u);
        } else {
            EXPECT_EQ(preview.bottom, 300);
            EXPECT_EQ(preview.right, 400);
            EXPECT_EQ(requests.size(), 2u);  // the dialog's request stands for the run
            EXPECT_EQ(run.bottom, 300);
        }
        EXPECT_EQ(host.image().pixels, reference.image().pixels);
    }
    platformTestState()->dialogConfirms = false;
}

// A cancel at the first poll of the third band: no further band is asked for, and the document
// is as it was (the bands before it went into the document and came out again).
TEST(BigDocument, CancelBetweenBandsStopsAndLeavesTheDocument) {
    OneThread threads;
    const VRect f = {0, 0, 100, 40};
    HostProfile profile = photoshopWithMaxSpace((int32)requestBytes(40, 10, 3, 1, false, 1));
    HostConfig config = configFor(&profile, f);
    Host* current = nullptr;
    config.abort = [&]() { return current->log().advanceStateCalls == 3; };
    const Image before = numbered(40, 100, 3, false);
    Host host(PluginMain, before, config);
    current = &host;
    EXPECT_EQ(runWith(host, kValues), userCanceledErr);
    EXPECT_EQ(host.log().advanceStateCalls, 3);
    EXPECT_EQ(host.image().pixels, before.pixels);
}

// Documents beyond 16 bits a side, as the host of its own offers them: the 16-bit fields 0, the
// 32-bit ones in use; every pixel the plain arithmetic's.
TEST(BigDocument, BeyondSixteenBitsASide) {
    const struct {
        int width, height;
        VRect filter;
    } cases[] = {
        {40000, 3, {0, 0, 3, 40000}},
        {3, 33000, {0, 0, 33000, 3}},
        {40000, 2, {1, 32000, 2, 39999}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const HostProfile* other = standin::findHostProfile("other");
        HostConfig config = configFor(other, c.filter);
        const Image before = numbered(c.width, c.height, 3, false);
        Host host(PluginMain, before, config);
        ASSERT_TRUE(host.record()->bigDocumentData);
        EXPECT_EQ(host.record()->imageSize.h, c.width > 32767 ? 0 : c.width);
        EXPECT_EQ(host.record()->imageSize.v, c.height > 32767 ? 0 : c.height);
        ASSERT_EQ(runWith(host, kValues), noErr);
        EXPECT_EQ(wrongSamples(host.image(), before, c.filter, config), 0);
    }
    // A small document of the same host has no 32-bit coordinates.
    Host small(PluginMain, numbered(30, 20, 3, false), HostConfig());
    EXPECT_FALSE(small.record()->bigDocumentData);
}

// A document the host does not hold: the rows go out in order as the bands finish, those outside
// the filter rectangle as they started; the same bytes as the document held in memory.
TEST(BigDocument, StreamedDocumentGoesOutRowByRow) {
    OneThread threads;
    const VRect f = {11, 6, 95, 70};
    HostProfile profile = photoshopWithMaxSpace((int32)requestBytes(64, 8, 4, 1, false, 1));
    HostConfig held = configFor(&profile, f);
    Host reference(PluginMain, standin::blankImage(80, 110, 3, true, 1), held);
    ASSERT_EQ(runWith(reference, kValues), noErr);

    HostConfig config = held;
    standin::DocumentBytes streamed;
    int64 expectedRow = 0;
    bool inOrder = true;
    config.streamRow = [&](int64 row, const uint8_t* samples) {
        inOrder = inOrder && row == expectedRow++;
        streamed.insert(streamed.end(), samples, samples + 80 * 4);
        return true;
    };
    Image layout = standin::blankImage(80, 110, 3, true, 1);
    layout.pixels.clear();
    Host host(PluginMain, layout, config);
    ASSERT_EQ(runWith(host, kValues), noErr);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(expectedRow, 110);
    EXPECT_EQ(streamed, reference.image().pixels);
    EXPECT_GT(host.log().advanceStateCalls, 5);

    // A sink that fails stops the run.
    config.streamRow = [&](int64 row, const uint8_t*) { return row < 40; };
    Host failing(PluginMain, layout, config);
    EXPECT_NE(runWith(failing, kValues), noErr);
}

}  // namespace
