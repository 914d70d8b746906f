// Documents beyond the 16-bit coordinates: the 32-bit rectangles of the host's
// BigDocumentStruct, and the record's 16-bit ones where the host offers none.
#pragma once

#include "hostapi/HostApi.h"

// The host's 32-bit rectangles, or null when it offers none (bigDocumentData null). The field
// lies within the record of every host generation; hosts older than it leave it zero.
BigDocumentStruct* bigDocument(const FilterRecord* record);
// Tells a host that offers them that the plug-in uses the 32-bit rectangles (sets
// PluginUsing32BitCoordinates) and gives them; null (and nothing written) without them.
BigDocumentStruct* useBigDocument(FilterRecord* record);

// The document's size, filter rectangle and whole size (After Effects): the 32-bit fields when
// the plug-in uses them, else the 16-bit ones widened.
VPoint documentSize(const FilterRecord* record);
VRect documentFilterRect(const FilterRecord* record);
VPoint documentWholeSize(const FilterRecord* record);
// The request's input rectangle, as the host reads it.
VRect requestInRect(const FilterRecord* record);

// Sets the request's three rectangles: the 32-bit ones when the plug-in uses them, and the
// 16-bit ones as well (all zero when a side does not fit in 16 bits).
void setRequestRects(FilterRecord* record, const VRect& rect);

inline VRect wideRect(const Rect& r) { return VRect{r.top, r.left, r.bottom, r.right}; }
inline int64 rectWidth(const VRect& r) { return (int64)r.right - r.left; }
inline int64 rectHeight(const VRect& r) { return (int64)r.bottom - r.top; }
