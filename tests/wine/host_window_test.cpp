// The stand-in host's drawing of a plug-in's pixel map: grey and RGB maps, a source rectangle
// placed at the destination, and a mask blended over the checkerboard.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "standin/win/HostWindow_win.h"

namespace {

// A 32 x 32 white canvas in memory that drawPixelMap draws into.
class Canvas {
   public:
    // The bitmap stays selected into the memory DC for the canvas's whole life, so whatever is
    // drawn through dc() lands in bits_. Every byte starts as 0xFF, so a pixel that drawing never
    // touches reads back as 255, 255, 255.
    Canvas() {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kSide;
        // A negative height makes the bitmap top-down: row 0 comes first in bits_, which the
        // offset in at() relies on.
        info.bmiHeader.biHeight = -kSide;
        info.bmiHeader.biPlanes = 1;
        // At 32 bits a pixel each row is exactly kSide * 4 bytes with no padding, the stride that
        // at() and the memset assume.
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        memset(bits_, 0xFF, kSide * kSide * 4);
    }
    ~Canvas() {
        // A bitmap cannot be deleted properly while a DC has it selected, so the old one goes back
        // in first.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    // Red, green, blue at (row, column).
    std::vector<int> at(int row, int column) const {
        // GDI may batch its drawing, so it has to be flushed before the bits are read directly.
        GdiFlush();
        const uint8_t* p = bits_ + (row * kSide + column) * 4;
        // The DIB stores blue, green, red, unused; the order is turned round here.
        return {p[2], p[1], p[0]};
    }
    static const int kSide = 32;

   private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
    // Belongs to bitmap_ and goes away with it; never freed on its own.
    uint8_t* bits_ = nullptr;
};

// Describes interleaved pixels without row padding. The map only points into `pixels`, so the
// vector must outlive it and must not be resized meanwhile. VRect runs top, left, bottom, right,
// hence height before width.
PSPixelMap mapOf(std::vector<uint8_t>& pixels, int width, int height, int channels, int32 mode) {
    PSPixelMap map = {};
    map.version = 1;
    map.bounds = VRect{0, 0, height, width};
    map.imageMode = mode;
    map.rowBytes = channels * width;
    map.colBytes = channels;
    map.planeBytes = 1;
    map.baseAddr = pixels.data();
    return map;
}

TEST(DrawPixelMap, RgbSourceRectangleLandsAtTheDestination) {
    Canvas canvas;
    std::vector<uint8_t> pixels(16 * 16 * 3);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            uint8_t* p = &pixels[(r * 16 + c) * 3];
            p[0] = (uint8_t)(c * 10);
            p[1] = (uint8_t)(r * 10);
            p[2] = 7;
        }
    PSPixelMap map = mapOf(pixels, 16, 16, 3, plugInModeRGBColor);
    VRect source = {2, 3, 6, 8};  // rows 2..5, columns 3..7
    // The destination is given as row, then column. Source pixel (2, 3) lands at (10, 20) as 3 *
    // 10, 2 * 10, 7, and the last one, (5, 7), at (13, 24) as 70, 50, 7.
    standin::drawPixelMap(&map, &source, 10, 20, canvas.dc());
    EXPECT_EQ(canvas.at(10, 20), (std::vector<int>{30, 20, 7}));
    EXPECT_EQ(canvas.at(13, 24), (std::vector<int>{70, 50, 7}));
    EXPECT_EQ(canvas.at(14, 24), (std::vector<int>{255, 255, 255})) << "below the source rectangle";
    EXPECT_EQ(canvas.at(10, 25), (std::vector<int>{255, 255, 255})) << "right of it";
}

TEST(DrawPixelMap, GreyUsesTheFirstByteOfEachPixel) {
    Canvas canvas;
    std::vector<uint8_t> pixels = {90, 1, 200, 2};  // 2 x 1 pixels of two bytes
    PSPixelMap map = mapOf(pixels, 2, 1, 2, plugInModeGrayScale);
    standin::drawPixelMap(&map, &map.bounds, 0, 0, canvas.dc());
    EXPECT_EQ(canvas.at(0, 0), (std::vector<int>{90, 90, 90}));
    EXPECT_EQ(canvas.at(0, 1), (std::vector<int>{200, 200, 200}));
}

TEST(DrawPixelMap, MaskBlendsOverTheCheckerboard) {
    Canvas canvas;
    const int w = 16, h = 1;
    std::vector<uint8_t> pixels(w * h * 4, 0);  // black RGB with the mask in the fourth byte
    pixels[0 * 4 + 3] = 255;
    pixels[1 * 4 + 3] = 0;
    pixels[8 * 4 + 3] = 0;
    pixels[9 * 4 + 3] = 128;
    PSPixelMap map = mapOf(pixels, w, h, 4, plugInModeRGBColor);
    PSPixelMask mask = {};
    // The mask shares the colour buffer: it starts at the fourth byte and steps by the same four
    // bytes a pixel.
    mask.maskData = pixels.data() + 3;
    mask.rowBytes = w * 4;
    mask.colBytes = 4;
    map.masks = &mask;
    standin::drawPixelMap(&map, &map.bounds, 0, 0, canvas.dc());
    EXPECT_EQ(canvas.at(0, 0), (std::vector<int>{0, 0, 0})) << "opaque";
    EXPECT_EQ(canvas.at(0, 1), (std::vector<int>{255, 255, 255})) << "transparent on a light square";
    EXPECT_EQ(canvas.at(0, 8), (std::vector<int>{192, 192, 192})) << "transparent on a dark square";
    // Black adds nothing, so what remains is the dark square's share: 192 * (255 - 128) / 255 =
    // 95.6, rounded to 96.
    EXPECT_EQ(canvas.at(0, 9), (std::vector<int>{96, 96, 96})) << "half over a dark square";
}

TEST(HostWindow, ClientAreaWhereAsked) {
    intptr_t window = standin::createHostWindow("test host", 120, 90, 400, 300);
    ASSERT_NE(window, 0);
    HWND hwnd = reinterpret_cast<HWND>(window);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    RECT client;
    // A client rectangle starts at 0, 0, so right and bottom are its width and height; the
    // position has to come from ClientToScreen.
    GetClientRect(hwnd, &client);
    POINT corner = {0, 0};
    ClientToScreen(hwnd, &corner);
    EXPECT_EQ(corner.x, 120);
    EXPECT_EQ(corner.y, 90);
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 300);
    standin::destroyHostWindow(window);
    EXPECT_FALSE(IsWindow(hwnd));
}

}  // namespace
