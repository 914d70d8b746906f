// Conversion between the host's interleaved 8- or 16-bit pixels and float planes over `region`.
#pragma once

#include "state/Globals.h"

// A float sample as the host's value: v x full + 0.5 truncated toward zero, at most `full` (255
// or 32768). Compared in double before any conversion, so that NaN, infinities and values below
// 0 give 0 and never reach the integer conversion.
inline unsigned sampleFromFloat(float v, double full) {
    double s = (double)v * full + 0.5;
    if (!(s >= 1.0)) return 0;
    if (s >= full + 1.0) return (unsigned)full;
    return (unsigned)(int)s;  // 1 <= s < 32769: a signed conversion is exact and the cheaper one
}
// A host sample as a float: x 1/255 (8-bit) or x 2^-15 (16-bit).
inline float floatFromSample(unsigned sample, int bytesPerSample) {
    return (float)(sample * (bytesPerSample == 2 ? 1.0 / 32768.0 : 1.0 / 255.0));
}

// Fills planeBuffers[0..planeCount-1] (width x height floats each, row-major over region)
// from inData: 8-bit samples x 1/255, 16-bit samples x 2^-15. Row r of region starts at
// inData + r x inRowBytes + left x inColumnBytes; pixels step by planes x bytesPerSample.
// Nothing is read for an empty region or planeCount <= 0.
void readPlanes(FilterGlobals* globals, int bytesPerSample, int planeCount, float** planeBuffers);
// Writes the buffers back into outData the same way: v x 255 (or v x 32768) + 0.5 truncated,
// so rounding half up, clamped to 0..255 (or 0..32768). NaN and values below 0 give 0.
void writePlanes(FilterGlobals* globals, int bytesPerSample, int planeCount, float** planeBuffers);
