#include "ui/Preview.h"

#include <stdlib.h>
#include <string.h>

#include "state/BigDocument.h"
#include "state/Parameters.h"
#include "render/Bands.h"
#include "render/Renderer.h"
#include "render/Workers.h"

namespace {

const int kMaxSpan = 32767;

// 1 from a successful loadWholeImage to freePreviewBuffers: the host's in and out buffers (and
// the transparency copy) hold the whole image. One dialog at a time.
int wholeImageLoaded;

// The part of the document the preview holds while the plug-in uses the host's 32-bit
// coordinates: the whole document when it fits in 16 bits and in the memory budget, else the
// largest part around the filter rectangle's centre that does. Its size and the filter
// rectangle within it (clipped) are what the 16-bit preview arithmetic takes for the image.
// Without the 32-bit coordinates `wide` is false and the arithmetic takes the record's imageSize
// and filterRect.
struct PreviewArea {
    bool wide;
    VRect loaded;     // in the document
    Point size;       // of `loaded`
    Rect filterRect;  // relative to loaded's corner
};

PreviewArea area;

const int32 kMaxAreaSide = 32767;

int previewWidth(const FilterGlobals* globals) { return globals->previewRect.right - globals->previewRect.left; }
int previewHeight(const FilterGlobals* globals) { return globals->previewRect.bottom - globals->previewRect.top; }

int bytesPerSample(const FilterRecord* record) {
    return (record->imageMode == plugInModeGray16 || record->imageMode == plugInModeRGB48) ? 2 : 1;
}

// The zoom step the arithmetic uses: zoom kept within 1 .. maxZoomStep.
int effectiveZoom(const FilterGlobals* globals) {
    int n = globals->zoom;
    int bound = maxZoomStep((int16)previewWidth(globals), (int16)previewHeight(globals));
    if (n > bound) n = bound;
    if (n < 1) n = 1;
    return n;
}

// Sample `index` of a row: 8-bit, or 16-bit in the host's byte order (rows may be unaligned).
uint32 sampleAt(const uint8* row, int index, int bps) {
    if (bps == 1) return row[index];
    uint16 value;
    memcpy(&value, row + (size_t)index * 2, 2);
    return value;
}

// A 16-bit sample of the host's range 0..32768 as an 8-bit value.
uint8 eightBit(uint32 sample) { return sample >= 32768 ? 255 : (uint8)(sample >> 7); }

// All buffers there and the whole image loaded: composition and painting may go ahead.
bool previewReady(const FilterGlobals* globals) {
    const FilterRecord* record = globals->filterRecord;
    if (!wholeImageLoaded || !globals->previewImage || !globals->previewMask) return false;
    if (globals->hasTransparency == 1 && !globals->transparency) return false;
    return record->inData && record->outData;
}

Point imageSizeOf(const FilterGlobals* globals) { return area.wide ? area.size : globals->filterRecord->imageSize; }

Rect filterRectOf(const FilterGlobals* globals) {
    return area.wide ? area.filterRect : globals->filterRecord->filterRect;
}

// One axis of `loaded`: `span` long (at most the document's `size`), centred on `centre`, inside.
void areaAxis(int64 size, int64 centre, int64 span, int32* first, int32* end) {
    int64 lo = centre - span / 2;
    if (lo + span > size) lo = size - span;
    if (lo < 0) lo = 0;
    *first = (int32)lo;
    *end = (int32)(lo + span);
}

// The area for the record's document, the same every time it is asked for one run.
PreviewArea wideAreaOf(const FilterGlobals* globals) {
    const FilterRecord* record = globals->filterRecord;
    PreviewArea a = {};
    a.wide = true;
    VPoint document = documentSize(record);
    VRect f = documentFilterRect(record);
    int64 rows = document.v < kMaxAreaSide ? document.v : kMaxAreaSide;
    int64 columns = document.h < kMaxAreaSide ? document.h : kMaxAreaSide;
    if (rows < 0) rows = 0;
    if (columns < 0) columns = 0;
    int planes = record->planes + (globals->hasTransparency == 1 ? 1 : 0);
    uint64_t budget = renderBudget(preparedMaxSpace);
    while (rows > 1 && columns > 1 &&
           requestBytes(columns, rows, planes, bytesPerSample(record), record->haveMask != 0, renderThreadCount()) >
               budget) {
        if (rows > columns)
            rows /= 2;
        else
            columns /= 2;
    }
    areaAxis(document.v, (int64)f.top + rectHeight(f) / 2, rows, &a.loaded.top, &a.loaded.bottom);
    areaAxis(document.h, (int64)f.left + rectWidth(f) / 2, columns, &a.loaded.left, &a.loaded.right);
    a.size = Point{(int16)rows, (int16)columns};
    auto clip = [](int64 v, int64 lo, int64 hi) { return (int16)(v < lo ? 0 : v > hi ? hi - lo : v - lo); };
    a.filterRect = Rect{clip(f.top, a.loaded.top, a.loaded.bottom), clip(f.left, a.loaded.left, a.loaded.right),
                        clip(f.bottom, a.loaded.top, a.loaded.bottom), clip(f.right, a.loaded.left, a.loaded.right)};
    return a;
}

// One axis of the viewport: [*first, *end) of an image `size` long around `centre`.
void viewportAxis(int size, int centre, int span, int16* first, int16* end) {
    int lo, hi;
    if (span > size) {
        lo = (size - span) / 2;
        hi = lo + span;
    } else {
        lo = centre - span / 2;
        hi = lo + span;
        if (lo < 0) {
            lo = 0;
            hi = span;
        }
        if (hi > size) {
            hi = size;
            lo = size - span;
        }
    }
    *first = (int16)lo;
    *end = (int16)hi;
}

int16 panAxis(int size, int centre, int span, int n, int delta) {
    if (span > size) return (int16)(size / 2);
    int half = span / 2;
    int64 moved = (int64)centre - (int64)n * delta;
    if (moved < half) moved = half;
    if (moved > size - half) moved = size - half;
    return (int16)moved;
}

// Rows (or columns) of the preview that show image pixels: count and offset of the first.
void placement(int viewportSpan, int imageSize, int previewSize, int n, int* count, int* offset) {
    if (viewportSpan > imageSize) {
        *count = imageSize / n;
        *offset = (previewSize - *count) / 2;
    } else {
        *count = previewSize;
        *offset = 0;
    }
}

// From inData of the raised request: planes colour samples, then the transparency, per pixel.
void copyTransparency(FilterGlobals* globals, int planes) {
    const FilterRecord* record = globals->filterRecord;
    int bps = bytesPerSample(record);
    int width = imageSizeOf(globals).h;
    for (int r = 0; r < imageSizeOf(globals).v; ++r) {
        const uint8* row = static_cast<const uint8*>(record->inData) + (size_t)r * record->inRowBytes;
        uint8* out = globals->transparency + (size_t)r * width;
        for (int c = 0; c < width; ++c) {
            uint32 sample = sampleAt(row, c * (planes + 1) + planes, bps);
            out[c] = bps == 2 ? eightBit(sample) : (uint8)sample;
        }
    }
}

void renderVisiblePart(FilterGlobals* globals, Rect viewport) {
    FilterRecord* record = globals->filterRecord;
    NoiseParameters* parameters = noiseParameters(record);
    if (!parameters) return;
    globals->region = intersectRects(viewport, filterRectOf(globals));
    if (area.wide) {
        // Anchored at the document's corner as below, with the offsets in double, not int16.
        RenderPlacement placement;
        placement.parameterX = (double)area.loaded.left + globals->region.left;
        placement.parameterY = (double)area.loaded.top + globals->region.top;
        renderRegionAt(globals, wideRect(globals->region), placement, true, nullptr);
        return;
    }
    int16 x = parameters->x;
    int16 y = parameters->y;
    parameters->x = (int16)(x + globals->region.left);
    parameters->y = (int16)(y + globals->region.top);
    renderRegion(globals, true);
    parameters->x = x;
    parameters->y = y;
}

}  // namespace

int16 maxZoomStep(int16 width, int16 height) {
    int size = width > height ? width : height;
    if (size <= 0) return kMaxSpan;
    int bound = kMaxSpan / size;
    return (int16)(bound < 1 ? 1 : bound);
}

bool canZoomOut(const FilterGlobals* globals) {
    return globals->zoom < maxZoomStep((int16)previewWidth(globals), (int16)previewHeight(globals));
}

bool zoomPreviewIn(FilterGlobals* globals) {
    if (globals->zoom <= 1) {
        globals->zoom = 1;
        return false;
    }
    --globals->zoom;
    return true;
}

bool zoomPreviewOut(FilterGlobals* globals) {
    if (!canZoomOut(globals)) return false;
    ++globals->zoom;
    return true;
}

int formatZoomLabel(int16 zoom, char* text, int capacity) {
    if (capacity <= 0) return 0;
    if (zoom < 1) zoom = 1;
    long percent = (long)(100 * (1.0 / zoom));
    char digits[8];
    int count = 0;
    do {
        digits[count++] = (char)('0' + percent % 10);
        percent /= 10;
    } while (percent > 0);
    int length = 0;
    while (count > 0 && length < capacity - 1) text[length++] = digits[--count];
    if (length < capacity - 1) text[length++] = '%';
    text[length] = 0;
    return length;
}

int previewChannels(const FilterGlobals* globals) {
    return globals->filterRecord->planes + (globals->hasTransparency == 1 ? 1 : 0);
}

void allocatePreviewBuffers(FilterGlobals* globals) {
    const FilterRecord* record = globals->filterRecord;
    int width = previewWidth(globals);
    int height = previewHeight(globals);
    if (width <= 0 || height <= 0) return;
    size_t pixels = (size_t)width * (size_t)height;
    int planes = record->planes > 0 ? record->planes : 0;
    bool failed = false;
    area = bigDocument(record) && bigDocument(record)->PluginUsing32BitCoordinates ? wideAreaOf(globals)
                                                                                   : PreviewArea();
    if (!globals->previewImage) {
        globals->previewImage = static_cast<uint8*>(malloc((size_t)(planes + 1) * pixels));
        if (!globals->previewImage) failed = true;
    }
    if (!globals->previewMask) {
        globals->previewMask = static_cast<uint8*>(malloc(pixels));
        if (!globals->previewMask) failed = true;
    }
    if (globals->hasTransparency == 1 && !globals->transparency) {
        Point size = imageSizeOf(globals);
        size_t bytes = (size_t)(size.h > 0 ? size.h : 0) * (size_t)(size.v > 0 ? size.v : 0);
        globals->transparency = static_cast<uint8*>(malloc(bytes ? bytes : 1));
        if (!globals->transparency) failed = true;
    }
    if (failed) *globals->result = memFullErr;
}

void freePreviewBuffers(FilterGlobals* globals) {
    free(globals->previewImage);
    free(globals->previewMask);
    free(globals->transparency);
    globals->previewImage = nullptr;
    globals->previewMask = nullptr;
    globals->transparency = nullptr;
    wholeImageLoaded = 0;
    area = PreviewArea();
}

bool resizePreview(FilterGlobals* globals, Rect rect) {
    free(globals->previewImage);
    free(globals->previewMask);
    globals->previewImage = nullptr;
    globals->previewMask = nullptr;
    globals->previewRect = rect;
    int16 bound = maxZoomStep((int16)previewWidth(globals), (int16)previewHeight(globals));
    if (globals->zoom > bound) globals->zoom = bound;
    allocatePreviewBuffers(globals);
    bool sized = previewWidth(globals) > 0 && previewHeight(globals) > 0;
    return !sized || (globals->previewImage && globals->previewMask);
}

int16 loadWholeImage(FilterGlobals* globals) {
    FilterRecord* record = globals->filterRecord;
    wholeImageLoaded = 0;
    area = bigDocument(record) && bigDocument(record)->PluginUsing32BitCoordinates ? wideAreaOf(globals)
                                                                                   : PreviewArea();
    if (area.wide) {
        setRequestRects(record, area.loaded);
    } else {
        Rect whole = {0, 0, record->imageSize.v, record->imageSize.h};
        record->inRect = whole;
        record->outRect = whole;
        record->maskRect = whole;
    }
    const Rect f = filterRectOf(globals);
    globals->previewCenter.v = (int16)(f.top + (f.bottom - f.top) / 2);
    globals->previewCenter.h = (int16)(f.left + (f.right - f.left) / 2);
    globals->zoom = 1;
    record->inputRate = 0x10000;
    record->maskRate = 0x10000;
    int16 planes = record->planes;
    record->inLoPlane = 0;
    record->outLoPlane = 0;
    record->inHiPlane = (int16)(planes - 1);
    record->outHiPlane = (int16)(planes - 1);
    record->inputPadding = 255;
    record->outputPadding = 255;
    record->maskPadding = 255;

    OSErr err;
    if (!record->advanceState) {
        err = errPlugInHostInsufficient;
        *globals->result = err;
        return err;
    }
    bool transparencyCopied = false;
    if (globals->hasTransparency == 1) {
        // The transparency plane follows the colour planes: one request for planes + 1 of them.
        record->planes = (int16)(planes + 1);
        record->inHiPlane = planes;
        err = record->advanceState();
        if (err == noErr && record->inData && globals->transparency) {
            copyTransparency(globals, planes);
            transparencyCopied = true;
        }
        record->planes = planes;
        record->inHiPlane = (int16)(planes - 1);
        if (err != noErr) {
            *globals->result = err;
            return err;
        }
    }
    err = record->advanceState();
    bool buffersMissing = previewWidth(globals) > 0 && previewHeight(globals) > 0 &&
                          (!globals->previewImage || !globals->previewMask ||
                           (globals->hasTransparency == 1 && !globals->transparency));
    if (err == noErr && buffersMissing) err = memFullErr;
    *globals->result = err;
    if (err == noErr && (globals->hasTransparency != 1 || transparencyCopied)) wholeImageLoaded = 1;
    return err;
}

Rect previewViewport(const FilterGlobals* globals) {
    int n = effectiveZoom(globals);
    Rect view;
    Point size = imageSizeOf(globals);
    viewportAxis(size.v, globals->previewCenter.v, previewHeight(globals) * n, &view.top, &view.bottom);
    viewportAxis(size.h, globals->previewCenter.h, previewWidth(globals) * n, &view.left, &view.right);
    return view;
}

void panPreview(FilterGlobals* globals, int dx, int dy) {
    int n = effectiveZoom(globals);
    Point size = imageSizeOf(globals);
    globals->previewCenter.v = panAxis(size.v, globals->previewCenter.v, previewHeight(globals) * n, n, dy);
    globals->previewCenter.h = panAxis(size.h, globals->previewCenter.h, previewWidth(globals) * n, n, dx);
}

Rect intersectRects(Rect a, Rect b) {
    Rect* both[2] = {&a, &b};
    for (Rect* r : both) {
        if (r->left > r->right) {
            int16 t = r->left;
            r->left = r->right;
            r->right = t;
        }
        if (r->top > r->bottom) {
            int16 t = r->top;
            r->top = r->bottom;
            r->bottom = t;
        }
    }
    Rect out;
    out.left = a.left > b.left ? a.left : b.left;
    out.right = a.right < b.right ? a.right : b.right;
    if (out.left >= out.right) out.left = out.right = 0;
    out.top = a.top > b.top ? a.top : b.top;
    out.bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
    if (out.top >= out.bottom) out.top = out.bottom = 0;
    return out;
}

void composePreview(FilterGlobals* globals, bool render) {
    if (!previewReady(globals)) return;
    const FilterRecord* record = globals->filterRecord;
    int width = previewWidth(globals);
    int height = previewHeight(globals);
    int n = effectiveZoom(globals);
    Rect view = previewViewport(globals);
    if (render) renderVisiblePart(globals, view);

    int planes = record->planes;
    int channels = previewChannels(globals);
    int bps = bytesPerSample(record);
    int rows, rowOffset, columns, columnOffset;
    const Point size = imageSizeOf(globals);
    placement(view.bottom - view.top, size.v, height, n, &rows, &rowOffset);
    placement(view.right - view.left, size.h, width, n, &columns, &columnOffset);
    memset(globals->previewImage, 0, (size_t)channels * width * height);
    memset(globals->previewMask, 0, (size_t)width * height);
    if (rows <= 0 || columns <= 0) return;

    const uint8* in = static_cast<const uint8*>(record->inData);
    const uint8* source = static_cast<const uint8*>(render ? record->outData : record->inData);
    int32 sourceRowBytes = render ? record->outRowBytes : record->inRowBytes;
    bool masked = record->haveMask && record->maskData;
    const uint8* mask = static_cast<const uint8*>(record->maskData);
    const double k = 1.0 / 255.0;
    int top = view.top > 0 ? view.top : 0;
    int left = view.left > 0 ? view.left : 0;

    for (int i = 0; i < rows; ++i) {
        int r = top + i * n;
        if (r >= size.v) break;
        const uint8* inRow = in + (size_t)r * record->inRowBytes;
        const uint8* sourceRow = source + (size_t)r * sourceRowBytes;
        uint8* out = globals->previewImage + ((size_t)(rowOffset + i) * width + columnOffset) * channels;
        uint8* maskOut = globals->previewMask + (size_t)(rowOffset + i) * width + columnOffset;
        for (int j = 0; j < columns; ++j) {
            int c = left + j * n;
            if (c >= size.h) break;
            uint32 m = masked ? mask[(size_t)r * record->maskRowBytes + c] : 0;
            double a = m * k;
            uint8* pixel = out + (size_t)j * channels;
            for (int p = 0; p < planes; ++p) {
                uint32 s = sampleAt(sourceRow, c * planes + p, bps);
                if (!masked) {
                    pixel[p] = bps == 2 ? eightBit(s) : (uint8)s;
                    continue;
                }
                uint32 v = sampleAt(inRow, c * planes + p, bps);
                if (bps == 1) {
                    pixel[p] = (uint8)(int)(v * (1.0 - a) + s * a);
                } else {
                    // Shifted, not capped: 32768 blends as 256; only the result is capped.
                    int blended = (int)((v >> 7) * (1.0 - a) + (s >> 7) * a + 0.5);
                    pixel[p] = (uint8)(blended > 255 ? 255 : blended);
                }
            }
            maskOut[j] = masked ? (uint8)m : 1;
            if (globals->hasTransparency == 1) pixel[planes] = globals->transparency[(size_t)r * size.h + c];
        }
    }
}

bool fillPreviewPixelMap(const FilterGlobals* globals, PSPixelMap* map, PSPixelMask* mask) {
    memset(map, 0, sizeof *map);
    memset(mask, 0, sizeof *mask);
    if (!previewReady(globals)) return false;
    const FilterRecord* record = globals->filterRecord;
    int width = previewWidth(globals);
    int channels = previewChannels(globals);
    map->version = 1;
    map->bounds.top = 0;
    map->bounds.left = 0;
    map->bounds.bottom = previewHeight(globals);
    map->bounds.right = width;
    map->imageMode = record->imageMode;
    if (record->imageMode == plugInModeGray16) map->imageMode = plugInModeGrayScale;
    if (record->imageMode == plugInModeRGB48) map->imageMode = plugInModeRGBColor;
    map->rowBytes = channels * width;
    map->colBytes = channels;
    map->planeBytes = 1;
    map->baseAddr = globals->previewImage;
    map->mat = nullptr;
    map->maskPhaseRow = 0;
    map->maskPhaseCol = 0;
    if (record->isFloating) {
        mask->maskData = globals->previewMask;
        mask->rowBytes = width;
        mask->colBytes = 1;
    } else if (record->inLayerPlanes && record->inTransparencyMask) {
        mask->maskData = globals->previewImage + channels - 1;
        mask->rowBytes = channels * width;
        mask->colBytes = channels;
    } else {
        return true;
    }
    mask->next = nullptr;
    mask->maskDescription = kSimplePSMask;
    map->masks = mask;
    return true;
}
