#include "state/BigDocument.h"

namespace {

bool using32(const FilterRecord* record) {
    const BigDocumentStruct* big = bigDocument(record);
    return big && big->PluginUsing32BitCoordinates;
}

bool fits16(int32 value) { return value >= -32768 && value <= 32767; }

// The rectangle in 16 bits, or the empty one when a side does not fit: a host that read those
// would end the run rather than fill another place.
Rect narrowRect(const VRect& r) {
    if (!fits16(r.top) || !fits16(r.left) || !fits16(r.bottom) || !fits16(r.right)) return Rect{0, 0, 0, 0};
    return Rect{(int16)r.top, (int16)r.left, (int16)r.bottom, (int16)r.right};
}

}  // namespace

BigDocumentStruct* bigDocument(const FilterRecord* record) { return record ? record->bigDocumentData : nullptr; }

BigDocumentStruct* useBigDocument(FilterRecord* record) {
    BigDocumentStruct* big = bigDocument(record);
    if (big) big->PluginUsing32BitCoordinates = 1;
    return big;
}

VPoint documentSize(const FilterRecord* record) {
    if (using32(record)) return record->bigDocumentData->imageSize32;
    return VPoint{record->imageSize.v, record->imageSize.h};
}

VRect documentFilterRect(const FilterRecord* record) {
    if (using32(record)) return record->bigDocumentData->filterRect32;
    return wideRect(record->filterRect);
}

VPoint documentWholeSize(const FilterRecord* record) {
    if (using32(record)) return record->bigDocumentData->wholeSize32;
    return VPoint{record->wholeSize.v, record->wholeSize.h};
}

VRect requestInRect(const FilterRecord* record) {
    if (using32(record)) return record->bigDocumentData->inRect32;
    return wideRect(record->inRect);
}

void setRequestRects(FilterRecord* record, const VRect& rect) {
    if (using32(record)) {
        BigDocumentStruct* big = record->bigDocumentData;
        big->inRect32 = rect;
        big->outRect32 = rect;
        big->maskRect32 = rect;
    }
    Rect narrow = narrowRect(rect);
    record->inRect = narrow;
    record->outRect = narrow;
    record->maskRect = narrow;
}
