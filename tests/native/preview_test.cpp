// The preview's buffers, whole-image request, viewport, panning and composition, through the
// stand-in host.
#include "ui/Preview.h"

#include <gtest/gtest.h>

#include "render/Bands.h"
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "state/Globals.h"
#include "state/Parameters.h"
#include "plugin/PluginMain.h"
#include "standin/Host.h"
#include "tests/common/CaseNames.h"
#include "tests/common/RenderFixture.h"

// Allocation failures: this program's malloc can be told to fail. Not with AddressSanitizer,
// which owns malloc itself.
#if !defined(__SANITIZE_ADDRESS__)
#define WISP_CAN_FAIL_MALLOC 1
extern "C" void* __libc_malloc(size_t size);
namespace {
int mallocSucceedsFor = -1;  // >= 0: that many more allocations succeed, then all fail
}
extern "C" void* malloc(size_t size) {
    if (mallocSucceedsFor >= 0) {
        if (mallocSucceedsFor == 0) return nullptr;
        --mallocSucceedsFor;
    }
    return __libc_malloc(size);
}
#endif

namespace {

using standin::ActiveHost;
using standin::Host;
using standin::HostConfig;
using standin::Image;
using standin::TransparencyLayout;

// Arithmetic alone: a record with nothing but the image size.
struct Arithmetic {
    FilterRecord record;
    FilterGlobals globals;
    Arithmetic(int imageWidth, int imageHeight, int previewWidth, int previewHeight, int zoom, int centreV,
               int centreH) {
        memset(&record, 0, sizeof record);
        memset(&globals, 0, sizeof globals);
        record.imageSize = Point{(int16)imageHeight, (int16)imageWidth};
        globals.filterRecord = &record;
        globals.previewRect = Rect{5, 7, (int16)(5 + previewHeight), (int16)(7 + previewWidth)};
        globals.zoom = (int16)zoom;
        globals.previewCenter = Point{(int16)centreV, (int16)centreH};
    }
};

bool sameRect(const Rect& a, const Rect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

std::string show(const Rect& r) {
    return "(" + std::to_string(r.top) + ", " + std::to_string(r.left) + ", " + std::to_string(r.bottom) + ", " +
           std::to_string(r.right) + ")";
}

// A host, its record's callbacks reaching it, and a preview of width x height on its image.
struct Rig {
    Host host;
    ActiveHost active;
    int16 result = 0;
    FilterGlobals g;

    Rig(Image image, HostConfig config, int width, int height)
        : host(PluginMain, std::move(image), std::move(config)), active(host) {
        memset(&g, 0, sizeof g);
        g.result = &result;
        g.filterRecord = host.record();
        g.previewRect = Rect{12, 34, (int16)(12 + height), (int16)(34 + width)};
        initGlobals(&g);
    }
    ~Rig() { freePreviewBuffers(&g); }

    FilterRecord* record() { return host.record(); }
    NoiseParameters* parameters() { return noiseParameters(host.record()); }
    int width() const { return g.previewRect.right - g.previewRect.left; }
    int channels() const { return previewChannels(&g); }
    void open() {
        allocatePreviewBuffers(&g);
        loadWholeImage(&g);
    }
    uint8 pixel(int row, int column, int channel) const {
        return g.previewImage[((size_t)row * width() + column) * channels() + channel];
    }
    uint8 mask(int row, int column) const { return g.previewMask[(size_t)row * width() + column]; }
    // Writes a sample of the host's output buffer, as a render would.
    void setOut(int row, int column, int plane, uint32 value) {
        FilterRecord* r = record();
        int bps = host.image().bytesPerSample;
        uint8* p = static_cast<uint8*>(r->outData) + (size_t)row * r->outRowBytes +
                   ((size_t)column * r->planes + plane) * bps;
        if (bps == 1) {
            *p = (uint8)value;
        } else {
            uint16 v = (uint16)value;
            memcpy(p, &v, 2);
        }
    }
    uint32 out(int row, int column, int plane) {
        FilterRecord* r = record();
        int bps = host.image().bytesPerSample;
        const uint8* p = static_cast<const uint8*>(r->outData) + (size_t)row * r->outRowBytes +
                         ((size_t)column * r->planes + plane) * bps;
        if (bps == 1) return *p;
        uint16 v;
        memcpy(&v, p, 2);
        return v;
    }
};

// A filter rectangle of no size: a render draws nothing, so outData stays as the test writes it.
HostConfig noRenderConfig() {
    HostConfig config;
    config.useFilterRect = true;
    config.filterRect = Rect{0, 0, 0, 0};
    return config;
}

Image numberedImage(int width, int height, int colourPlanes, int bytesPerSample) {
    Image image = standin::blankImage(width, height, colourPlanes, false, bytesPerSample);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            for (int p = 0; p < colourPlanes; ++p) image.setSample(r, c, p, (uint32)(1 + r * 16 + c + p * 100));
    return image;
}

// --- viewport and panning ---

struct ViewportCase {
    const char* name;
    int imageWidth, imageHeight, previewWidth, previewHeight, zoom, centreV, centreH;
    Rect expected;
};

void PrintTo(const ViewportCase& c, std::ostream* os) { *os << c.name; }

const ViewportCase kViewportCases[] = {
    {"around the centre", 200, 100, 40, 30, 1, 50, 100, {35, 80, 65, 120}},
    {"odd spans: half truncated", 200, 100, 41, 31, 1, 50, 100, {35, 80, 66, 121}},
    {"top-left corner pushed back inside", 200, 100, 40, 30, 1, 0, 0, {0, 0, 30, 40}},
    {"bottom-right corner pushed back inside", 200, 100, 40, 30, 1, 100, 200, {70, 160, 100, 200}},
    {"step 2 doubles the span", 200, 100, 40, 30, 2, 50, 100, {20, 60, 80, 140}},
    {"rows shorter than the span: centred, columns still follow the centre",
     200,
     100,
     40,
     30,
     4,
     0,
     100,
     {-10, 20, 110, 180}},
    {"negative half truncates toward zero", 25, 25, 30, 30, 1, 3, 3, {-2, -2, 28, 28}},
    {"image exactly the span: the whole image", 40, 30, 40, 30, 1, 0, 0, {0, 0, 30, 40}},
};

class ViewportTest : public testing::TestWithParam<ViewportCase> {};

TEST_P(ViewportTest, ShowsTheSpanAroundTheCentreInsideTheImage) {
    const ViewportCase& c = GetParam();
    Arithmetic a(c.imageWidth, c.imageHeight, c.previewWidth, c.previewHeight, c.zoom, c.centreV, c.centreH);
    Rect v = previewViewport(&a.globals);
    EXPECT_TRUE(sameRect(v, c.expected)) << c.name << ": got " << show(v) << ", expected " << show(c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewportTest, testing::ValuesIn(kViewportCases), casenames::ByName());

struct PanCase {
    const char* name;
    int imageWidth, imageHeight, zoom, centreV, centreH, dx, dy;
    int expectedV, expectedH;
};

void PrintTo(const PanCase& c, std::ostream* os) { *os << c.name; }

// Preview 40 x 30.
const PanCase kPanCases[] = {
    {"the image follows the mouse", 200, 100, 1, 50, 100, 10, -5, 55, 90},
    {"step 2 moves two image pixels per preview pixel", 200, 100, 2, 50, 100, 3, 1, 48, 94},
    {"past the left and top edges: flush", 200, 100, 1, 50, 100, 1000, 1000, 15, 20},
    {"past the right and bottom edges: flush", 200, 100, 1, 50, 100, -1000, -1000, 85, 180},
    {"axis shorter than the span: the image's middle", 200, 25, 1, 3, 100, 0, 7, 12, 100},
    {"a far drag does not wrap around", 200, 100, 2, 50, 100, 0, 16500, 30, 100},
};

class PanTest : public testing::TestWithParam<PanCase> {};

TEST_P(PanTest, MovesTheCentreWithinTheImage) {
    const PanCase& c = GetParam();
    Arithmetic a(c.imageWidth, c.imageHeight, 40, 30, c.zoom, c.centreV, c.centreH);
    panPreview(&a.globals, c.dx, c.dy);
    EXPECT_EQ(a.globals.previewCenter.v, c.expectedV) << c.name;
    EXPECT_EQ(a.globals.previewCenter.h, c.expectedH) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PanTest, testing::ValuesIn(kPanCases), casenames::ByName());

TEST(Pan, PastAnEdgeLeavesTheViewportFlushWithIt) {
    Arithmetic a(200, 100, 40, 30, 1, 50, 100);
    panPreview(&a.globals, -500, 0);
    Rect v = previewViewport(&a.globals);
    EXPECT_EQ(v.right, 200);
    EXPECT_EQ(v.left, 160);
    panPreview(&a.globals, 500, 0);
    v = previewViewport(&a.globals);
    EXPECT_EQ(v.left, 0);
    EXPECT_EQ(v.right, 40);
}

// --- intersection ---

struct IntersectCase {
    const char* name;
    Rect a, b, expected;
};

const IntersectCase kIntersectCases[] = {
    {"overlap", {0, 0, 10, 10}, {5, 3, 20, 8}, {5, 3, 10, 8}},
    {"reversed corners are normalised first", {10, 10, 0, 0}, {20, 8, 5, 3}, {5, 3, 10, 8}},
    {"a miss across zeroes only left and right", {0, 0, 10, 10}, {2, 20, 8, 30}, {2, 0, 8, 0}},
    {"a miss down zeroes only top and bottom", {0, 0, 10, 10}, {20, 2, 30, 8}, {0, 2, 0, 8}},
    {"touching edges do not overlap", {0, 0, 10, 10}, {10, 10, 20, 20}, {0, 0, 0, 0}},
    {"negative viewport corner", {-10, -2, 110, 180}, {3, 5, 25, 33}, {3, 5, 25, 33}},
};

TEST(IntersectRects, NormalisesThenOverlapsAxisByAxis) {
    for (const IntersectCase& c : kIntersectCases) {
        Rect r = intersectRects(c.a, c.b);
        EXPECT_TRUE(sameRect(r, c.expected)) << c.name << ": got " << show(r);
    }
}

// --- zoom ---

TEST(Zoom, StepIsBoundSoThatTheSpanFitsSixteenBits) {
    EXPECT_EQ(maxZoomStep(64, 64), 511);
    EXPECT_EQ(maxZoomStep(100, 50), 327);
    EXPECT_EQ(maxZoomStep(50, 100), 327);
    EXPECT_EQ(maxZoomStep(32767, 1), 1);
    EXPECT_EQ(maxZoomStep(0, 0), 32767);

    Arithmetic a(32767, 32767, 64, 64, 510, 16000, 16000);
    EXPECT_TRUE(canZoomOut(&a.globals));
    EXPECT_TRUE(zoomPreviewOut(&a.globals));
    EXPECT_EQ(a.globals.zoom, 511);
    EXPECT_FALSE(canZoomOut(&a.globals));
    EXPECT_FALSE(zoomPreviewOut(&a.globals));  // the "-" button does nothing at the bound
    EXPECT_EQ(a.globals.zoom, 511);
    Rect v = previewViewport(&a.globals);
    EXPECT_EQ(v.bottom - v.top, 64 * 511);
    EXPECT_GE(v.top, 0);
    EXPECT_LE(v.bottom, 32767);

    // A step beyond the bound, however it got there, counts as the bound.
    a.globals.zoom = 2000;
    Rect beyond = previewViewport(&a.globals);
    EXPECT_TRUE(sameRect(beyond, v)) << show(beyond);
}

TEST(Zoom, InStopsAtStepOne) {
    Arithmetic a(100, 100, 64, 64, 2, 50, 50);
    EXPECT_TRUE(zoomPreviewIn(&a.globals));
    EXPECT_EQ(a.globals.zoom, 1);
    EXPECT_FALSE(zoomPreviewIn(&a.globals));
    EXPECT_EQ(a.globals.zoom, 1);
}

TEST(Zoom, LabelIsTheTruncatedPercentage) {
    struct Case {
        int zoom;
        const char* text;
    } cases[] = {{1, "100%"}, {2, "50%"},  {3, "33%"},  {4, "25%"},  {5, "20%"}, {6, "16%"},
                 {7, "14%"},  {100, "1%"}, {101, "0%"}, {511, "0%"}, {0, "100%"}};
    for (const Case& c : cases) {
        char text[16];
        memset(text, 'x', sizeof text);
        int length = formatZoomLabel((int16)c.zoom, text, (int)sizeof text);
        EXPECT_STREQ(text, c.text) << c.zoom;
        EXPECT_EQ(length, (int)strlen(c.text));
    }
    char small[3];
    EXPECT_EQ(formatZoomLabel(1, small, (int)sizeof small), 2);
    EXPECT_STREQ(small, "10");
}

// --- buffers and the whole-image request ---

TEST(LoadWholeImage, RequestsTheWholeImageAndOpensOnTheFilterRectangle) {
    HostConfig config;
    config.useFilterRect = true;
    config.filterRect = Rect{3, 5, 24, 32};
    Rig rig(numberedImage(40, 30, 3, 1), config, 16, 16);
    allocatePreviewBuffers(&rig.g);
    rig.g.zoom = 4;
    EXPECT_EQ(loadWholeImage(&rig.g), noErr);
    EXPECT_EQ(rig.result, noErr);
    const FilterRecord* r = rig.record();
    Rect whole = {0, 0, 30, 40};
    EXPECT_TRUE(sameRect(r->inRect, whole));
    EXPECT_TRUE(sameRect(r->outRect, whole));
    EXPECT_TRUE(sameRect(r->maskRect, whole));
    EXPECT_EQ(r->inLoPlane, 0);
    EXPECT_EQ(r->inHiPlane, 2);
    EXPECT_EQ(r->outLoPlane, 0);
    EXPECT_EQ(r->outHiPlane, 2);
    EXPECT_EQ(r->inputRate, 0x10000);
    EXPECT_EQ(r->maskRate, 0x10000);
    EXPECT_EQ(r->inputPadding, 255);
    EXPECT_EQ(r->outputPadding, 255);
    EXPECT_EQ(r->maskPadding, 255);
    EXPECT_EQ(rig.g.zoom, 1);
    EXPECT_EQ(rig.g.previewCenter.v, 3 + 21 / 2);
    EXPECT_EQ(rig.g.previewCenter.h, 5 + 27 / 2);
    EXPECT_EQ(rig.host.log().advanceStateCalls, 1);
    const void* inData = r->inData;  // the record is packed: no references to its pointers
    const void* outData = r->outData;
    EXPECT_NE(inData, nullptr);
    EXPECT_NE(outData, nullptr);
}

TEST(PreviewBuffers, AllocatesWhatIsMissingAndFreesAll) {
    HostConfig config;
    config.transparency = TransparencyLayout::behindPlanes;
    Rig rig(standin::blankImage(20, 10, 3, true, 1), config, 8, 6);
    ASSERT_EQ(rig.g.hasTransparency, 1);
    uint8 keep[1];
    rig.g.previewMask = keep;  // a buffer that exists stays untouched
    allocatePreviewBuffers(&rig.g);
    EXPECT_NE(rig.g.previewImage, nullptr);
    EXPECT_EQ(rig.g.previewMask, keep);
    EXPECT_NE(rig.g.transparency, nullptr);
    EXPECT_EQ(rig.result, noErr);
    rig.g.previewMask = nullptr;
    freePreviewBuffers(&rig.g);
    EXPECT_EQ(rig.g.previewImage, nullptr);
    EXPECT_EQ(rig.g.previewMask, nullptr);
    EXPECT_EQ(rig.g.transparency, nullptr);
}

TEST(PreviewBuffers, NoTransparencyCopyWithoutATransparencyPlaneBehind) {
    Rig rig(standin::blankImage(20, 10, 3, true, 1), HostConfig(), 8, 6);  // alpha within planes
    EXPECT_EQ(rig.g.hasTransparency, 0);
    allocatePreviewBuffers(&rig.g);
    EXPECT_EQ(rig.g.transparency, nullptr);
}

// A move to a screen of another DPI: the preview gets a new size, keeps what it loaded.
TEST(PreviewBuffers, ResizeMakesBuffersForTheNewSizeAndKeepsTheLoadedImage) {
    Image image = standin::blankImage(40, 30, 3, true, 1);
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 40; ++c) {
            image.setSample(r, c, 0, (uint32)(r + c));
            image.setSample(r, c, 3, (uint32)(100 + r));
        }
    HostConfig config = noRenderConfig();
    config.transparency = TransparencyLayout::behindPlanes;
    Rig rig(image, config, 8, 6);
    rig.open();
    ASSERT_EQ(rig.result, noErr);
    ASSERT_EQ(rig.g.hasTransparency, 1);
    uint8* transparency = rig.g.transparency;
    rig.g.zoom = 3;
    const int calls = rig.host.log().advanceStateCalls;
    ASSERT_TRUE(resizePreview(&rig.g, Rect{24, 68, 36, 84}));  // 16 x 12
    EXPECT_EQ(rig.width(), 16);
    EXPECT_EQ(rig.g.transparency, transparency);
    EXPECT_EQ(rig.g.zoom, 3);
    EXPECT_EQ(rig.host.log().advanceStateCalls, calls);  // nothing fetched again
    composePreview(&rig.g, false);
    // At step 3 the 40 x 30 image shows as 13 x 10 pixels, centred in the 16 x 12 preview.
    EXPECT_EQ(rig.mask(0, 0), 0);
    EXPECT_EQ(rig.mask(1, 1), 1);
    EXPECT_EQ(rig.pixel(1, 1, 0), 0);
    EXPECT_EQ(rig.pixel(1 + 2, 1 + 4, 0), 6 + 12);
    EXPECT_EQ(rig.pixel(1 + 2, 1 + 4, 3), 100 + 6);
    PSPixelMap map;
    PSPixelMask mask;
    ASSERT_TRUE(fillPreviewPixelMap(&rig.g, &map, &mask));
    EXPECT_EQ(map.bounds.right, 16);
    EXPECT_EQ(map.bounds.bottom, 12);

    // A larger preview lowers a zoom step that its span could no longer hold.
    rig.g.zoom = maxZoomStep(16, 12);
    ASSERT_TRUE(resizePreview(&rig.g, Rect{0, 0, 600, 800}));
    EXPECT_EQ(rig.g.zoom, maxZoomStep(800, 600));
}

// --- composition ---

TEST(Compose, EightBitWithoutMaskShowsTheSourceInPlaneOrderWithMaskByteOne) {
    Rig rig(numberedImage(6, 4, 3, 1), noRenderConfig(), 6, 4);
    rig.open();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c)
            for (int p = 0; p < 3; ++p) rig.setOut(r, c, p, 255 - (r * 16 + c + p * 50));
    composePreview(&rig.g, true);
    composePreview(&rig.g, false);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c) {
            for (int p = 0; p < 3; ++p) ASSERT_EQ(rig.pixel(r, c, p), 1 + r * 16 + c + p * 100) << r << "," << c;
            ASSERT_EQ(rig.mask(r, c), 1);
        }
    composePreview(&rig.g, true);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c)
            for (int p = 0; p < 3; ++p) ASSERT_EQ(rig.pixel(r, c, p), 255 - (r * 16 + c + p * 50)) << r << "," << c;
}

struct SamplingCase {
    const char* name;
    int imageWidth, imageHeight, previewWidth, previewHeight, zoom, centreV, centreH;
    int rows, rowOffset, firstRow, columns, columnOffset, firstColumn;
};

void PrintTo(const SamplingCase& c, std::ostream* os) { *os << c.name; }

const SamplingCase kSamplingCases[] = {
    {"small image: centred with a black band", 5, 3, 10, 8, 1, 1, 2, 3, 2, 0, 5, 2, 0},
    {"small at step 2: imageSize / 2 rows and columns", 9, 7, 10, 8, 2, 3, 4, 3, 2, 0, 4, 3, 0},
    {"large at step 2: every second pixel of the viewport", 30, 20, 6, 4, 2, 10, 15, 4, 0, 6, 6, 0, 9},
    {"short rows, wide columns", 40, 3, 6, 5, 1, 1, 20, 3, 1, 0, 6, 0, 17},
};

class SamplingTest : public testing::TestWithParam<SamplingCase> {};

TEST_P(SamplingTest, ShowsEveryNthPixelAndMaskZeroOutside) {
    const SamplingCase& c = GetParam();
    Rig rig(numberedImage(c.imageWidth, c.imageHeight, 1, 1), noRenderConfig(), c.previewWidth, c.previewHeight);
    rig.open();
    rig.g.zoom = (int16)c.zoom;
    rig.g.previewCenter = Point{(int16)c.centreV, (int16)c.centreH};
    composePreview(&rig.g, false);
    for (int i = 0; i < c.previewHeight; ++i)
        for (int j = 0; j < c.previewWidth; ++j) {
            bool inside = i >= c.rowOffset && i < c.rowOffset + c.rows && j >= c.columnOffset &&
                          j < c.columnOffset + c.columns;
            int r = c.firstRow + (i - c.rowOffset) * c.zoom;
            int col = c.firstColumn + (j - c.columnOffset) * c.zoom;
            int expected = inside ? (uint8)(1 + r * 16 + col) : 0;
            ASSERT_EQ(rig.pixel(i, j, 0), expected) << c.name << " at " << i << "," << j;
            ASSERT_EQ(rig.mask(i, j), inside ? 1 : 0) << c.name << " at " << i << "," << j;
        }
}

INSTANTIATE_TEST_SUITE_P(Cases, SamplingTest, testing::ValuesIn(kSamplingCases), casenames::ByName());

TEST(Compose, SixteenBitSamplesConvertToEightBits) {
    const uint32 samples[] = {0, 127, 128, 255 * 128 - 1, 255 * 128, 32767, 32768};
    const uint8 expected[] = {0, 0, 1, 254, 255, 255, 255};
    const int count = (int)(sizeof samples / sizeof samples[0]);
    Image image = standin::blankImage(count, 1, 1, false, 2);
    for (int c = 0; c < count; ++c) image.setSample(0, c, 0, samples[c]);
    Rig rig(image, noRenderConfig(), count, 1);
    rig.open();
    composePreview(&rig.g, false);
    for (int c = 0; c < count; ++c) {
        EXPECT_EQ(rig.pixel(0, c, 0), expected[c]) << samples[c];
        EXPECT_EQ(rig.mask(0, c), 1);
    }
}

struct BlendCase {
    uint32 in, out;
    uint8 m, expected;
};

void checkBlends(int bytesPerSample, const std::vector<BlendCase>& cases) {
    int count = (int)cases.size();
    Image image = standin::blankImage(count, 1, 1, false, bytesPerSample);
    HostConfig config = noRenderConfig();
    for (int c = 0; c < count; ++c) {
        image.setSample(0, c, 0, cases[c].in);
        config.selection.push_back(cases[c].m);
    }
    Rig rig(image, config, count, 1);
    rig.open();
    for (int c = 0; c < count; ++c) rig.setOut(0, c, 0, cases[c].out);
    composePreview(&rig.g, true);
    for (int c = 0; c < count; ++c) {
        const BlendCase& b = cases[c];
        EXPECT_EQ(rig.pixel(0, c, 0), b.expected)
            << bytesPerSample * 8 << "-bit in " << b.in << ", out " << b.out << ", mask " << (int)b.m;
        EXPECT_EQ(rig.mask(0, c), b.m);
    }
}

TEST(Compose, EightBitMaskBlendTruncates) {
    checkBlends(1, {
                       {200, 100, 0, 200},
                       {200, 100, 255, 100},
                       {200, 100, 128, 149},
                       {0, 255, 33, 32},  // 32.99999999999999: truncated, not rounded
                       {255, 0, 128, 127},
                       {77, 77, 200, 77},
                   });
}

TEST(Compose, SixteenBitMaskBlendRoundsUncappedShifts) {
    checkBlends(2, {
                       {0, 32768, 255, 255},  // 256 + 0.5, capped after the blend
                       {0, 32768, 128, 129},
                       {32768, 0, 128, 127},
                       {32768, 0, 1, 255},  // 256 x 254/255 + 0.5; capped first it would be 254
                       {255 * 128 - 1, 255 * 128 - 1, 255, 254},
                       {32767, 32767, 200, 255},
                       {255 * 128, 0, 0, 255},
                   });
}

TEST(Compose, TransparencyBehindTheColourPlanesBecomesTheLastByte) {
    struct Case {
        int colourPlanes, bytesPerSample;
        uint32 alpha[4];
        uint8 expected[4];
    } cases[] = {
        {3, 1, {0, 1, 128, 255}, {0, 1, 128, 255}},
        {1, 2, {0, 16384, 32767, 32768}, {0, 128, 255, 255}},
    };
    for (const Case& k : cases) {
        Image image = standin::blankImage(4, 3, k.colourPlanes, true, k.bytesPerSample);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) {
                image.setSample(r, c, k.colourPlanes, k.alpha[(r + c) % 4]);
                for (int p = 0; p < k.colourPlanes; ++p) image.setSample(r, c, p, (uint32)(10 + r * 4 + c + p));
            }
        HostConfig config = noRenderConfig();
        config.transparency = TransparencyLayout::behindPlanes;
        Rig rig(image, config, 6, 5);  // a band around the 4 x 3 image
        ASSERT_EQ(rig.record()->planes, k.colourPlanes);
        ASSERT_EQ(rig.g.hasTransparency, 1);
        ASSERT_EQ(rig.channels(), k.colourPlanes + 1);
        rig.open();
        EXPECT_EQ(rig.result, noErr);
        EXPECT_EQ(rig.host.log().advanceStateCalls, 2);  // the transparency, then the colour planes
        EXPECT_EQ(rig.record()->planes, k.colourPlanes);
        EXPECT_EQ(rig.record()->inHiPlane, k.colourPlanes - 1);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_EQ(rig.g.transparency[r * 4 + c], k.expected[(r + c) % 4]);

        composePreview(&rig.g, false);
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 6; ++j) {
                bool inside = i >= 1 && i < 4 && j >= 1 && j < 5;
                int r = i - 1, c = j - 1;
                uint8 colour = inside ? (uint8)(k.bytesPerSample == 1 ? 10 + r * 4 + c : (10 + r * 4 + c) >> 7) : 0;
                EXPECT_EQ(rig.pixel(i, j, 0), colour) << i << "," << j;
                EXPECT_EQ(rig.pixel(i, j, k.colourPlanes), inside ? k.expected[(r + c) % 4] : 0) << i << "," << j;
                EXPECT_EQ(rig.mask(i, j), inside ? 1 : 0);
            }
    }
}

// --- the pixel map for displayPixels ---

TEST(PixelMap, DescribesThePreviewBufferAndChoosesTheMask) {
    struct Case {
        const char* name;
        int colourPlanes, bytesPerSample;
        bool alpha;
        TransparencyLayout layout;
        bool floating;
        int32 mode;
        int channels;
        int maskKind;  // 0 none, 1 previewMask, 2 last byte of each pixel
    } cases[] = {
        {"gray8", 1, 1, false, TransparencyLayout::inPlanes, false, plugInModeGrayScale, 1, 0},
        {"rgb8", 3, 1, false, TransparencyLayout::inPlanes, false, plugInModeRGBColor, 3, 0},
        {"gray16 as grayscale", 1, 2, false, TransparencyLayout::inPlanes, false, plugInModeGrayScale, 1, 0},
        {"rgb48 as rgb", 3, 2, false, TransparencyLayout::inPlanes, false, plugInModeRGBColor, 3, 0},
        {"floating selection", 3, 1, false, TransparencyLayout::inPlanes, true, plugInModeRGBColor, 3, 1},
        {"floating wins over transparency", 3, 1, true, TransparencyLayout::behindPlanes, true, plugInModeRGBColor, 4,
         1},
        {"transparency behind the planes", 3, 2, true, TransparencyLayout::behindPlanes, false, plugInModeRGBColor, 4,
         2},
        {"transparency within the planes", 1, 1, true, TransparencyLayout::inPlanes, false, plugInModeGrayScale, 2, 2},
    };
    for (const Case& k : cases) {
        HostConfig config = noRenderConfig();
        config.transparency = k.layout;
        config.isFloating = k.floating;
        Rig rig(standin::blankImage(10, 8, k.colourPlanes, k.alpha, k.bytesPerSample), config, 7, 5);
        rig.open();
        composePreview(&rig.g, false);
        PSPixelMap map;
        PSPixelMask mask;
        ASSERT_TRUE(fillPreviewPixelMap(&rig.g, &map, &mask)) << k.name;
        EXPECT_EQ(map.version, 1) << k.name;
        EXPECT_EQ(map.bounds.top, 0);
        EXPECT_EQ(map.bounds.left, 0);
        EXPECT_EQ(map.bounds.bottom, 5);
        EXPECT_EQ(map.bounds.right, 7);
        EXPECT_EQ(map.imageMode, k.mode) << k.name;
        EXPECT_EQ(map.rowBytes, k.channels * 7) << k.name;
        EXPECT_EQ(map.colBytes, k.channels) << k.name;
        EXPECT_EQ(map.planeBytes, 1);
        EXPECT_EQ(map.baseAddr, rig.g.previewImage);
        EXPECT_EQ(map.mat, nullptr);
        EXPECT_EQ(map.maskPhaseRow, 0);
        EXPECT_EQ(map.maskPhaseCol, 0);
        if (k.maskKind == 0) {
            EXPECT_EQ(map.masks, nullptr) << k.name;
            continue;
        }
        ASSERT_EQ(map.masks, &mask) << k.name;
        EXPECT_EQ(mask.next, nullptr);
        EXPECT_EQ(mask.maskDescription, kSimplePSMask);
        if (k.maskKind == 1) {
            EXPECT_EQ(mask.maskData, rig.g.previewMask) << k.name;
            EXPECT_EQ(mask.rowBytes, 7);
            EXPECT_EQ(mask.colBytes, 1);
        } else {
            EXPECT_EQ(mask.maskData, rig.g.previewImage + k.channels - 1) << k.name;
            EXPECT_EQ(mask.rowBytes, k.channels * 7);
            EXPECT_EQ(mask.colBytes, k.channels);
        }
    }
}

// --- rendering ---

TEST(PreviewRender, RendersTheVisiblePartWithRaisedOffsetsAndPutsThemBack) {
    HostConfig config;
    config.useFilterRect = true;
    config.filterRect = Rect{3, 5, 60, 70};
    Rig rig(standin::blankImage(100, 80, 1, false, 1), config, 20, 10);
    rig.open();
    rig.parameters()->x = 7;
    rig.parameters()->y = -4;
    rig.g.previewCenter = Point{6, 40};
    Rect view = previewViewport(&rig.g);
    ASSERT_TRUE(sameRect(view, Rect{1, 30, 11, 50})) << show(view);
    composePreview(&rig.g, true);
    EXPECT_TRUE(sameRect(rig.g.region, Rect{3, 30, 11, 50})) << show(rig.g.region);
    EXPECT_EQ(rig.parameters()->x, 7);
    EXPECT_EQ(rig.parameters()->y, -4);

    // A viewport that misses the filter rectangle across: nothing to render.
    rig.g.previewCenter = Point{6, 95};
    composePreview(&rig.g, true);
    EXPECT_EQ(rig.g.region.left, 0);
    EXPECT_EQ(rig.g.region.right, 0);
    EXPECT_EQ(rig.parameters()->x, 7);
}

// With the host's 32-bit coordinates the preview holds the part of the document around the
// filter rectangle's centre that fits the budget, and shows and renders it where the 16-bit
// preview shows and renders those pixels.
TEST(PreviewRender, ThirtyTwoBitCoordinatesHoldThePartThatFitsTheBudget) {
    setenv("WISP_THREADS", "1", 1);
    HostConfig config;
    config.useFilterRect = true;
    config.filterRect = Rect{100, 150, 200, 250};
    Rig rig(numberedImage(400, 300, 3, 1), config, 40, 30);
    BigDocumentStruct big = {};
    big.PluginUsing32BitCoordinates = 1;
    big.imageSize32 = VPoint{300, 400};
    big.filterRect32 = VRect{100, 150, 200, 250};
    rig.record()->bigDocumentData = &big;
    // Room for 200 x 150 pixels: the 400 x 300 document is halved across, then down.
    preparedMaxSpace = (int32)requestBytes(200, 150, 3, 1, false, 1);
    rig.open();
    preparedMaxSpace = 0;
    EXPECT_EQ(rig.result, noErr);
    EXPECT_EQ(big.inRect32.top, 75);
    EXPECT_EQ(big.inRect32.left, 100);
    EXPECT_EQ(big.inRect32.bottom, 225);
    EXPECT_EQ(big.inRect32.right, 300);
    EXPECT_TRUE(sameRect(rig.record()->inRect, Rect{75, 100, 225, 300})) << show(rig.record()->inRect);
    EXPECT_EQ(rig.g.previewCenter.v, 75);  // the filter rectangle's centre within the part
    EXPECT_EQ(rig.g.previewCenter.h, 100);

    composePreview(&rig.g, false);
    // The viewport is rows 60..90 and columns 80..120 of the part: preview pixel (0, 0) shows
    // document pixel (75 + 60, 100 + 80).
    EXPECT_EQ(rig.pixel(0, 0, 0), (uint8)(1 + 135 * 16 + 180));
    composePreview(&rig.g, true);
    EXPECT_TRUE(sameRect(rig.g.region, Rect{60, 80, 90, 120})) << show(rig.g.region);
    const NoiseParameters* p = rig.parameters();
    int wrong = 0;
    for (int r = 60; r < 90; r += 3)
        for (int c = 80; c < 120; c += 3)
            if (rig.out(r, c, 1) != renderfixture::referenceSample(*p, rig.record()->foreground,
                                                                   rig.record()->background, 1, 75 + r, 100 + c, 1) &&
                ++wrong <= 3)
                ADD_FAILURE() << "buffer pixel " << r << "," << c;
    EXPECT_EQ(wrong, 0);
    // Panning stops at the part's edges.
    panPreview(&rig.g, -10000, -10000);
    Rect view = previewViewport(&rig.g);
    EXPECT_TRUE(sameRect(view, Rect{120, 160, 150, 200})) << show(view);
    freePreviewBuffers(&rig.g);
    rig.record()->bigDocumentData = nullptr;
    unsetenv("WISP_THREADS");
}

// With x = y = 0 the image's top-left pixel samples the noise origin: 0.75 x black + 0.25 x white.
TEST(PreviewRender, TopLeftPixelOfTheImageSamplesTheOrigin) {
    struct Case {
        int bytesPerSample;
        uint32 rendered;
    } cases[] = {{1, 64}, {2, 8192}};
    for (const Case& k : cases) {
        Rig rig(standin::blankImage(8, 8, 1, false, k.bytesPerSample), HostConfig(), 8, 8);
        rig.open();
        composePreview(&rig.g, true);
        EXPECT_EQ(rig.out(0, 0, 0), k.rendered) << k.bytesPerSample;
        EXPECT_EQ(rig.pixel(0, 0, 0), 64) << k.bytesPerSample;
    }
}

TEST(PreviewRender, DuringADragTheFilterRectangleShowsTheInput) {
    Image image = standin::blankImage(8, 8, 1, false, 1);
    for (uint8_t& b : image.pixels) b = 200;
    Rig rig(image, HostConfig(), 8, 8);
    rig.open();
    composePreview(&rig.g, true);
    EXPECT_FALSE(rig.host.log().progress.empty());  // preview renders report progress
    EXPECT_EQ(rig.pixel(0, 0, 0), 64);
    composePreview(&rig.g, false);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) ASSERT_EQ(rig.pixel(r, c, 0), 200) << r << "," << c;
}

// The preview anchors the pattern at the image's corner, the filtering run at the filter
// rectangle's: with the rectangle at (t, l) the preview shows at (r, c) what the run puts at
// (r + t, c + l).
TEST(PreviewRender, PatternSitsTAboveAndLLeftOfTheFilteringRun) {
    const Rect rects[] = {{0, 0, 30, 40}, {3, 5, 25, 33}};
    for (const Rect& f : rects) {
        HostConfig config;
        config.useFilterRect = true;
        config.filterRect = f;
        Image image = standin::blankImage(40, 30, 1, false, 1);
        for (uint8_t& b : image.pixels) b = 77;
        Rig rig(image, config, 40, 30);
        NoiseParameters* p = rig.parameters();
        p->scale = 1.0f;
        p->lacunarity = 4.0f;
        p->gain = 0.5f;
        p->octaves = 5;
        p->x = 7;
        p->y = -4;
        rig.open();
        composePreview(&rig.g, true);
        std::vector<uint8> preview(rig.g.previewImage, rig.g.previewImage + 40 * 30);

        ASSERT_EQ(rig.host.run(false), noErr);
        const Image& filtered = rig.host.image();
        int t = f.top, l = f.left;
        bool varies = false;
        for (int r = 0; r < 30; ++r)
            for (int c = 0; c < 40; ++c) {
                bool inside = r >= f.top && r < f.bottom && c >= f.left && c < f.right;
                if (!inside) {
                    ASSERT_EQ(preview[r * 40 + c], 77) << "outside the filter rectangle at " << r << "," << c;
                    continue;
                }
                if (preview[r * 40 + c] != preview[f.top * 40 + f.left]) varies = true;
                if (r + t < f.bottom && c + l < f.right) {
                    ASSERT_EQ(preview[r * 40 + c], filtered.sample(r + t, c + l, 0)) << "at " << r << "," << c;
                }
            }
        EXPECT_TRUE(varies) << "the pattern is flat: the comparison shows nothing";
        EXPECT_EQ(p->x, 7);
        EXPECT_EQ(p->y, -4);
    }
}

TEST(PreviewRender, CancelLeavesOutDataAndStillComposes) {
    HostConfig config;
    config.abort = [] { return true; };
    Image image = standin::blankImage(8, 8, 1, false, 1);
    for (uint8_t& b : image.pixels) b = 33;
    Rig rig(image, config, 8, 8);
    rig.open();
    memset(rig.g.previewImage, 0xAB, 8 * 8);
    composePreview(&rig.g, true);
    EXPECT_EQ(rig.result, userCanceledErr);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            ASSERT_EQ(rig.out(r, c, 0), 33u);
            ASSERT_EQ(rig.pixel(r, c, 0), 33);
        }
}

// --- failures ---

int advanceCalls;
int advanceFailsOn;
OSErr advanceFailure;

OSErr PI_CDECL failingAdvanceState() {
    ++advanceCalls;
    if (advanceCalls >= advanceFailsOn) return advanceFailure;
    return standin::Host::current()->advanceState();
}

TEST(Failures, FailedAdvanceStateGivesItsCodeAndNoPreview) {
    struct Case {
        const char* name;
        bool transparency;
        int failsOn;
        OSErr code;
        int calls;
    } cases[] = {
        {"colour request", false, 1, memFullErr, 1},
        {"host's own code", false, 1, -1234, 1},
        {"transparency request: no colour request after it", true, 1, -1234, 1},
        {"colour request after the transparency", true, 2, memFullErr, 2},
    };
    for (const Case& k : cases) {
        HostConfig config;
        config.transparency = TransparencyLayout::behindPlanes;
        config.selection.assign(6 * 4, 255);
        Rig rig(standin::blankImage(6, 4, 3, k.transparency, 1), config, 6, 4);
        rig.record()->advanceState = failingAdvanceState;
        advanceCalls = 0;
        advanceFailsOn = k.failsOn;
        advanceFailure = k.code;
        allocatePreviewBuffers(&rig.g);
        EXPECT_EQ(loadWholeImage(&rig.g), k.code) << k.name;
        EXPECT_EQ(rig.result, k.code) << k.name;
        EXPECT_EQ(advanceCalls, k.calls) << k.name;
        EXPECT_EQ(rig.record()->planes, 3) << k.name;
        EXPECT_EQ(rig.record()->inHiPlane, 2) << k.name;

        size_t imageBytes = (size_t)rig.channels() * 6 * 4;
        memset(rig.g.previewImage, 0xAB, imageBytes);
        memset(rig.g.previewMask, 0xCD, 6 * 4);
        composePreview(&rig.g, true);
        composePreview(&rig.g, false);
        for (size_t i = 0; i < imageBytes; ++i) ASSERT_EQ(rig.g.previewImage[i], 0xAB) << k.name;
        for (size_t i = 0; i < 6 * 4; ++i) ASSERT_EQ(rig.g.previewMask[i], 0xCD) << k.name;
        PSPixelMap map;
        PSPixelMask mask;
        EXPECT_FALSE(fillPreviewPixelMap(&rig.g, &map, &mask)) << k.name;
        EXPECT_EQ(map.baseAddr, nullptr);
        EXPECT_EQ(map.masks, nullptr);
    }
}

TEST(Failures, MissingBuffersAreNeitherReadNorWritten) {
    Rig rig(numberedImage(6, 4, 1, 1), HostConfig(), 6, 4);
    rig.open();
    ASSERT_EQ(rig.result, noErr);
    uint8* mask = rig.g.previewMask;
    rig.g.previewMask = nullptr;
    memset(rig.g.previewImage, 0xAB, 6 * 4);
    composePreview(&rig.g, false);
    for (int i = 0; i < 6 * 4; ++i) ASSERT_EQ(rig.g.previewImage[i], 0xAB);
    PSPixelMap map;
    PSPixelMask pixelMask;
    EXPECT_FALSE(fillPreviewPixelMap(&rig.g, &map, &pixelMask));
    rig.g.previewMask = mask;
}

TEST(Failures, PreviewOfNoSizeAllocatesNothing) {
    Rig rig(numberedImage(6, 4, 1, 1), HostConfig(), 0, 0);
    rig.open();
    EXPECT_EQ(rig.result, noErr);
    EXPECT_EQ(rig.g.previewImage, nullptr);
    EXPECT_EQ(rig.g.previewMask, nullptr);
    composePreview(&rig.g, true);
    PSPixelMap map;
    PSPixelMask mask;
    EXPECT_FALSE(fillPreviewPixelMap(&rig.g, &map, &mask));
}

#if WISP_CAN_FAIL_MALLOC
TEST(Failures, BufferThatCannotBeHadGivesMemFullAndNoPreview) {
    // Allocation order: previewImage, previewMask, transparency.
    for (int succeeding = 0; succeeding < 3; ++succeeding) {
        HostConfig config;
        config.transparency = TransparencyLayout::behindPlanes;
        Rig rig(standin::blankImage(6, 4, 3, true, 1), config, 6, 4);
        mallocSucceedsFor = succeeding;
        allocatePreviewBuffers(&rig.g);
        mallocSucceedsFor = -1;
        EXPECT_EQ(rig.result, memFullErr) << succeeding;
        EXPECT_EQ(rig.g.previewImage != nullptr, succeeding > 0);
        EXPECT_EQ(rig.g.previewMask != nullptr, succeeding > 1);
        EXPECT_EQ(rig.g.transparency, nullptr);

        // The request still stands for the filtering run; the failure is not covered by noErr.
        EXPECT_EQ(loadWholeImage(&rig.g), memFullErr) << succeeding;
        EXPECT_EQ(rig.result, memFullErr) << succeeding;
        EXPECT_EQ(rig.record()->inRect.bottom, 4);
        if (rig.g.previewImage) memset(rig.g.previewImage, 0xAB, 4 * 6 * 4);
        composePreview(&rig.g, true);
        if (rig.g.previewImage) {
            for (int i = 0; i < 4 * 6 * 4; ++i) ASSERT_EQ(rig.g.previewImage[i], 0xAB);
        }
        PSPixelMap map;
        PSPixelMask mask;
        EXPECT_FALSE(fillPreviewPixelMap(&rig.g, &map, &mask));
    }
}
#endif

}  // namespace
