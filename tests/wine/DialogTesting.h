// Shared pieces of the Wine tests of the plug-in's dialogs: the real module, loaded once; a
// host with a real window that draws what displayPixels gets; images whose pixels tell where
// they come from; the parameter block as the host keeps it; screenshots.
#pragma once

#include <png.h>
#include <string.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "state/Parameters.h"
#include "standin/Host.h"
#include "standin/PluginLoader.h"
#include "standin/win/HostWindow_win.h"
#include "tests/wine/RealModule.h"

namespace wisptest {

inline std::string directoryOfThisProgram() { return standin::executableDirectory(); }

// WispMarbleCloud.8bf beside the test program, checked before the first test.
inline PluginEntryProc pluginEntry() { return realEntry(); }

// The host window's client area on the 1280 x 1024 screen.
const int kHostLeft = 100, kHostTop = 80, kHostWidth = 800, kHostHeight = 600;

// A window on screen for the dialogs to sit on, destroyed with the object.
struct HostWindow {
    intptr_t handle;
    HostWindow() : handle(standin::createHostWindow("stand-in host", kHostLeft, kHostTop, kHostWidth, kHostHeight)) {}
    ~HostWindow() { standin::destroyHostWindow(handle); }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
};

// A configuration that gives the dialog an owner and draws its preview.
inline standin::HostConfig windowedConfig(intptr_t window) {
    standin::HostConfig config;
    config.hostWindow = window;
    config.draw = standin::drawPixelMap;
    return config;
}

// RGB8 whose pixels name their place: red = column % 256, green = row % 256,
// blue = 64 x (column / 256) + (row / 256).
inline standin::Image coordinateImage(int width, int height) {
    standin::Image image = standin::blankImage(width, height, 3, false, 1);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            image.setSample(r, c, 0, (uint32_t)(c % 256));
            image.setSample(r, c, 1, (uint32_t)(r % 256));
            image.setSample(r, c, 2, (uint32_t)(64 * (c / 256) + r / 256));
        }
    return image;
}

struct Place {
    int row, column;
};

// Where a pixel of coordinateImage came from.
inline Place placeOf(const uint8_t* rgb) { return Place{rgb[1] + 256 * (rgb[2] % 64), rgb[0] + 256 * (rgb[2] / 64)}; }

// The block behind the record's `parameters` (null before the plug-in made one).
inline NoiseParameters* parameterBlock(standin::Host& host) {
    Handle h = host.record()->parameters;
    return h ? reinterpret_cast<NoiseParameters*>(*h) : nullptr;
}

// A block of the host's own in the record, as one kept from an earlier run.
inline void giveParameters(standin::Host& host, const NoiseParameters& values) {
    Handle h = standin::newHostHandle(sizeof(NoiseParameters));
    memcpy(*h, &values, sizeof values);
    host.record()->parameters = h;
}

inline NoiseParameters parameters(float scale, float lacunarity, float gain, int16 octaves, int16 x, int16 y, int16 z) {
    NoiseParameters p;
    p.scale = scale;
    p.lacunarity = lacunarity;
    p.gain = gain;
    p.octaves = octaves;
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

// What the screen shows in `area` (screen coordinates), as RGB rows, top row first.
inline std::vector<uint8_t> screenPixels(const RECT& area) {
    int width = area.right - area.left, height = area.bottom - area.top;
    std::vector<uint8_t> rgb;
    if (width <= 0 || height <= 0) return rgb;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    GdiFlush();
    rgb.resize((size_t)width * height * 3);
    const uint8_t* bgrx = static_cast<const uint8_t*>(bits);
    for (size_t i = 0; i < (size_t)width * height; ++i) {
        rgb[i * 3] = bgrx[i * 4 + 2];
        rgb[i * 3 + 1] = bgrx[i * 4 + 1];
        rgb[i * 3 + 2] = bgrx[i * 4];
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return rgb;
}

// The window as the screen shows it, written as an RGB PNG. False when it can't be written.
inline bool saveScreenshot(HWND window, const std::string& path) {
    RECT r;
    GetWindowRect(window, &r);
    int width = r.right - r.left, height = r.bottom - r.top;
    std::vector<uint8_t> rgb = screenPixels(r);
    if (rgb.empty()) return false;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop pngInfo = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && pngInfo && !setjmp(png_jmpbuf(png));
    if (ok) {
        png_init_io(png, file);
        png_set_IHDR(png, pngInfo, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, pngInfo);
        for (int row = 0; row < height; ++row) png_write_row(png, rgb.data() + (size_t)row * width * 3);
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &pngInfo);
    fclose(file);
    return ok;
}

}  // namespace wisptest
