#include "plugin/BigDocumentRun.h"

#include "state/BigDocument.h"
#include "state/Parameters.h"
#include "render/Bands.h"
#include "render/Renderer.h"
#include "render/Workers.h"

namespace {

int bytesPerSample(const FilterRecord* record) {
    return (record->imageMode == plugInModeGray16 || record->imageMode == plugInModeRGB48) ? 2 : 1;
}

// Rows [top, top + rows) of the filter rectangle, across its whole width.
VRect bandOf(const VRect& f, int64 top, int64 rows) {
    int64 bottom = top + rows < f.bottom ? top + rows : f.bottom;
    return VRect{(int32)top, f.left, (int32)bottom, f.right};
}

VRect intersect(const VRect& a, const VRect& b) {
    VRect r = {a.top > b.top ? a.top : b.top, a.left > b.left ? a.left : b.left,
               a.bottom < b.bottom ? a.bottom : b.bottom, a.right < b.right ? a.right : b.right};
    return r;
}

bool contains(const VRect& outer, const VRect& inner) {
    return outer.top <= inner.top && outer.left <= inner.left && outer.bottom >= inner.bottom &&
           outer.right >= inner.right;
}

}  // namespace

void requestAllPlanes(FilterRecord* record) {
    record->inputRate = 0x10000;
    record->maskRate = 0x10000;
    record->inLoPlane = 0;
    record->outLoPlane = 0;
    record->inHiPlane = (int16)(record->planes - 1);
    record->outHiPlane = (int16)(record->planes - 1);
    record->inputPadding = 255;
    record->outputPadding = 255;
    record->maskPadding = 255;
}

uint64_t runBudget(const FilterGlobals*) { return renderBudget(preparedMaxSpace); }

int64 runBandRows(const FilterGlobals* globals) {
    const FilterRecord* record = globals->filterRecord;
    VRect f = documentFilterRect(record);
    return bandRows(rectWidth(f), rectHeight(f), record->planes, bytesPerSample(record), record->haveMask != 0,
                    renderThreadCount(), runBudget(globals));
}

void makeBandRequest(FilterGlobals* globals) {
    FilterRecord* record = globals->filterRecord;
    VRect f = documentFilterRect(record);
    requestAllPlanes(record);
    setRequestRects(record, bandOf(f, f.top, runBandRows(globals)));
}

void keepOrMakeBandRequest(FilterGlobals* globals) {
    FilterRecord* record = globals->filterRecord;
    if (!contains(requestInRect(record), documentFilterRect(record))) makeBandRequest(globals);
}

void makeEmptyBigRequest(FilterRecord* record) { setRequestRects(record, VRect{0, 0, 0, 0}); }

void continueBandedRun(FilterGlobals* globals) {
    FilterRecord* record = globals->filterRecord;
    const VRect f = documentFilterRect(record);
    const int32 total = (int32)(rectHeight(f) * (record->planes + 1));
    VRect request = requestInRect(record);
    while (rectWidth(f) > 0 && rectHeight(f) > 0) {
        if (!record->inData || !record->outData) {
            // A host whose advanceState reported success without delivering the buffers.
            *globals->result = filterBadParameters;
            break;
        }
        VRect band = intersect(request, f);
        if (rectWidth(band) <= 0 || rectHeight(band) <= 0) break;
        VRect region = {band.top - request.top, band.left - request.left, band.bottom - request.top,
                        band.right - request.left};
        RenderPlacement placement;
        placement.firstRow = (int64)band.top - f.top;
        ProgressSpan span = {(int32)(((int64)band.top - f.top) * (record->planes + 1)), total, band.bottom == f.bottom};
        renderRegionAt(globals, region, placement, true, &span);
        if (*globals->result != noErr || band.bottom >= f.bottom) break;
        request = bandOf(f, band.bottom, runBandRows(globals));
        requestAllPlanes(record);
        setRequestRects(record, request);
        *globals->result = record->advanceState();
        if (*globals->result != noErr) break;
    }
    makeEmptyBigRequest(record);
}
