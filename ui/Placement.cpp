#include "ui/Placement.h"

int placementShift(int captionButtonWidth, bool hasSystemMenu) {
    return hasSystemMenu ? captionButtonWidth : captionButtonWidth - captionButtonWidth / 3;
}

PlacementPoint dialogPlacement(const PlacementInput& input) {
    int shift = placementShift(input.captionButtonWidth, input.hasSystemMenu);
    int freeWidth = input.referenceRight - input.referenceLeft - input.width;
    int freeHeight = input.referenceBottom - input.referenceTop - input.height;
    PlacementPoint p;
    p.x = input.referenceLeft + (freeWidth > 0 ? freeWidth : 0) / 2 - shift;
    if (p.x + input.width > input.screenWidth) {
        p.x = input.screenWidth - input.width;
        if (p.x < 0) p.x = 0;
    }
    p.y = input.referenceTop + (freeHeight > 0 ? freeHeight : 0) / 3;
    if (p.y + input.height > input.screenHeight) {
        p.y = input.screenHeight - input.height;
        if (p.y < 0) p.y = 0;
    }
    return p;
}

PlacementPoint centredPlacement(int width, int height, int areaLeft, int areaTop, int areaRight, int areaBottom) {
    int freeWidth = areaRight - areaLeft - width, freeHeight = areaBottom - areaTop - height;
    PlacementPoint at;
    at.x = areaLeft + (freeWidth > 0 ? freeWidth / 2 : 0);
    at.y = areaTop + (freeHeight > 0 ? freeHeight / 2 : 0);
    return at;
}
