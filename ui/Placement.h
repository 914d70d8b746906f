// Where a dialog goes when it opens: over the reference window's client area, centred across
// but a caption button's width to the left, a third of the way down the free height, and kept
// off the screen's right and bottom edges.
#pragma once

struct PlacementInput {
    int referenceLeft, referenceTop, referenceRight, referenceBottom;  // client area, screen pixels
    int captionButtonWidth;                                            // SM_CXSIZE
    bool hasSystemMenu;                                                // the dialog's style has WS_SYSMENU
    int width, height;                                                 // the dialog's outer size
    int screenWidth, screenHeight;
};

struct PlacementPoint {
    int x, y;  // the dialog's new top-left corner, screen pixels
};

// The offset to the left of centre: the caption button's width, or two thirds of it (the third
// truncated) for a dialog without a system menu.
int placementShift(int captionButtonWidth, bool hasSystemMenu);

// Pulled back at the right and bottom screen edges; a negative x is left as it is.
PlacementPoint dialogPlacement(const PlacementInput& input);

// A dialog without an owner window: centred on the screen's work area, kept inside it where it
// fits.
PlacementPoint centredPlacement(int width, int height, int areaLeft, int areaTop, int areaRight, int areaBottom);
