#include "render/Renderer.h"

void renderRegion(FilterGlobals*, bool) {}

double proxyFactor(FilterGlobals*) { return 1.0; }
