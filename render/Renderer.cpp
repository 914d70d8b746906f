#include "render/Renderer.h"

#include <math.h>
#include <stdint.h>

#include "state/Parameters.h"
#include "render/RegionRender.h"
#include "render/Workers.h"

namespace {

const int kMaxPlanes = 8;
const int kColourPlanes = 3;

// The last full-resolution width seen under After Effects.
int32 proxyBaseWidth;

void reportProgress(void* record, int32_t done, int32_t total) {
    static_cast<FilterRecord*>(record)->progressProc(done, total);
}

bool askedToCancel(void* record) { return static_cast<FilterRecord*>(record)->abortProc() != 0; }

// Whether the record's colour, in components of `full` (255 or 65535), is the one foreColor or
// backColor holds in the image's mode: the same components scaled to 8 bits (within one, for
// the hosts' rounding), or for a gray image a level between the colour's smallest and largest.
bool colourMatches(const PSRGBColor& c, const FilterColor& mode, int16 imageMode, uint32 full) {
    const uint32 components[3] = {c.red, c.green, c.blue};
    int eight[3];
    for (int i = 0; i < 3; ++i) {
        if (components[i] > full) return false;
        eight[i] = (int)((components[i] * 255 + full / 2) / full);
    }
    const int tolerance = full == 255 ? 0 : 1;
    if (imageMode == plugInModeGrayScale || imageMode == plugInModeGray16) {
        int lo = eight[0] < eight[1] ? (eight[0] < eight[2] ? eight[0] : eight[2])
                                     : (eight[1] < eight[2] ? eight[1] : eight[2]);
        int hi = eight[0] > eight[1] ? (eight[0] > eight[2] ? eight[0] : eight[2])
                                     : (eight[1] > eight[2] ? eight[1] : eight[2]);
        return mode[0] + tolerance >= lo && mode[0] <= hi + tolerance;
    }
    for (int i = 0; i < 3; ++i)
        if (mode[i] + tolerance < eight[i] || mode[i] > eight[i] + tolerance) return false;
    return true;
}

}  // namespace

bool coloursIn8Bits(const FilterRecord* record) {
    const int16 mode = record->imageMode;
    if (mode != plugInModeGrayScale && mode != plugInModeGray16 && mode != plugInModeRGBColor &&
        mode != plugInModeRGB48)
        return false;
    bool as8 = colourMatches(record->foreground, record->foreColor, mode, 255) &&
               colourMatches(record->background, record->backColor, mode, 255);
    bool as16 = colourMatches(record->foreground, record->foreColor, mode, 65535) &&
                colourMatches(record->background, record->backColor, mode, 65535);
    return as8 && !as16;
}

double proxyFactor(FilterGlobals* globals) {
    int32 w = globals->filterRecord->wholeSize.h;
    if (w == proxyBaseWidth) return 1.0;
    if ((double)w == ceil(proxyBaseWidth * 0.25)) return 0.25;
    if ((double)w == ceil(proxyBaseWidth * 0.5)) return 0.5;
    proxyBaseWidth = w;
    return 1.0;
}

// The host's record and the globals as plain values for the renderer. A host that leaves
// progressProc or abortProc null gets no reports or polls rather than a crash.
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
    const int planeCount = planes <= 0 ? 0 : planes < kMaxPlanes ? planes : kMaxPlanes;
    // The blend colours planes 0..2; under gray and RGB with transparency the last plane stays.
    int colouredPlanes = planes == 2 ? 1 : planes == 4 ? 3 : planes;
    if (colouredPlanes > kColourPlanes) colouredPlanes = kColourPlanes;
    if (colouredPlanes > planeCount) colouredPlanes = planeCount;

    // The pixels lie as requested, all planes interleaved: the column stride is the pixel's size,
    // whatever a host writes into inColumnBytes and outColumnBytes (some write 0, or leave out
    // the transparency plane).
    const ptrdiff_t pixelBytes = (ptrdiff_t)planes * bytesPerSample;
    RenderImage image;
    image.in = static_cast<const uint8_t*>(record->inData) + (ptrdiff_t)region.top * record->inRowBytes +
               (ptrdiff_t)region.left * pixelBytes;
    image.out = static_cast<uint8_t*>(record->outData) + (ptrdiff_t)region.top * record->outRowBytes +
                (ptrdiff_t)region.left * pixelBytes;
    image.inRowBytes = record->inRowBytes;
    image.outRowBytes = record->outRowBytes;
    image.pixelBytes = planes * bytesPerSample;
    image.bytesPerSample = bytesPerSample;
    image.planes = planes;
    image.planeCount = planeCount;
    image.colouredPlanes = colouredPlanes;
    image.width = width;
    image.height = height;

    // Fireworks hands its colours over in 0..255. So do some hosts of kind 0: their components
    // become the 16-bit ones of the same colour, so that they give Photoshop's bytes.
    const double k = hostKind == kHostFireworks ? 1.0 / 255.0 : 1.0 / 65535.0;
    const uint16 widen = hostKind != kHostFireworks && coloursIn8Bits(record) ? 257 : 1;
    const uint16 foreground[kColourPlanes] = {record->foreground.red, record->foreground.green,
                                              record->foreground.blue};
    const uint16 background[kColourPlanes] = {record->background.red, record->background.green,
                                              record->background.blue};
    RenderColours colours;
    for (int p = 0; p < kColourPlanes; ++p) {
        colours.foreground[p] = (uint16)(foreground[p] * widen) * k;
        colours.background[p] = (uint16)(background[p] * widen) * k;
    }

    RenderNoise noise;
    noise.row.divisor = (double)(int)(101 * d);
    noise.row.q = 1.0 / (double)parameters->scale;
    noise.row.dx = d * parameters->x;
    noise.dy = d * parameters->y;
    noise.dz = d * parameters->z;
    noise.row.octaves = parameters->octaves;
    noise.row.lacunarity = parameters->lacunarity;
    noise.row.gain = parameters->gain;
    const int setting = renderKernelSetting();
    noise.row.kernel = setting >= 0 && turbulenceKernelAvailable((TurbulenceKernel)setting) ? (TurbulenceKernel)setting
                                                                                            : activeTurbulenceKernel();

    RenderCalls calls;
    calls.progress = showProgress && record->progressProc ? reportProgress : nullptr;
    calls.cancelled = record->abortProc ? askedToCancel : nullptr;
    calls.context = record;

    RenderOutcome outcome = renderPixels(&image, &noise, &colours, &calls, renderThreadCount());
    if (outcome == kRenderCancelled) *globals->result = userCanceledErr;
    if (outcome == kRenderOutOfMemory) *globals->result = memFullErr;
}
