#include "ui/Placement.h"
#include "ui/win/DialogsWin.h"

void placeDialog(HWND dialog) {
    HWND reference = GetParent(dialog);
    if (!reference) {
        // A host that gives no owner window: the middle of the screen.
        RECT area, frame;
        if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0))
            area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        GetWindowRect(dialog, &frame);
        PlacementPoint at = centredPlacement(frame.right - frame.left, frame.bottom - frame.top, area.left, area.top,
                                             area.right, area.bottom);
        SetWindowPos(dialog, nullptr, at.x, at.y, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
        return;
    }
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
