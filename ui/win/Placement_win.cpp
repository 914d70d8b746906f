#include "ui/Placement.h"
#include "ui/win/DialogsWin.h"

void placeDialog(HWND dialog) {
    HWND reference = GetParent(dialog);
    if (!reference) reference = GetDesktopWindow();
    RECT client;
    GetClientRect(reference, &client);
    POINT topLeft = {client.left, client.top};
    POINT bottomRight = {client.right, client.bottom};
    ClientToScreen(reference, &topLeft);
    ClientToScreen(reference, &bottomRight);

    RECT frame;
    GetWindowRect(dialog, &frame);
    PlacementInput input;
    input.referenceLeft = topLeft.x;
    input.referenceTop = topLeft.y;
    input.referenceRight = bottomRight.x;
    input.referenceBottom = bottomRight.y;
    input.captionButtonWidth = GetSystemMetrics(SM_CXSIZE);
    input.hasSystemMenu = (GetWindowLongA(dialog, GWL_STYLE) & WS_SYSMENU) != 0;
    input.width = frame.right - frame.left;
    input.height = frame.bottom - frame.top;
    input.screenWidth = GetSystemMetrics(SM_CXSCREEN);
    input.screenHeight = GetSystemMetrics(SM_CYSCREEN);
    PlacementPoint at = dialogPlacement(input);
    SetWindowPos(dialog, nullptr, at.x, at.y, input.width, input.height, SWP_NOZORDER);
}
