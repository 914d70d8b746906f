// The plug-in's state between calls, found or created through the host's data slot.
#pragma once

#include "hostapi/HostApi.h"

// HostKind: the host application, from its executable's file name.
typedef int HostKind;
const HostKind kHostOther = 0;
const HostKind kHostFireworks = 1;
const HostKind kHostPhotoshop = 3;
const HostKind kHostPremiere = 8;
const HostKind kHostAfterEffects = 11;

// One block per data slot; a new block starts with every field zero.
struct FilterGlobals {
    int16* result;               // the host's result cell of the current call
    FilterRecord* filterRecord;  // the host's record of the current call
    int16 showDialog;            // non-zero: start runs the parameter dialog
    Rect previewRect;            // preview control in the dialog's client coordinates
    Rect region;                 // rectangle to render, relative to the top-left corner of inRect
    int16 zoom;                  // preview step n >= 1: every n-th pixel, labelled 100/n %
    Point previewCenter;         // image pixel at the centre of the preview
    uint8* previewImage;         // (planes + 1) x W x H bytes while the dialog is open, else null
    uint8* previewMask;          // W x H bytes while the dialog is open, else null
    int16 hasTransparency;       // 1: a transparency plane follows the colour planes
    uint8* transparency;         // 8-bit copy of the image's transparency plane, or null
};

// Module-wide, written only by the module entry.
extern void* moduleInstance;
extern HostKind hostKind;
// Module-wide: maxSpace as the host gave it at its last prepare (which then sets 0), for the
// bands of a big document. Kept out of the globals, whose size a host handle holds under Fireworks.
extern int32 preparedMaxSpace;

// The host kind for an executable's file name (exact, case-sensitive comparison).
HostKind identifyHost(const char* fileName);

// The module entry's work: keeps the instance on attach, then identifies the host from the
// executable's path (null when it could not be read: host kind 0).
void enterModule(void* instance, bool processAttach, const char* executablePath);

// The module's unload (FreeLibrary, not the process's end): frees the block of globals.
void leaveModule();

// Per-call find-or-create of the globals through the data slot; null when they can't be had.
// Under Fireworks the slot holds a handle of the host's. Under every other host the module keeps
// one block and the slot a small odd token for it, which survives a host that keeps only 32 bits
// of the slot or hands it back as a copy; a slot that holds anything but the current token (0,
// a stale or truncated value, a pointer) gets a fresh block, and the earlier one is freed.
FilterGlobals* obtainGlobals(int16* result, FilterRecord* record, intptr_t* data);
// The block a data slot's token stands for, or null (tests).
FilterGlobals* globalsOfSlot(intptr_t data);
void releaseGlobals(FilterRecord* record, intptr_t* data);

// Per-run reset; makes sure that a parameter block exists (memFullErr when it can't).
void initGlobals(FilterGlobals* globals);
