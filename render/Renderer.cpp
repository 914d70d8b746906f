#include "render/Renderer.h"

#include <math.h>
#include <stdint.h>

#include "state/BigDocument.h"
#include "state/Parameters.h"
#include "render/RegionRender.h"
#include "render/Workers.h"

namespace {

const int kMaxPlanes = 8;
const int kColourPlanes = 3;

// The last full-resolution width seen under After Effects.
int32 proxyBaseWidth;

// What the callbacks reach: the record, and the share of a larger progress when there is one.
struct CallContext {
    FilterRecord* record;
    const ProgressSpan* span;
};

void reportProgress(void* context, int32_t done, int32_t total) {
    const CallContext* c = static_cast<const CallContext*>(context);
    const ProgressSpan* span = c->span;
    if (!span) {
        c->record->progressProc(done, total);
    } else if (done <= total) {
        c->record->progressProc(span->before + done, span->total);
    } else if (span->last) {
        c->record->progressProc(span->total + 1, span->total);
    } else {
        c->record->progressProc(span->before + total, span->total);
    }
}

bool askedToCancel(void* context) { return static_cast<const CallContext*>(context)->record->abortProc() != 0; }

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
    int32 w = documentWholeSize(globals->filterRecord).h;
    if (w == proxyBaseWidth) return 1.0;
    if ((double)w == ceil(proxyBaseWidth * 0.25)) return 0.25;
    if ((double)w == ceil(proxyBaseWidth * 0.5)) return 0.5;
    proxyBaseWidth = w;
    return 1.0;
}

void renderRegion(FilterGlobals* globals, bool showProgress) {
    renderRegionAt(globals, wideRect(globals->region), RenderPlacement(), showProgress, nullptr);
}

// The host's record and the globals as plain values for the renderer. A host that leaves
// progressProc or abortProc null gets no reports or polls rather than a crash.
void renderRegionAt(FilterGlobals* globals, const VRect& region, const RenderPlacement& placement, bool showProgress,
                    const ProgressSpan* span) {
    FilterRecord* record = globals->filterRecord;
    const int64 wide = rectWidth(region), high = rectHeight(region);
    if (wide > 2147483647 || high > 2147483647) {
        *globals->result = memFullErr;
        return;
    }
    const int width = (int)wide;
    const int height = (int)high;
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
    noise.row.dx = d * (parameters->x + placement.parameterX);
    noise.dy = d * (parameters->y + placement.parameterY) + (double)placement.firstRow;
    noise.dz = d * parameters->z;
    noise.row.octaves = parameters->octaves;
    noise.row.lacunarity = parameters->lacunarity;
    noise.row.gain = parameters->gain;
    const int setting = renderKernelSetting();
    noise.row.kernel = setting >= 0 && turbulenceKernelAvailable((TurbulenceKernel)setting) ? (TurbulenceKernel)setting
                                                                                            : activeTurbulenceKernel();

    CallContext context = {record, span};
    RenderCalls calls;
    calls.progress = showProgress && record->progressProc ? reportProgress : nullptr;
    calls.cancelled = record->abortProc ? askedToCancel : nullptr;
    calls.context = &context;

    RenderOutcome outcome = renderPixels(&image, &noise, &colours, &calls, renderThreadCount());
    if (outcome == kRenderCancelled) *globals->result = userCanceledErr;
    if (outcome == kRenderOutOfMemory) *globals->result = memFullErr;
}
