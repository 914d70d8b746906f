#include "resources/ResourceIds.h"
#include "ui/Preview.h"
#include "ui/win/DialogsWin.h"

namespace {

// Module-wide, one preview at a time; zero when the module is loaded. `dragging` and
// `lastMouse` carry over between openings; WM_APP sets `cursor` and `globals`.
struct PreviewControlState {
    WNDPROC previousProc;  // the static's own procedure: everything not handled here
    int dragging;          // 1 from a left-button press on the control to the next release
    struct {
        int x, y;
    } lastMouse;     // client coordinates of the last press or drag step
    HCURSOR cursor;  // IDC_SIZEALL
    FilterGlobals* globals;
};

PreviewControlState previewControl;

// Client coordinates, signed: negative while the captured mouse is left of or above the control.
int mouseX(LPARAM lParam) { return (short)LOWORD(lParam); }
int mouseY(LPARAM lParam) { return (short)HIWORD(lParam); }

// The window rectangle in the control's own client coordinates.
RECT ownRect(HWND control) {
    RECT frame;
    GetWindowRect(control, &frame);
    POINT topLeft = {frame.left, frame.top};
    POINT bottomRight = {frame.right, frame.bottom};
    ScreenToClient(control, &topLeft);
    ScreenToClient(control, &bottomRight);
    RECT r = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    return r;
}

void invalidateControl(HWND control) {
    RECT r = ownRect(control);
    InvalidateRect(control, &r, TRUE);
}

}  // namespace

Rect getControlRect(HWND dialog, int controlId) {
    RECT frame;
    GetWindowRect(GetDlgItem(dialog, controlId), &frame);
    POINT topLeft = {frame.left, frame.top};
    POINT bottomRight = {frame.right, frame.bottom};
    ScreenToClient(dialog, &topLeft);
    ScreenToClient(dialog, &bottomRight);
    Rect r;
    r.top = (int16)topLeft.y;
    r.left = (int16)topLeft.x;
    r.bottom = (int16)bottomRight.y;
    r.right = (int16)bottomRight.x;
    return r;
}

// Invalidating the area in the dialog (which has no WS_CLIPCHILDREN) repaints the control too.
void refreshPreview(HWND dialog, FilterGlobals* globals) {
    composePreview(globals, true);
    Rect area = getControlRect(dialog, IDC_PREVIEW);
    RECT r = {area.left, area.top, area.right, area.bottom};
    InvalidateRect(dialog, &r, TRUE);
}

void subclassPreviewControl(HWND control, WPARAM initWParam, FilterGlobals* globals) {
    // The procedure is a pointer: the pointer-sized window long, never a LONG.
    previewControl.previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&previewControlProc)));
    SendMessageA(control, WM_APP, initWParam, reinterpret_cast<LPARAM>(globals));
}

void paintPreview(HWND control, FilterGlobals* globals) {
    RECT destination = ownRect(control);
    PSPixelMap map;
    PSPixelMask mask;
    bool ready = globals && fillPreviewPixelMap(globals, &map, &mask);
    DisplayPixelsProc displayPixels = globals ? globals->filterRecord->displayPixels : nullptr;
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(control, &paint);
    // A host without displayPixels gets no drawing of the preview, only the dialog.
    if (ready && displayPixels) displayPixels(&map, &map.bounds, destination.top, destination.left, dc);
    EndPaint(control, &paint);
}

LRESULT CALLBACK previewControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    PreviewControlState& s = previewControl;
    switch (message) {
        case WM_APP:
            s.cursor = LoadCursorA(nullptr, IDC_SIZEALL);
            s.globals = reinterpret_cast<FilterGlobals*>(lParam);
            return 1;
        case WM_SETCURSOR: SetCursor(s.cursor); return 1;
        case WM_LBUTTONDOWN:
            SetCapture(control);
            s.lastMouse.x = mouseX(lParam);
            s.lastMouse.y = mouseY(lParam);
            s.dragging = 1;
            return 1;
        case WM_MOUSEMOVE:
            if (s.dragging != 1) return 1;
            panPreview(s.globals, mouseX(lParam) - s.lastMouse.x, mouseY(lParam) - s.lastMouse.y);
            s.lastMouse.x = mouseX(lParam);
            s.lastMouse.y = mouseY(lParam);
            composePreview(s.globals, false);
            invalidateControl(control);
            return 1;
        case WM_LBUTTONUP:
            // Also without a press on the control: a release always renders and repaints.
            ReleaseCapture();
            s.dragging = 0;
            composePreview(s.globals, true);
            invalidateControl(control);
            return 1;
        case WM_PAINT:
            paintPreview(control, s.globals);
            return CallWindowProcA(s.previousProc, control, message, wParam, lParam);
        default: return CallWindowProcA(s.previousProc, control, message, wParam, lParam);
    }
}
