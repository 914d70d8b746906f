/*
 * Makes a plain top-level window and paints pixel maps into a device context. The window class is
 * registered on first use and shared by later windows. Drawing is separate from the window:
 * drawPixelMap clips the request, converts the pixels into a temporary 32-bit bitmap, blending in
 * the mask if there is one, and copies that to the context in one call.
 */
#include "standin/win/HostWindow_win.h"

#include <windows.h>

#include <vector>

namespace standin {

namespace {

const char kHostWindowClass[] = "WispMarbleCloudStandInHost";

// Default handling throughout: destroying the window posts no quit message, so it doesn't end a
// message loop.
LRESULT CALLBACK hostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

bool registerHostWindowClass() {
    WNDCLASSA wc = {};
    // Registering the same class name twice in a process fails, so an existing class counts as
    // success.
    if (GetClassInfoA(GetModuleHandleA(nullptr), kHostWindowClass, &wc)) return true;
    wc.lpfnWndProc = hostWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A system colour in place of a brush is passed as its index plus one.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    wc.lpszClassName = kHostWindowClass;
    return RegisterClassA(&wc) != 0;
}

// Light and dark squares of 8 pixels, counted from the map's own corner.
uint8_t checker(int32 row, int32 column) { return ((row / 8 + column / 8) & 1) ? 0xC0 : 0xFF; }

}  // namespace

intptr_t createHostWindow(const char* title, int left, int top, int clientWidth, int clientHeight) {
    if (!registerHostWindowClass()) return 0;
    DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    RECT frame = {left, top, left + clientWidth, top + clientHeight};
    // Grows the wanted client area by borders and caption, so that the client area, not the frame,
    // gets the requested place and size.
    AdjustWindowRect(&frame, style, FALSE);
    HWND window = CreateWindowExA(0, kHostWindowClass, title, style, frame.left, frame.top, frame.right - frame.left,
                                  frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!window) return 0;
    UpdateWindow(window);
    return reinterpret_cast<intptr_t>(window);
}

void destroyHostWindow(intptr_t window) {
    if (window) DestroyWindow(reinterpret_cast<HWND>(window));
}

void drawPixelMap(const PSPixelMap* map, const VRect* source, int32 row, int32 column, void* deviceContext) {
    if (!map || !source || !map->baseAddr || !deviceContext) return;
    // Intersects the request with the map's bounds, so that no pixel outside the map's memory is
    // addressed.
    int32 top = source->top > map->bounds.top ? source->top : map->bounds.top;
    int32 left = source->left > map->bounds.left ? source->left : map->bounds.left;
    int32 bottom = source->bottom < map->bounds.bottom ? source->bottom : map->bounds.bottom;
    int32 right = source->right < map->bounds.right ? source->right : map->bounds.right;
    int32 width = right - left, height = bottom - top;
    if (width <= 0 || height <= 0) return;

    // Anything else is drawn as grey by repeating the first byte in all three channels.
    bool colour = map->imageMode == plugInModeRGBColor && map->colBytes >= 3;
    const PSPixelMask* mask = map->version >= 1 ? map->masks : nullptr;
    std::vector<uint8_t> bgrx((size_t)width * height * 4);
    const uint8_t* base = static_cast<const uint8_t*>(map->baseAddr);
    for (int32 r = 0; r < height; ++r) {
        for (int32 c = 0; c < width; ++c) {
            // Offsets count from the corner of the bounds, not of the request: with bounds.top 10
            // and top 12, the first row drawn starts 2 * rowBytes into the map.
            const uint8_t* p = base + (size_t)(top + r - map->bounds.top) * map->rowBytes +
                               (size_t)(left + c - map->bounds.left) * map->colBytes;
            uint8_t rgb[3] = {p[0], colour ? p[map->planeBytes] : p[0], colour ? p[2 * map->planeBytes] : p[0]};
            if (mask && mask->maskData) {
                const uint8_t* m = static_cast<const uint8_t*>(mask->maskData) +
                                   (size_t)(top + r - map->bounds.top) * mask->rowBytes +
                                   (size_t)(left + c - map->bounds.left) * mask->colBytes;
                uint8_t behind = checker(r, c);
                // Adding 127 rounds to the nearest value. Mask 255 keeps v and mask 0 gives the
                // checkerboard; v 100 at mask 128 over 255 gives 45312 / 255 = 177.
                for (uint8_t& v : rgb) v = (uint8_t)((v * *m + behind * (255 - *m) + 127) / 255);
            }
            uint8_t* d = bgrx.data() + ((size_t)r * width + c) * 4;
            // The bitmap wants blue first. At four bytes a pixel its rows need no padding.
            d[0] = rgb[2];
            d[1] = rgb[1];
            d[2] = rgb[0];
            d[3] = 0;
        }
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(static_cast<HDC>(deviceContext), column, row, width, height, 0, 0, 0, height, bgrx.data(), &info,
                      DIB_RGB_COLORS);
}

}  // namespace standin
