// Releasing what the plug-in leaves with the host: its PseudoHandles and its globals block,
// both Win32 movable global memory locked for good.
#pragma once

#include "hostapi/HostApi.h"

namespace standin {

// A PseudoHandle (data pointer, then the bytes "OTOF"): frees the data block and the master.
void releasePseudoHandle(Handle handle);
// A locked block of movable global memory.
void releaseGlobalBlock(void* address);

// Natively, counts one allocation of the host's in the plug-in's allocation count and tells
// whether a test wants it to fail; the Win32 build's host never fails on purpose.
bool hostAllocationFails();

}  // namespace standin
