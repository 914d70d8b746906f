// The region renderer on plain values: the host's buffers, the noise parameters, the colours
// and the two host callbacks, without the FilterRecord. Threads compute the rows between the
// polls; every callback is made on the calling thread, and no thread outlives the call.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "noise/NoiseRow.h"

// The region in the host's buffers: `in` and `out` point at its top-left pixel.
struct RenderImage {
    const uint8_t* in;
    uint8_t* out;
    ptrdiff_t inRowBytes, outRowBytes;
    int pixelBytes;      // step from pixel to pixel: planes x bytesPerSample
    int bytesPerSample;  // 1 or 2
    int planes;          // the image's planes (the progress total counts them all)
    int planeCount;      // planes written: the first planeCount of each pixel
    int colouredPlanes;  // of them the first get the blend; the rest are written back as read
    int width, height;
};

struct RenderNoise {
    TurbulenceRowParameters row;  // x of pixel i: ((i + dx) x q) / divisor
    double dy, dz;                // row n: y = ((n + dy) x q) / divisor, z = (dz x q) / divisor
};

struct RenderColours {
    double foreground[3], background[3];  // 0..1, per colour plane
};

// The host's callbacks; either may be null (no reports, no polls).
struct RenderCalls {
    void (*progress)(void* context, int32_t done, int32_t total);
    bool (*cancelled)(void* context);
    void* context;
};

enum RenderOutcome { kRendered, kRenderCancelled, kRenderOutOfMemory };

// Seconds of work after which a poll of `cancelled` alone comes between two regular polls.
const double kPollInterval = 0.25;

// Polls and reports exactly where the plain renderer did: before rows 0, 100, 200, ... of the
// noise and every 200 x height elements of each coloured plane, and whenever kPollInterval has
// passed since the last poll, `cancelled` alone. The blend and the conversion to the host's
// samples happen as out is written, after the last poll. On cancel and on a failed allocation
// nothing is written and (out of memory) nothing called. `threads` 1 renders on this thread.
RenderOutcome renderPixels(const RenderImage* image, const RenderNoise* noise, const RenderColours* colours,
                           const RenderCalls* calls, int threads);
