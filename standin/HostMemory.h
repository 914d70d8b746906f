// Releasing what the plug-in leaves with the host: its PseudoHandles and its globals block,
// both Win32 movable global memory locked for good.
#pragma once

#include "hostapi/HostApi.h"

namespace standin {

// A PseudoHandle (data pointer, then the bytes "OTOF"): frees the data block and the master.
void releasePseudoHandle(Handle handle);
// A locked block of movable global memory.
void releaseGlobalBlock(void* address);
// The size of the block of movable global memory that starts at `address`, as a host measures
// what a plug-in hands it; 0 when `address` is not the start of one.
size_t globalBlockSize(const void* address);

// Win32, 64-bit: reserves the free address space below 4 GB and fills the room the process's
// heaps have left there, so that every later block, the host's and the plug-in's alike, lies
// above 4 GB, as on 64-bit Windows (Wine keeps its heaps low otherwise). The filler stays for
// the process's life. True when a block from each heap now comes from above 4 GB; false in a
// 32-bit or native build.
bool placeBlocksAbove4GB();

// Natively, counts one allocation of the host's in the plug-in's allocation count and tells
// whether a test wants it to fail; the Win32 build's host never fails on purpose.
bool hostAllocationFails();

}  // namespace standin
