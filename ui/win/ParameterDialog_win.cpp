#include <windows.h>

#include <commctrl.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "state/Parameters.h"
#include "resources/ResourceIds.h"
#include "ui/Dialogs.h"
#include "ui/EditText.h"
#include "ui/Preview.h"
#include "ui/win/DialogsWin.h"

namespace {

// One parameter's slider and edit box. Reals are held on their sliders in hundredths.
struct ParameterControl {
    int sliderId;
    int editId;
    int real;       // 1: float parameter, position / 100; 0: int16 parameter, the position itself
    size_t offset;  // of the parameter in NoiseParameters
    int minimum, maximum;
};

// In the order in which the dialog sets them up.
const ParameterControl kControls[] = {
    {IDC_SCALE_SLIDER, IDC_SCALE_EDIT, 1, offsetof(NoiseParameters, scale), 100, 1000},
    {IDC_X_SLIDER, IDC_X_EDIT, 0, offsetof(NoiseParameters, x), -1000, 1000},
    {IDC_Y_SLIDER, IDC_Y_EDIT, 0, offsetof(NoiseParameters, y), -1000, 1000},
    {IDC_Z_SLIDER, IDC_Z_EDIT, 0, offsetof(NoiseParameters, z), -1000, 1000},
    {IDC_OCTAVES_SLIDER, IDC_OCTAVES_EDIT, 0, offsetof(NoiseParameters, octaves), 0, 10},
    {IDC_LACUNARITY_SLIDER, IDC_LACUNARITY_EDIT, 1, offsetof(NoiseParameters, lacunarity), 0, 500},
    {IDC_GAIN_SLIDER, IDC_GAIN_EDIT, 1, offsetof(NoiseParameters, gain), 0, 100},
};
const int kControlCount = sizeof kControls / sizeof kControls[0];
const int kHundredths = 100;

// The open dialog (one at a time): its globals, the parameter block as it was when it opened,
// and 1 once OK, Cancel or the close box has decided how it ends.
FilterGlobals* dialogGlobals;
NoiseParameters savedParameters;
int dialogEnding;

NoiseParameters* dialogParameters() { return noiseParameters(dialogGlobals->filterRecord); }

int16* intCell(NoiseParameters* parameters, const ParameterControl& c) {
    return reinterpret_cast<int16*>(reinterpret_cast<char*>(parameters) + c.offset);
}

float* realCell(NoiseParameters* parameters, const ParameterControl& c) {
    return reinterpret_cast<float*>(reinterpret_cast<char*>(parameters) + c.offset);
}

const ParameterControl* controlWithEdit(int editId) {
    for (int i = 0; i < kControlCount; ++i)
        if (kControls[i].editId == editId) return &kControls[i];
    return nullptr;
}

const ParameterControl* controlWithSlider(int sliderId) {
    for (int i = 0; i < kControlCount; ++i)
        if (kControls[i].sliderId == sliderId) return &kControls[i];
    return nullptr;
}

// Truncation toward zero into the int range: a typed 1e30 or a played-back huge value reaches
// the slider as its top, not as the converter's overflow value; NaN counts as 0.
int truncateToInt(double value) {
    if (value != value) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return (int)value;
}

// A real value as a slider position: factor x value + 0.5, truncated.
int positionOf(float value, int factor) { return truncateToInt(factor * value + 0.5); }

// Writes the text and puts the caret at its end.
void setEditText(HWND dialog, int editId, const char* text) {
    HWND edit = GetDlgItem(dialog, editId);
    SetWindowTextA(edit, text);
    int length = GetWindowTextLengthA(edit);
    SendMessageA(edit, EM_SETSEL, length, length);
}

void updateZoomLabel(HWND dialog) {
    char label[16];
    formatZoomLabel(dialogGlobals->zoom, label, sizeof label);
    SetDlgItemTextA(dialog, IDC_ZOOM_LABEL, label);
}

// Cancel and the close box: the result and the block as they were before the dialog.
void endCancelled(HWND dialog, INT_PTR value) {
    dialogEnding = 1;
    *dialogGlobals->result = userCanceledErr;
    *dialogParameters() = savedParameters;
    EndDialog(dialog, value);
}

void initDialog(HWND dialog, WPARAM wParam, FilterGlobals* globals) {
    dialogGlobals = globals;
    savedParameters = *dialogParameters();
    dialogEnding = 0;
    SetWindowTextA(dialog, PLUGIN_NAME " " PLUGIN_VERSION_TEXT);
    prepareDialogLayout(dialog);
    placeDialog(dialog);
    subclassPreviewControl(GetDlgItem(dialog, IDC_PREVIEW), wParam, globals);

    globals->previewRect = getControlRect(dialog, IDC_PREVIEW);
    allocatePreviewBuffers(globals);
    loadWholeImage(globals);

    // The labels keep the template's UTF-16 texts, which read right whatever the system's ANSI
    // code page. Setting up the controls snaps the block to the sliders' ranges and hundredths.
    NoiseParameters* parameters = dialogParameters();
    for (int i = 0; i < kControlCount; ++i) {
        const ParameterControl& c = kControls[i];
        SendDlgItemMessageA(dialog, c.sliderId, TBM_SETRANGEMAX, TRUE, c.maximum);
        SendDlgItemMessageA(dialog, c.sliderId, TBM_SETRANGEMIN, TRUE, c.minimum);
        // Wine places the thumb anew only when a position changes, not when the range does: a
        // value left where it was (0 in -1000..1000) would be drawn at the range's old place.
        SendDlgItemMessageA(dialog, c.sliderId, TBM_SETPOS, TRUE, c.maximum);
        if (c.real) {
            float* cell = realCell(parameters, c);
            syncFloatControl(dialog, c.sliderId, c.editId, kHundredths, cell, *cell);
        } else {
            int16* cell = intCell(parameters, c);
            syncIntControl(dialog, c.sliderId, c.editId, cell, *cell);
        }
    }
    refreshPreview(dialog, globals);
}

// EN_CHANGE acts on every change that alters the value (a lone "-" or an empty box waits);
// EN_KILLFOCUS always puts the box's text through the slider.
INT_PTR editChanged(HWND dialog, const ParameterControl& c, int code, HWND edit) {
    if (code != EN_CHANGE && code != EN_KILLFOCUS) return FALSE;
    // The focus leaves the box while the dialog closes: the block is already decided.
    if (dialogEnding) return FALSE;
    char text[8];
    text[0] = 0;
    int count = (int)SendMessageA(edit, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    bool waiting = count == 0 || strcmp(text, "-") == 0;
    NoiseParameters* parameters = dialogParameters();
    if (c.real) {
        float number = (float)atof(text);
        float* cell = realCell(parameters, c);
        const float factor = 100.0f;
        bool same = truncateToInt(*cell * factor + 0.5) == truncateToInt(number * factor + 0.5);
        if (code == EN_CHANGE && (waiting || same)) return FALSE;
        syncFloatControl(dialog, c.sliderId, c.editId, kHundredths, cell, number);
    } else {
        int number = atoi(text);
        int16* cell = intCell(parameters, c);
        if (code == EN_CHANGE && (waiting || number == *cell)) return FALSE;
        syncIntControl(dialog, c.sliderId, c.editId, cell, number);
    }
    refreshPreview(dialog, dialogGlobals);
    return TRUE;
}

INT_PTR command(HWND dialog, int id, int code, HWND control) {
    switch (id) {
        case IDOK:
            if (code != BN_CLICKED) return FALSE;
            dialogEnding = 1;
            *dialogGlobals->result = noErr;
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            if (code != BN_CLICKED) return FALSE;
            endCancelled(dialog, IDCANCEL);
            return TRUE;
        case IDC_ZOOM_IN:
            if (code != BN_CLICKED) return FALSE;
            if (zoomPreviewIn(dialogGlobals)) {
                updateZoomLabel(dialog);
                refreshPreview(dialog, dialogGlobals);
            }
            return TRUE;
        case IDC_ZOOM_OUT:
            if (code != BN_CLICKED) return FALSE;
            // Bounded so that the viewport's spans stay within 16 bits: "-" at the bound does nothing.
            if (zoomPreviewOut(dialogGlobals)) {
                updateZoomLabel(dialog);
                refreshPreview(dialog, dialogGlobals);
            }
            return TRUE;
        default: {
            const ParameterControl* c = controlWithEdit(id);
            return c ? editChanged(dialog, *c, code, control) : FALSE;
        }
    }
}

void sliderMoved(HWND dialog, HWND slider) {
    int position = (int)SendMessageA(slider, TBM_GETPOS, 0, 0);
    const ParameterControl* c = controlWithSlider(GetDlgCtrlID(slider));
    if (!c) return;
    NoiseParameters* parameters = dialogParameters();
    if (c->real) {
        float* cell = realCell(parameters, *c);
        if (position == positionOf(*cell, kHundredths)) return;
        syncFloatControl(dialog, c->sliderId, c->editId, kHundredths, cell, (float)(position * 0.01));
    } else {
        int16* cell = intCell(parameters, *c);
        if (position == *cell) return;
        syncIntControl(dialog, c->sliderId, c->editId, cell, position);
    }
    refreshPreview(dialog, dialogGlobals);
}

// A move to a screen of another DPI: the controls are laid out again, and the preview gets
// buffers of its control's new size in device pixels.
INT_PTR dpiChanged(HWND dialog, WPARAM wParam, LPARAM lParam) {
    if (!changeDialogDpi(dialog, HIWORD(wParam), reinterpret_cast<const RECT*>(lParam))) return FALSE;
    Rect area = getControlRect(dialog, IDC_PREVIEW);
    Rect& now = dialogGlobals->previewRect;
    if (area.top != now.top || area.left != now.left || area.bottom != now.bottom || area.right != now.right) {
        resizePreview(dialogGlobals, area);
        updateZoomLabel(dialog);
        refreshPreview(dialog, dialogGlobals);
    }
    return TRUE;
}

}  // namespace

void syncIntControl(HWND dialog, int sliderId, int editId, int16* parameter, int value) {
    SendDlgItemMessageA(dialog, sliderId, TBM_SETPOS, TRUE, value);
    int position = (int)SendDlgItemMessageA(dialog, sliderId, TBM_GETPOS, 0, 0);
    *parameter = (int16)position;
    char text[16];
    formatInteger(position, text);
    setEditText(dialog, editId, text);
}

void syncFloatControl(HWND dialog, int sliderId, int editId, int factor, float* parameter, float value) {
    SendDlgItemMessageA(dialog, sliderId, TBM_SETPOS, TRUE, positionOf(value, factor));
    int position = (int)SendDlgItemMessageA(dialog, sliderId, TBM_GETPOS, 0, 0);
    double exact = (double)position / factor;
    *parameter = (float)exact;
    char text[32];
    // Every float slider counts hundredths (kHundredths).
    formatHundredths(position, text);
    setEditText(dialog, editId, text);
}

INT_PTR CALLBACK parameterDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: initDialog(dialog, wParam, reinterpret_cast<FilterGlobals*>(lParam)); return TRUE;
        case WM_COMMAND:
            if (!dialogGlobals) return FALSE;
            return command(dialog, LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        case WM_HSCROLL:
            if (dialogGlobals && lParam) sliderMoved(dialog, reinterpret_cast<HWND>(lParam));
            return FALSE;
        case WM_CLOSE:
            if (!dialogGlobals) return FALSE;
            endCancelled(dialog, LOWORD(wParam));
            return TRUE;
        case WM_DPICHANGED: return dialogGlobals ? dpiChanged(dialog, wParam, lParam) : FALSE;
        default: return FALSE;
    }
}

bool runParameterDialog(FilterGlobals* globals) {
    // Hosts need not have registered the trackbar class.
    INITCOMMONCONTROLSEX classes;
    classes.dwSize = sizeof classes;
    classes.dwICC = ICC_BAR_CLASSES;
    InitCommonControlsEx(&classes);

    // Start makes the block before it runs the dialog; without one there is nothing to edit.
    if (!noiseParameters(globals->filterRecord)) {
        *globals->result = filterBadParameters;
        return false;
    }
    const PlatformData* platform = static_cast<const PlatformData*>(globals->filterRecord->platformData);
    HWND owner = platform ? reinterpret_cast<HWND>(platform->hwnd) : nullptr;
    // A Unicode dialog: the controls take the template's UTF-16 texts as they stand. An ANSI one
    // would pass them through the system's ANSI code page, which turns the Japanese texts into
    // question marks wherever that is not 932.
    INT_PTR ended = DialogBoxParamW(static_cast<HINSTANCE>(moduleInstance), MAKEINTRESOURCEW(IDD_PARAMETERS), owner,
                                    parameterDialogProc, reinterpret_cast<LPARAM>(globals));
    // A dialog that could not be created ran no OK: the run ends as cancelled, the block as it was.
    if (ended == -1) {
        if (dialogGlobals == globals) *noiseParameters(globals->filterRecord) = savedParameters;
        *globals->result = userCanceledErr;
    }
    dialogGlobals = nullptr;
    releaseDialogLayout();
    freePreviewBuffers(globals);
    return ended == IDOK;
}
