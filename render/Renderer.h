// Renders the turbulence pattern into the region of the host's output buffer.
#pragma once

#include "host/Globals.h"

// Renders globals->region from inData into outData; reports progress when showProgress is set,
// polls abortProc, and sets the result to userCanceledErr on cancel (outData then untouched).
void renderRegion(FilterGlobals* globals, bool showProgress);

// After Effects proxies: 1, 0.5 or 0.25 from the whole width against the last full width.
double proxyFactor(FilterGlobals* globals);
