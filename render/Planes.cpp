#include "render/Planes.h"

void readPlanes(FilterGlobals*, int, int, float**) {}
void writePlanes(FilterGlobals*, int, int, float**) {}
