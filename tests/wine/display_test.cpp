// The dialogs as the screen shows them at this process's DPI and user interface language: the
// template of that language, every text whole, the preview drawn pixel for pixel, zoom and drag
// in image pixels, and a move to a screen of another DPI on a per-monitor aware thread.
// CTest runs it as it is (96 DPI, English); tests/wine-scripts/display_settings.sh runs it again
// at 96, 144 and 192 DPI in an English and a Japanese locale (WISP_EXPECT_DPI names the DPI it
// set, WISP_SCREENSHOT the file for the dialog's picture).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "resources/ResourceIds.h"
#include "tests/wine/DialogTesting.h"
#include "tests/wine/ScriptedUser.h"

namespace {

using namespace wisptest;

bool japaneseInterface() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE; }

int systemDpi() {
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

int16 runWithUser(standin::Host& host, std::vector<ScriptedUser::Step> steps) {
    ScriptedUser user(std::move(steps));
    int16 result = host.run(true);
    EXPECT_TRUE(user.finished()) << "the dialog ended before the scripted user was done";
    return result;
}

ScriptedUser::Step waitForDialog(HWND* dialog) {
    return [dialog] { return (*dialog = findParameterDialog()) != nullptr; };
}

ScriptedUser::Step pressButton(HWND* dialog, int id) {
    return [dialog, id] {
        click(*dialog, id);
        return true;
    };
}

const standin::HostLog::Display& lastDisplay(standin::Host& host) { return host.log().displays.back(); }

Place shownAt(const standin::HostLog::Display& d, int row, int column) {
    return placeOf(d.pixels.data() + (size_t)row * d.map.rowBytes + (size_t)column * d.map.colBytes);
}

SIZE extentIn(HWND control, const std::wstring& text) {
    SIZE size = {0, 0};
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    GetTextExtentPoint32W(dc, text.c_str(), (int)text.size(), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size;
}

std::wstring faceName(HWND window) {
    LOGFONTW font = {};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font.lfFaceName;
}

std::string narrow(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s) out += c < 0x80 ? (char)c : '?';
    return out;
}

// Every text of the dialog whole in its control: labels and buttons their own text, edit boxes
// the widest value they show within their formatting rectangle. What is clipped, one line each.
std::vector<std::string> clippedTexts(HWND dialog) {
    struct Widest {
        int id;
        const wchar_t* text;
    } widest[] = {{IDC_SCALE_EDIT, L"10.00"}, {IDC_X_EDIT, L"-1000"},    {IDC_Y_EDIT, L"-1000"},
                  {IDC_Z_EDIT, L"-1000"},     {IDC_OCTAVES_EDIT, L"10"}, {IDC_LACUNARITY_EDIT, L"5.00"},
                  {IDC_GAIN_EDIT, L"1.00"},   {IDC_ZOOM_LABEL, L"100%"}};
    std::vector<std::string> clipped;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        int id = GetDlgCtrlID(c);
        std::wstring text = windowTextW(c);
        for (const Widest& w : widest)
            if (w.id == id) text = w.text;
        std::string cls = className(c);
        if (text.empty() || cls == "msctls_trackbar32") continue;
        SIZE needed = extentIn(c, text);
        RECT room;
        GetClientRect(c, &room);
        LONG width = room.right, height = room.bottom;
        if (cls == "Edit") {
            SendMessageW(c, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&room));
            width = room.right - room.left - 1;  // the caret's pixel behind the text
            height = room.bottom - room.top;
        } else if (cls == "Button") {
            LONG kind = GetWindowLongW(c, GWL_STYLE) & 0xF;
            // A push button's frame, and the group box's title between the frame's corners.
            width -= kind == BS_GROUPBOX ? 2 * extentIn(c, L"0").cx : 2 * GetSystemMetrics(SM_CXEDGE) + 2;
        }
        if (needed.cx > width || needed.cy > height)
            clipped.push_back("control " + std::to_string(id) + " \"" + narrow(text) +
                              "\": " + std::to_string(needed.cx) + " x " + std::to_string(needed.cy) + " pixels in " +
                              std::to_string(width) + " x " + std::to_string(height));
    }
    return clipped;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += "\n  " + l;
    return s;
}

std::vector<RECT> controlRects(HWND dialog) {
    std::vector<RECT> rects;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        rects.push_back(r);
    }
    return rects;
}

// user32's thread DPI awareness, looked up at run time as the module does.
typedef HANDLE(WINAPI* SetThreadDpiAwarenessContextProc)(HANDLE);
SetThreadDpiAwarenessContextProc setThreadAwareness() {
    return reinterpret_cast<SetThreadDpiAwarenessContextProc>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "SetThreadDpiAwarenessContext")));
}
const HANDLE kUnaware = reinterpret_cast<HANDLE>(-1);          // DPI_AWARENESS_CONTEXT_UNAWARE
const HANDLE kPerMonitorAware = reinterpret_cast<HANDLE>(-3);  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE

TEST(Display, TheSettingsAsked) {
    const char* expected = getenv("WISP_EXPECT_DPI");
    if (expected) {
        EXPECT_EQ(systemDpi(), atoi(expected)) << "the prefix's LogPixels did not take";
    }
}

TEST(Display, DialogInTheInterfaceLanguageWithEveryTextWhole) {
    HostWindow window;
    standin::Host host(pluginEntry(), coordinateImage(320, 240), windowedConfig(window.handle));
    HWND dialog = nullptr;
    std::vector<std::wstring> texts;
    std::wstring font;
    std::vector<std::string> clipped;
    bool saved = false;
    const char* screenshot = getenv("WISP_SCREENSHOT");
    EXPECT_EQ(
        runWithUser(host, {waitForDialog(&dialog),
                           [&] {
                               paintNow(dialog);
                               for (int id : {IDC_SCALE_LABEL, IDC_X_LABEL, IDC_Y_LABEL, IDC_Z_LABEL, IDC_OCTAVES_LABEL,
                                              IDC_LACUNARITY_LABEL, IDC_GAIN_LABEL, IDOK, IDCANCEL, IDC_OPTIONS_GROUP})
                                   texts.push_back(windowTextW(GetDlgItem(dialog, id)));
                               font = faceName(dialog);
                               clipped = clippedTexts(dialog);
                               SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                               paintNow(dialog);
                               std::string path = screenshot ? std::string(screenshot)
                                                             : directoryOfThisProgram() + "dialog-display.png";
                               saved = saveScreenshot(dialog, path);
                               return true;
                           },
                           pressButton(&dialog, IDOK)}),
        noErr);
    if (japaneseInterface()) {
        EXPECT_EQ(texts, (std::vector<std::wstring>{L"倍率", L"XPos", L"YPos", L"ZPos", L"オクターブ", L"ﾌﾗｸﾀﾙ次元",
                                                    L"ゲイン", L"OK", L"ｷｬﾝｾﾙ", L"オプション"}));
        EXPECT_TRUE(font == L"ＭＳ Ｐゴシック") << narrow(font);
    } else {
        EXPECT_EQ(texts, (std::vector<std::wstring>{L"Scale", L"X", L"Y", L"Z", L"Octaves", L"Fractal dimension",
                                                    L"Gain", L"OK", L"Cancel", L"Options"}));
        EXPECT_TRUE(font == L"MS Shell Dlg") << narrow(font);
    }
    EXPECT_TRUE(clipped.empty()) << "at " << systemDpi() << " DPI:" << joined(clipped);
    EXPECT_TRUE(saved);
}

TEST(Display, AboutBoxTextWhole) {
    HostWindow window;
    standin::Host host(pluginEntry(), coordinateImage(8, 8), windowedConfig(window.handle));
    RECT needed = {}, room = {};
    ScriptedUser user({[&] {
        HWND box = findAboutBox();
        if (!box) return false;
        HWND text = GetDlgItem(box, IDC_ABOUT_TEXT);
        GetClientRect(text, &room);
        needed = room;
        std::wstring s = windowTextW(text);
        HDC dc = GetDC(text);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0)));
        DrawTextW(dc, s.c_str(), (int)s.size(), &needed, DT_CALCRECT | DT_CENTER | DT_WORDBREAK);
        SelectObject(dc, old);
        ReleaseDC(text, dc);
        SendMessageA(box, WM_CLOSE, 0, 0);
        return true;
    }});
    host.about();
    EXPECT_TRUE(user.finished());
    EXPECT_LE(needed.right - needed.left, room.right);
    EXPECT_LE(needed.bottom - needed.top, room.bottom);
}

TEST(Display, PreviewFillsItsControlAtDevicePixels) {
    HostWindow window;
    standin::Host host(pluginEntry(), coordinateImage(400, 300), windowedConfig(window.handle));
    HWND dialog = nullptr;
    RECT control = {}, onScreenArea = {}, units = {0, 0, 64, 64};
    std::vector<uint8_t> drawn, onScreen;
    PSPixelMap map = {};
    EXPECT_EQ(runWithUser(host, {waitForDialog(&dialog),
                                 [&] {
                                     HWND preview = GetDlgItem(dialog, IDC_PREVIEW);
                                     SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0,
                                                  SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                                     paintNow(dialog);
                                     GetWindowRect(preview, &onScreenArea);
                                     GetClientRect(preview, &control);
                                     MapDialogRect(dialog, &units);
                                     map = lastDisplay(host).map;
                                     drawn = lastDisplay(host).pixels;
                                     onScreen = screenPixels(onScreenArea);
                                     return true;
                                 },
                                 pressButton(&dialog, IDOK)}),
              noErr);
    // 64 x 64 dialog units in this DPI's font, one image pixel per device pixel.
    EXPECT_EQ(control.right, units.right);
    EXPECT_EQ(control.bottom, units.bottom);
    EXPECT_EQ(map.bounds.right, control.right);
    EXPECT_EQ(map.bounds.bottom, control.bottom);
    EXPECT_EQ(onScreen, drawn) << "the host drew the preview into the control pixel for pixel";
}

TEST(Display, ZoomAndDragWorkInImagePixels) {
    standin::Host host(pluginEntry(), coordinateImage(2000, 1500), standin::HostConfig());
    HWND dialog = nullptr;
    std::vector<Place> corners, neighbours;
    EXPECT_EQ(runWithUser(host, {waitForDialog(&dialog),
                                 [&] {
                                     HWND preview = GetDlgItem(dialog, IDC_PREVIEW);
                                     auto dragBy = [&](int dx, int dy) {
                                         SendMessageA(preview, WM_LBUTTONDOWN, MK_LBUTTON, at(20, 20));
                                         SendMessageA(preview, WM_MOUSEMOVE, MK_LBUTTON, at(20 + dx, 20 + dy));
                                         paintNow(dialog);
                                         corners.push_back(shownAt(lastDisplay(host), 0, 0));
                                         neighbours.push_back(shownAt(lastDisplay(host), 1, 1));
                                         SendMessageA(preview, WM_LBUTTONUP, 0, at(20 + dx, 20 + dy));
                                     };
                                     dragBy(0, 0);
                                     dragBy(-7, -5);  // the image follows the mouse: the view moves right and down
                                     click(dialog, IDC_ZOOM_OUT);
                                     dragBy(0, 0);
                                     dragBy(-7, -5);
                                     return true;
                                 },
                                 pressButton(&dialog, IDOK)}),
              noErr);
    ASSERT_EQ(corners.size(), 4u);
    // Step 1: a drag of 7 x 5 device pixels moves the view 7 x 5 image pixels; neighbouring
    // preview pixels are neighbouring image pixels.
    EXPECT_EQ(corners[1].column - corners[0].column, 7);
    EXPECT_EQ(corners[1].row - corners[0].row, 5);
    EXPECT_EQ(neighbours[0].column - corners[0].column, 1);
    // Step 2: every second image pixel, and the same drag moves twice as far.
    EXPECT_EQ(neighbours[2].column - corners[2].column, 2);
    EXPECT_EQ(neighbours[2].row - corners[2].row, 2);
    EXPECT_EQ(corners[3].column - corners[2].column, 14);
    EXPECT_EQ(corners[3].row - corners[2].row, 10);
}

// WM_DPICHANGED, as Windows sends it when a per-monitor aware dialog moves to a screen of
// another DPI: the suggested rectangle, the controls and their font scaled, the preview drawn at
// its control's new size, every text whole; back at the first DPI, every control where it was.
TEST(Display, MoveToAScreenOfAnotherDpiLaysTheDialogOutAgain) {
    SetThreadDpiAwarenessContextProc setAwareness = setThreadAwareness();
    if (!setAwareness) GTEST_SKIP() << "this Wine has no SetThreadDpiAwarenessContext";
    HANDLE before = setAwareness(kPerMonitorAware);
    standin::Host host(pluginEntry(), coordinateImage(400, 300), standin::HostConfig());
    HWND dialog = nullptr;
    std::vector<RECT> base, doubled, back;
    RECT frame = {}, moved = {}, preview = {};
    LOGFONTW baseFont = {}, doubledFont = {};
    std::vector<std::string> clipped;
    PSPixelMap map = {};
    const int dpi = systemDpi();
    EXPECT_EQ(
        runWithUser(
            host,
            {waitForDialog(&dialog),
             [&] {
                 base = controlRects(dialog);
                 GetObjectW(reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, IDC_SCALE_LABEL, WM_GETFONT, 0, 0)),
                            sizeof baseFont, &baseFont);
                 GetWindowRect(dialog, &frame);
                 RECT suggested = {frame.left, frame.top, frame.left + 2 * (frame.right - frame.left),
                                   frame.top + 2 * (frame.bottom - frame.top)};
                 SendMessageW(dialog, WM_DPICHANGED, MAKEWPARAM(2 * dpi, 2 * dpi),
                              reinterpret_cast<LPARAM>(&suggested));
                 paintNow(dialog);
                 GetWindowRect(dialog, &moved);
                 doubled = controlRects(dialog);
                 GetObjectW(reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, IDC_SCALE_LABEL, WM_GETFONT, 0, 0)),
                            sizeof doubledFont, &doubledFont);
                 clipped = clippedTexts(dialog);
                 GetClientRect(GetDlgItem(dialog, IDC_PREVIEW), &preview);
                 map = lastDisplay(host).map;
                 SendMessageW(dialog, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&frame));
                 back = controlRects(dialog);
                 return true;
             },
             pressButton(&dialog, IDOK)}),
        noErr);
    setAwareness(before);
    EXPECT_EQ(moved.right - moved.left, 2 * (frame.right - frame.left));
    EXPECT_EQ(moved.bottom - moved.top, 2 * (frame.bottom - frame.top));
    ASSERT_EQ(doubled.size(), base.size());
    for (size_t i = 0; i < base.size(); ++i) {
        SCOPED_TRACE("control " + std::to_string(i) + " in the tab order");
        EXPECT_EQ(doubled[i].left, 2 * base[i].left);
        EXPECT_EQ(doubled[i].top, 2 * base[i].top);
        // Right and bottom edges may have grown for a text that the larger font draws larger.
        EXPECT_GE(doubled[i].bottom, 2 * base[i].bottom);
        EXPECT_GE(doubled[i].right, 2 * base[i].right);
        EXPECT_EQ(back[i].left, base[i].left);
        EXPECT_EQ(back[i].right, base[i].right);
        EXPECT_EQ(back[i].bottom, base[i].bottom);
    }
    EXPECT_EQ(doubledFont.lfHeight, 2 * baseFont.lfHeight);
    EXPECT_TRUE(clipped.empty()) << "at twice the DPI:" << joined(clipped);
    EXPECT_EQ(map.bounds.right, preview.right) << "the preview drawn at its control's new size";
    EXPECT_EQ(map.bounds.bottom, preview.bottom);
}

// Wine makes every thread per-monitor aware unless it asks otherwise; a host of Windows makes
// its own choice.
TEST(Display, WithoutPerMonitorAwarenessADpiChangeLeavesTheDialogAlone) {
    SetThreadDpiAwarenessContextProc setAwareness = setThreadAwareness();
    if (!setAwareness) GTEST_SKIP() << "this Wine has no SetThreadDpiAwarenessContext";
    HANDLE before = setAwareness(kUnaware);
    standin::Host host(pluginEntry(), coordinateImage(64, 48), standin::HostConfig());
    HWND dialog = nullptr;
    std::vector<RECT> base, after;
    LRESULT answer = 1;
    EXPECT_EQ(runWithUser(host, {waitForDialog(&dialog),
                                 [&] {
                                     base = controlRects(dialog);
                                     RECT frame;
                                     GetWindowRect(dialog, &frame);
                                     int dpi = systemDpi();
                                     answer = SendMessageW(dialog, WM_DPICHANGED, MAKEWPARAM(2 * dpi, 2 * dpi),
                                                           reinterpret_cast<LPARAM>(&frame));
                                     after = controlRects(dialog);
                                     return true;
                                 },
                                 pressButton(&dialog, IDOK)}),
              noErr);
    setAwareness(before);
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(after.size(), base.size());
    for (size_t i = 0; i < base.size(); ++i) EXPECT_TRUE(EqualRect(&after[i], &base[i])) << "control " << i;
}

}  // namespace
