// The dialogs' layout at run time: controls whose text does not fit in the font they got are
// widened into the room beside them, and a dialog on a thread that is per-monitor DPI aware is
// laid out again for the DPI of the screen it moves to.
#include <windows.h>

#include "resources/ResourceIds.h"
#include "ui/win/DialogsWin.h"

namespace {

// user32's DPI functions of Windows 10, looked up at run time: the module loads where they are
// missing, and the dialogs then keep the system's DPI.
typedef UINT(WINAPI* GetDpiForWindowProc)(HWND);
typedef HANDLE(WINAPI* GetWindowDpiAwarenessContextProc)(HWND);
typedef int(WINAPI* GetAwarenessFromDpiAwarenessContextProc)(HANDLE);
typedef BOOL(WINAPI* SetDialogDpiChangeBehaviorProc)(HWND, int mask, int values);
const int kPerMonitorAware = 2;      // DPI_AWARENESS_PER_MONITOR_AWARE
const int kDialogDpiDisableAll = 1;  // DDC_DISABLE_ALL: the dialog manager leaves DPI changes to the dialog

void* user32Function(const char* name) {
    HMODULE user32 = GetModuleHandleA("user32.dll");
    return user32 ? reinterpret_cast<void*>(GetProcAddress(user32, name)) : nullptr;
}

const int kMaxChildren = 48;

struct ChildPlace {
    HWND window;
    RECT rect;  // in the dialog's client coordinates at the base DPI
};

// The open dialog's layout (one dialog at a time): its controls' places and its font at the DPI
// it was created for, and the font made for the DPI it has now (null while that is the base).
struct DialogLayout {
    HWND dialog;
    UINT baseDpi, dpi;
    LOGFONTW baseFont;
    bool haveFont;
    HFONT font;
    ChildPlace children[kMaxChildren];
    int count;
};

DialogLayout layout;

// The widest text each edit box shows.
const wchar_t* widestValue(int id) {
    switch (id) {
        case IDC_SCALE_EDIT: return L"10.00";
        case IDC_LACUNARITY_EDIT: return L"5.00";
        case IDC_GAIN_EDIT: return L"1.00";
        case IDC_OCTAVES_EDIT: return L"10";
        case IDC_X_EDIT:
        case IDC_Y_EDIT:
        case IDC_Z_EDIT: return L"-1000";
        default: return nullptr;
    }
}

bool isClass(HWND window, const wchar_t* name) {
    wchar_t found[32];
    return GetClassNameW(window, found, 32) && lstrcmpiW(found, name) == 0;
}

RECT childRect(HWND dialog, HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

SIZE textExtent(HWND control, const wchar_t* text) {
    SIZE size = {0, 0};
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size;
}

bool overlapsVertically(const RECT& a, const RECT& b) { return a.top < b.bottom && b.top < a.bottom; }

bool isGroupBox(HWND window) {
    return isClass(window, L"Button") && (GetWindowLongW(window, GWL_STYLE) & 0xF) == BS_GROUPBOX;
}

// The right edge `control` may grow to: the nearest control to its right on the same rows, the
// group box around it, or the dialog's edge, less a gap. `left` receives the nearest control to
// its left on the same rows (null when none).
LONG roomToTheRight(HWND dialog, HWND control, const RECT& r, LONG gap, HWND* left) {
    RECT client;
    GetClientRect(dialog, &client);
    LONG limit = client.right - gap;
    LONG nearestLeft = -32768;
    *left = nullptr;
    for (HWND s = GetWindow(dialog, GW_CHILD); s; s = GetWindow(s, GW_HWNDNEXT)) {
        if (s == control || !IsWindowVisible(s)) continue;
        RECT o = childRect(dialog, s);
        if (isGroupBox(s)) {
            if (o.left < r.left && r.right <= o.right && o.top < r.top && r.bottom <= o.bottom && o.right - gap < limit)
                limit = o.right - gap;
            continue;
        }
        if (!overlapsVertically(o, r)) continue;
        if (o.left >= r.right && o.left - gap < limit) limit = o.left - gap;
        if (o.right <= r.left && o.right > nearestLeft) {
            nearestLeft = o.right;
            *left = s;
        }
    }
    return limit;
}

void setChildRect(HWND child, const RECT& r) {
    SetWindowPos(child, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Widens a left-aligned label to its text, as far as the room allows, and makes it as tall as
// its font's line.
void fitLabel(HWND dialog, HWND label, LONG gap) {
    wchar_t text[64];
    if (GetWindowTextW(label, text, 64) <= 0) return;
    RECT client;
    GetClientRect(label, &client);
    SIZE needed = textExtent(label, text);
    if (needed.cx <= client.right && needed.cy <= client.bottom) return;
    RECT r = childRect(dialog, label);
    if (needed.cy > client.bottom) r.bottom += needed.cy - client.bottom;
    if (needed.cx > client.right) {
        HWND left;
        LONG limit = roomToTheRight(dialog, label, r, gap, &left);
        LONG right = r.left + needed.cx + (r.right - r.left - client.right);
        r.right = right > limit ? (limit > r.right ? limit : r.right) : right;
    }
    setChildRect(label, r);
}

// How many pixels an edit box lacks for its widest value (one more for the caret behind it).
LONG missingWidth(HWND edit, const wchar_t* widest) {
    RECT format;
    SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    return textExtent(edit, widest).cx + 1 - (format.right - format.left);
}

// Widens an edit box by `missing` pixels: into the room to its right, then by taking the rest
// from a trackbar on its left.
void widenEdit(HWND dialog, HWND edit, LONG missing, LONG gap) {
    RECT r = childRect(dialog, edit);
    HWND left;
    LONG limit = roomToTheRight(dialog, edit, r, gap, &left);
    LONG grow = limit - r.right < missing ? limit - r.right : missing;
    if (grow < 0) grow = 0;
    r.right += grow;
    missing -= grow;
    if (missing > 0 && left && isClass(left, L"msctls_trackbar32")) {
        RECT s = childRect(dialog, left);
        LONG take = s.right - s.left > 2 * missing ? missing : (s.right - s.left) / 2;
        s.right -= take;
        setChildRect(left, s);
        r.left -= take;
    }
    setChildRect(edit, r);
}

UINT systemDpi(HWND window) {
    HDC dc = GetDC(window);
    int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(window, dc);
    return dpi > 0 ? (UINT)dpi : 96;
}

}  // namespace

UINT windowDpi(HWND window) {
    GetDpiForWindowProc getDpi = reinterpret_cast<GetDpiForWindowProc>(user32Function("GetDpiForWindow"));
    UINT dpi = getDpi ? getDpi(window) : 0;
    return dpi ? dpi : systemDpi(window);
}

bool perMonitorDpiAware(HWND window) {
    GetWindowDpiAwarenessContextProc context = reinterpret_cast<GetWindowDpiAwarenessContextProc>(
        user32Function("GetWindowDpiAwarenessContext"));
    GetAwarenessFromDpiAwarenessContextProc awareness = reinterpret_cast<GetAwarenessFromDpiAwarenessContextProc>(
        user32Function("GetAwarenessFromDpiAwarenessContext"));
    return context && awareness && awareness(context(window)) == kPerMonitorAware;
}

void fitDialogTexts(HWND dialog) {
    RECT unit = {0, 0, 2, 0};
    MapDialogRect(dialog, &unit);
    const LONG gap = unit.right > 0 ? unit.right : 1;
    // The edit boxes stand in one column: all of them grow by what the tightest one lacks.
    LONG missing = 0;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        LONG style = GetWindowLongW(child, GWL_STYLE);
        if (isClass(child, L"Static") && (style & SS_TYPEMASK) == SS_LEFT) {
            fitLabel(dialog, child, gap);
        } else if (isClass(child, L"Edit")) {
            const wchar_t* widest = widestValue(GetDlgCtrlID(child));
            LONG lacking = widest ? missingWidth(child, widest) : 0;
            if (lacking > missing) missing = lacking;
        }
    }
    if (missing <= 0) return;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (isClass(child, L"Edit") && widestValue(GetDlgCtrlID(child))) widenEdit(dialog, child, missing, gap);
}

void prepareDialogLayout(HWND dialog) {
    releaseDialogLayout();
    fitDialogTexts(dialog);
    layout.dialog = dialog;
    layout.baseDpi = layout.dpi = windowDpi(dialog);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    layout.haveFont = font && GetObjectW(font, sizeof layout.baseFont, &layout.baseFont) == sizeof layout.baseFont;
    layout.count = 0;
    for (HWND child = GetWindow(dialog, GW_CHILD); child && layout.count < kMaxChildren;
         child = GetWindow(child, GW_HWNDNEXT))
        layout.children[layout.count++] = ChildPlace{child, childRect(dialog, child)};
    // Windows 10 would scale the dialog of a per-monitor (v2) thread itself, but not the preview.
    SetDialogDpiChangeBehaviorProc behaviour = reinterpret_cast<SetDialogDpiChangeBehaviorProc>(
        user32Function("SetDialogDpiChangeBehavior"));
    if (behaviour) behaviour(dialog, kDialogDpiDisableAll, kDialogDpiDisableAll);
}

bool changeDialogDpi(HWND dialog, UINT dpi, const RECT* suggested) {
    if (dialog != layout.dialog || !perMonitorDpiAware(dialog) || dpi == 0) return false;
    if (suggested)
        SetWindowPos(dialog, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (dpi == layout.dpi) return true;
    // The template's font at the base DPI, a font of ours made to measure at any other.
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    HFONT made = nullptr;
    if (dpi != layout.baseDpi && layout.haveFont) {
        LOGFONTW scaled = layout.baseFont;
        scaled.lfHeight = MulDiv(layout.baseFont.lfHeight, (int)dpi, (int)layout.baseDpi);
        made = CreateFontIndirectW(&scaled);
        if (made) font = made;
    }
    for (int i = 0; i < layout.count; ++i) {
        const RECT& b = layout.children[i].rect;
        RECT r = {MulDiv(b.left, (int)dpi, (int)layout.baseDpi), MulDiv(b.top, (int)dpi, (int)layout.baseDpi),
                  MulDiv(b.right, (int)dpi, (int)layout.baseDpi), MulDiv(b.bottom, (int)dpi, (int)layout.baseDpi)};
        setChildRect(layout.children[i].window, r);
        if (font) SendMessageW(layout.children[i].window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    if (layout.font) DeleteObject(layout.font);
    layout.font = made;
    layout.dpi = dpi;
    fitDialogTexts(dialog);
    InvalidateRect(dialog, nullptr, TRUE);
    return true;
}

void releaseDialogLayout() {
    if (layout.font) DeleteObject(layout.font);
    layout = DialogLayout();
}
