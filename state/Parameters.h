// The parameter block that the host keeps between runs, and the plug-in's own handles.
#pragma once

#include "hostapi/HostApi.h"

// 20 bytes, fields back to back; the host keeps it in the record's `parameters`.
struct NoiseParameters {
    float scale;       // pixel coordinates are divided by it; default 2.5, dialog 1.00..10.00
    float lacunarity;  // frequency factor per octave; default 2.5, dialog 0.00..5.00
    float gain;        // amplitude factor per octave; default 0.5, dialog 0.00..1.00
    int16 octaves;     // octaves summed; default 5, dialog 0..10
    int16 x;           // horizontal offset in pixels; default 0, dialog -1000..1000
    int16 y;           // vertical offset in pixels; default 0, dialog -1000..1000
    int16 z;           // offset along the third noise axis; default 0, dialog -1000..1000
};
static_assert(sizeof(NoiseParameters) == 20, "NoiseParameters is 20 bytes");

// Master record of a PseudoHandle: dereferencing the handle gives `data`. The tag follows the
// pointer with no gap: 8 bytes on 32-bit, 12 on 64-bit (data 0:8, tag 8:4), the sizes by which
// hosts recognise the record.
#pragma pack(push, 4)
struct PseudoHandle {
    void* data;
    uint32 tag;  // the bytes "OTOF"
};
#pragma pack(pop)
static_assert(offsetof(PseudoHandle, tag) == sizeof(void*), "tag right after the data pointer");
static_assert(sizeof(PseudoHandle) == sizeof(void*) + 4, "master record is pointer + tag, no tail padding");

// The tag read as a little-endian number: the bytes "OTOF".
const uint32 kPseudoHandleTag = PI_FOURCC('F', 'O', 'T', 'O');

// A zero-filled data block of `size` bytes behind a new master record; null when memory runs out.
Handle newPseudoHandle(uint32 size);
// Frees the data block (when there is one) and the master record; null is ignored.
void disposePseudoHandle(Handle handle);

// Writes the defaults: scale 2.5, lacunarity 2.5, gain 0.5, octaves 5, x = y = z = 0.
void setDefaultParameters(NoiseParameters* parameters);

// True for a handle whose master record carries the PseudoHandle tag.
bool isPseudoHandle(Handle handle);

// True when `parameters` holds a host handle that the host's suite reports shorter than a
// NoiseParameters: such a block counts as none.
bool parameterBlockTooShort(const FilterRecord* record);

// The block behind the record's `parameters`, or null when there is none (or it is too short).
NoiseParameters* noiseParameters(const FilterRecord* record);
