// Win32 pieces shared by the parameter dialog, its preview control and the About box.
#pragma once

#include <windows.h>

#include "state/Globals.h"

// Moves a dialog that is opening over its owner's client area (the desktop without one),
// centred across less a caption button's width, a third of the way down; called from the
// WM_INITDIALOG handling of both dialogs.
void placeDialog(HWND dialog);

// The window's DPI: its screen's for a per-monitor aware window on Windows 10, else the system's.
UINT windowDpi(HWND window);
// True when the window's thread made it per-monitor DPI aware (it then gets WM_DPICHANGED).
bool perMonitorDpiAware(HWND window);
// Widens each left-aligned label whose text, and each edit box whose widest value, does not fit
// in its font into the room beside it (an edit box takes what is missing from a trackbar on its
// left); nothing else moves.
void fitDialogTexts(HWND dialog);
// From WM_INITDIALOG: fits the texts, then remembers the controls' places and the font at the
// dialog's DPI for later DPI changes. One dialog at a time.
void prepareDialogLayout(HWND dialog);
// WM_DPICHANGED on a per-monitor aware thread: the dialog takes the suggested rectangle and its
// controls their places and a font scaled from those it had at its first DPI, then the texts
// are fitted again. False (nothing done) for a dialog that is not per-monitor aware.
bool changeDialogDpi(HWND dialog, UINT dpi, const RECT* suggested);
// Deletes the font made for a DPI change, once the dialog has ended.
void releaseDialogLayout();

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
