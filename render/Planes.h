// Conversion between the host's interleaved 8- or 16-bit pixels and float planes over `region`.
#pragma once

#include "host/Globals.h"

// Fills planeBuffers[0..planeCount-1] (width x height floats each, row-major over region)
// from inData: 8-bit samples x 1/255, 16-bit samples x 2^-15.
void readPlanes(FilterGlobals* globals, int bytesPerSample, int planeCount, float** planeBuffers);
// Writes the buffers back into outData, rounding half up and clamping at 255 or 32768.
void writePlanes(FilterGlobals* globals, int bytesPerSample, int planeCount, float** planeBuffers);
