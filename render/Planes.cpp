#include "render/Planes.h"

#include <stddef.h>
#include <string.h>

void readPlanes(FilterGlobals* globals, int bytesPerSample, int planeCount, float** planeBuffers) {
    const FilterRecord* record = globals->filterRecord;
    const Rect& region = globals->region;
    if (region.top >= region.bottom || region.left >= region.right || planeCount <= 0) return;
    const ptrdiff_t pixelStep = (ptrdiff_t)record->planes * bytesPerSample;
    const uint8* base = static_cast<const uint8*>(record->inData);
    size_t j = 0;
    for (int r = region.top; r < region.bottom; ++r) {
        const uint8* a = base + (ptrdiff_t)r * record->inRowBytes + (ptrdiff_t)region.left * pixelStep;
        for (int c = region.left; c < region.right; ++c, a += pixelStep, ++j) {
            if (bytesPerSample == 2) {
                for (int l = 0; l < planeCount; ++l) {
                    uint16 sample;
                    memcpy(&sample, a + 2 * l, sizeof sample);
                    planeBuffers[l][j] = floatFromSample(sample, 2);
                }
            } else {
                for (int l = 0; l < planeCount; ++l) planeBuffers[l][j] = floatFromSample(a[l], 1);
            }
        }
    }
}

void writePlanes(FilterGlobals* globals, int bytesPerSample, int planeCount, float** planeBuffers) {
    const FilterRecord* record = globals->filterRecord;
    const Rect& region = globals->region;
    if (region.top >= region.bottom || region.left >= region.right || planeCount <= 0) return;
    const ptrdiff_t pixelStep = (ptrdiff_t)record->planes * bytesPerSample;
    uint8* base = static_cast<uint8*>(record->outData);
    size_t j = 0;
    for (int r = region.top; r < region.bottom; ++r) {
        uint8* a = base + (ptrdiff_t)r * record->outRowBytes + (ptrdiff_t)region.left * pixelStep;
        for (int c = region.left; c < region.right; ++c, a += pixelStep, ++j) {
            if (bytesPerSample == 2) {
                for (int l = 0; l < planeCount; ++l) {
                    uint16 sample = (uint16)sampleFromFloat(planeBuffers[l][j], 32768.0);
                    memcpy(a + 2 * l, &sample, sizeof sample);
                }
            } else {
                for (int l = 0; l < planeCount; ++l) a[l] = (uint8)sampleFromFloat(planeBuffers[l][j], 255.0);
            }
        }
    }
}
