// The few operating-system services the plug-in core needs, behind one thin layer:
// Win32 in the module, a portable stand-in in the native build.
#pragma once

#include "hostapi/HostApi.h"

// Movable global memory, zero-filled and locked at once (GMEM_MOVEABLE | GMEM_ZEROINIT);
// the address stays valid until freeLockedMemory. Null when memory runs out.
void* allocateLockedMemory(uint32 size);
// Unlocks and frees a block from allocateLockedMemory; null is ignored.
void freeLockedMemory(void* address);
// The size of the live block from allocateLockedMemory that starts at `address`; 0 for any
// other address (inside a block, freed, or memory of anyone else). Reads nothing at `address`.
uint32 lockedMemorySize(const void* address);

// Loads string `id` of the module's string table into `buffer` (at most capacity - 1 characters,
// NUL-terminated). Returns its length, 0 when the string is missing.
int loadModuleString(void* instance, uint32 id, char* buffer, int capacity);

// A modal warning box with no owner, the system's default title and a single OK button.
void showWarningBox(const char* text);
