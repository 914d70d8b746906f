// Win32 pieces shared by the parameter dialog, its preview control and the About box.
#pragma once

#include <windows.h>

#include "state/Globals.h"

// Moves a dialog that is opening over its owner's client area (the desktop without one),
// centred across less a caption button's width, a third of the way down; called from the
// WM_INITDIALOG handling of both dialogs.
void placeDialog(HWND dialog);

// The control's window rectangle in the dialog's client coordinates.
Rect getControlRect(HWND dialog, int controlId);
// Renders the visible part again and has the preview control repainted.
void refreshPreview(HWND dialog, FilterGlobals* globals);

// Replaces the preview control's window procedure with previewControlProc, keeping the old one
// for everything it does not handle, and hands it the globals (WM_APP, lParam = globals).
void subclassPreviewControl(HWND control, WPARAM initWParam, FilterGlobals* globals);
// Size-all cursor, drag-panning with the unfiltered view during the drag, painting through
// the host's displayPixels.
LRESULT CALLBACK previewControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
// Draws the preview buffer through the host's displayPixels into the control.
void paintPreview(HWND control, FilterGlobals* globals);

INT_PTR CALLBACK parameterDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK aboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Puts an integer through its slider (which clamps it) into the parameter and the edit box.
void syncIntControl(HWND dialog, int sliderId, int editId, int16* parameter, int value);
// The same for a real value held on the slider in 1/factor steps.
void syncFloatControl(HWND dialog, int sliderId, int editId, int factor, float* parameter, float value);
