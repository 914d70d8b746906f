#include "resources/ResourceIds.h"
#include "ui/Dialogs.h"
#include "ui/win/DialogsWin.h"

namespace {

// Seven lines, line feeds only; the static centres each line.
const char kAboutText[] = PLUGIN_NAME "\n\n" PLUGIN_VERSION_TEXT "\n\n" PLUGIN_COPYRIGHT "\n\n" PLUGIN_DESCRIPTION;

}  // namespace

// Enter and Esc arrive as WM_COMMAND and are swallowed: only a click or WM_CLOSE ends the box.
INT_PTR CALLBACK aboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            SetDlgItemTextA(dialog, IDC_ABOUT_TEXT, kAboutText);
            prepareDialogLayout(dialog);
            placeDialog(dialog);
            return TRUE;
        case WM_DPICHANGED:
            return changeDialogDpi(dialog, HIWORD(wParam), reinterpret_cast<const RECT*>(lParam)) ? TRUE : FALSE;
        case WM_COMMAND: return TRUE;
        case WM_LBUTTONDOWN:
        case WM_CLOSE: EndDialog(dialog, LOWORD(wParam)); return TRUE;
        default: return FALSE;
    }
}

void showAboutBox(AboutRecord* about) {
    const PlatformData* platform = about ? static_cast<const PlatformData*>(about->platformData) : nullptr;
    HWND owner = platform ? reinterpret_cast<HWND>(platform->hwnd) : nullptr;
    DialogBoxParamA(static_cast<HINSTANCE>(moduleInstance), MAKEINTRESOURCEA(IDD_ABOUT), owner, aboutDialogProc, 0);
    releaseDialogLayout();
}
