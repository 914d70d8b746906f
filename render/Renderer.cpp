#include "render/Renderer.h"

#include <float.h>
#include <math.h>
#include <stdint.h>

#include "state/Parameters.h"
#include "noise/Noise.h"
#include "render/Planes.h"
#include "render/WorkMemory.h"

namespace {

const int kMaxPlaneBuffers = 8;
const int kColourPlanes = 3;
const int kNoiseRowsPerPoll = 100;
const int kBlendRowsPerPoll = 200;

// The last full-resolution width seen under After Effects.
int32 proxyBaseWidth;

// A double as a float; beyond the float range it stops at the largest float, which the
// colour blend clamps just the same, instead of leaving the conversion undefined.
inline float toFloat(double v) {
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return (float)v;
}

}  // namespace

double proxyFactor(FilterGlobals* globals) {
    int32 w = globals->filterRecord->wholeSize.h;
    if (w == proxyBaseWidth) return 1.0;
    if ((double)w == ceil(proxyBaseWidth * 0.25)) return 0.25;
    if ((double)w == ceil(proxyBaseWidth * 0.5)) return 0.5;
    proxyBaseWidth = w;
    return 1.0;
}

// A host that leaves progressProc or abortProc null gets no reports or polls rather than a crash.
void renderRegion(FilterGlobals* globals, bool showProgress) {
    FilterRecord* record = globals->filterRecord;
    const Rect region = globals->region;
    const int width = region.right - region.left;
    const int height = region.bottom - region.top;
    // Callers make sure of the parameter block; without one there is nothing to render with.
    const NoiseParameters* parameters = noiseParameters(record);
    if (width <= 0 || height <= 0 || !parameters) return;

    const int bytesPerSample = (record->imageMode == plugInModeGray16 || record->imageMode == plugInModeRGB48) ? 2 : 1;
    const double d = hostKind == kHostAfterEffects ? proxyFactor(globals) : 1.0;
    const int planes = record->planes;
    const int planeCount = planes <= 0 ? 0 : planes < kMaxPlaneBuffers ? planes : kMaxPlaneBuffers;
    // The blend colours planes 0..2; under gray and RGB with transparency the last plane stays.
    int colouredPlanes = planes == 2 ? 1 : planes == 4 ? 3 : planes;
    if (colouredPlanes > kColourPlanes) colouredPlanes = kColourPlanes;
    if (colouredPlanes > planeCount) colouredPlanes = planeCount;

    const size_t count = (size_t)width * (size_t)height;
    float* planeBuffers[kMaxPlaneBuffers] = {};
    float* noise = nullptr;
    bool allocated = count <= SIZE_MAX / sizeof(float);
    for (int l = 0; l < planeCount && allocated; ++l) {
        planeBuffers[l] = static_cast<float*>(allocateWorkBuffer(count * sizeof(float)));
        allocated = planeBuffers[l] != nullptr;
    }

    // Fireworks hands its colours over in 0..255.
    const double k = hostKind == kHostFireworks ? 1.0 / 255.0 : 1.0 / 65535.0;
    const uint16 foreground[kColourPlanes] = {record->foreground.red, record->foreground.green, record->foreground.blue};
    const uint16 background[kColourPlanes] = {record->background.red, record->background.green, record->background.blue};
    double fg[kColourPlanes], bg[kColourPlanes];
    for (int p = 0; p < kColourPlanes; ++p) {
        fg[p] = foreground[p] * k;
        bg[p] = background[p] * k;
    }

    if (allocated) {
        noise = static_cast<float*>(allocateWorkBuffer(count * sizeof(float)));
        allocated = noise != nullptr;
    }
    if (!allocated) {
        *globals->result = memFullErr;
        goto cleanup;
    }

    readPlanes(globals, bytesPerSample, planeCount, planeBuffers);
    {
        const int32 total = height * (planes + 1);
        const int divisor = (int)(101 * d);
        const double q = 1.0 / (double)parameters->scale;
        const double dx = d * parameters->x;
        const double dy = d * parameters->y;
        const double dz = d * parameters->z;
        const int32_t octaves = parameters->octaves;
        const double lacunarity = parameters->lacunarity;
        const double gain = parameters->gain;

        for (int n = 0; n < height; ++n) {
            if (n % kNoiseRowsPerPoll == 0) {
                if (showProgress && record->progressProc) record->progressProc(n, total);
                if (record->abortProc && record->abortProc()) goto cancel;
            }
            const double y = ((n + dy) * q) / divisor;
            const double z = (dz * q) / divisor;
            float* row = noise + (size_t)n * width;
            for (int i = 0; i < width; ++i) {
                const double x = ((i + dx) * q) / divisor;
                row[i] = toFloat(turbulence(x, y, z, octaves, lacunarity, gain) + 0.25);
            }
        }

        const size_t interval = (size_t)kBlendRowsPerPoll * height;
        for (int p = 0; p < colouredPlanes; ++p) {
            float* plane = planeBuffers[p];
            for (size_t start = 0; start < count; start += interval) {
                if (showProgress && record->progressProc)
                    record->progressProc((int32)((p + 1) * height + start / width), total);
                if (record->abortProc && record->abortProc()) goto cancel;
                const size_t end = count - start > interval ? start + interval : count;
                for (size_t j = start; j < end; ++j) {
                    float v = noise[j];
                    if (v > 1.0f) v = 1.0f;
                    if (!(v >= 0.0f)) v = 0.0f;  // NaN too
                    plane[j] = (float)((1.0 - v) * fg[p] + v * bg[p]);
                }
            }
        }

        writePlanes(globals, bytesPerSample, planeCount, planeBuffers);
        if (showProgress && record->progressProc) record->progressProc(total + 1, total);
    }
    goto cleanup;

cancel:
    *globals->result = userCanceledErr;
cleanup:
    for (int l = 0; l < planeCount; ++l) freeWorkBuffer(planeBuffers[l]);
    freeWorkBuffer(noise);
}
