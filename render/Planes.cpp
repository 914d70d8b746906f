#include "render/Planes.h"

#include <stddef.h>
#include <string.h>

namespace {

const double kScale8 = 1.0 / 255.0;
const double kScale16 = 1.0 / 32768.0;

// v x full + 0.5 truncated toward zero, at most `full`. Compared in double before any
// conversion, so that NaN, infinities and values below 0 never reach the integer conversion.
inline unsigned toSample(float v, double full) {
    double s = (double)v * full + 0.5;
    if (!(s >= 1.0)) return 0;
    if (s >= full + 1.0) return (unsigned)full;
    return (unsigned)s;
}

}  // namespace

void readPlanes(FilterGlobals* globals, int bytesPerSample, int planeCount, float** planeBuffers) {
    const FilterRecord* record = globals->filterRecord;
    const Rect& region = globals->region;
    if (region.top >= region.bottom || region.left >= region.right || planeCount <= 0) return;
    const ptrdiff_t pixelStep = (ptrdiff_t)record->planes * bytesPerSample;
    const uint8* base = static_cast<const uint8*>(record->inData);
    size_t j = 0;
    for (int r = region.top; r < region.bottom; ++r) {
        const uint8* a = base + (ptrdiff_t)r * record->inRowBytes + (ptrdiff_t)region.left * record->inColumnBytes;
        for (int c = region.left; c < region.right; ++c, a += pixelStep, ++j) {
            if (bytesPerSample == 2) {
                for (int l = 0; l < planeCount; ++l) {
                    uint16 sample;
                    memcpy(&sample, a + 2 * l, sizeof sample);
                    planeBuffers[l][j] = (float)(sample * kScale16);
                }
            } else {
                for (int l = 0; l < planeCount; ++l) planeBuffers[l][j] = (float)(a[l] * kScale8);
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
        uint8* a = base + (ptrdiff_t)r * record->outRowBytes + (ptrdiff_t)region.left * record->outColumnBytes;
        for (int c = region.left; c < region.right; ++c, a += pixelStep, ++j) {
            if (bytesPerSample == 2) {
                for (int l = 0; l < planeCount; ++l) {
                    uint16 sample = (uint16)toSample(planeBuffers[l][j], 32768.0);
                    memcpy(a + 2 * l, &sample, sizeof sample);
                }
            } else {
                for (int l = 0; l < planeCount; ++l) a[l] = (uint8)toSample(planeBuffers[l][j], 255.0);
            }
        }
    }
}
