// The native build shares the plug-in's stand-in for Win32 global memory.
#include "state/Globals.h"
#include "state/Platform.h"
#include "state/PlatformTesting.h"
#include "standin/Host.h"
#include "standin/HostMemory.h"

namespace standin {

void releasePseudoHandle(Handle handle) {
    if (!handle) return;
    void** master = reinterpret_cast<void**>(handle);
    if (master[0]) freeLockedMemory(master[0]);
    freeLockedMemory(master);
}

void releaseGlobalBlock(void* address) { freeLockedMemory(address); }

size_t globalBlockSize(const void* address) { return lockedMemorySize(address); }

bool hostAllocationFails() { return allocationFails(); }

bool placeBlocksAbove4GB() { return false; }

void simulateModuleEntry(const char* executablePath) { enterModule(nullptr, true, executablePath); }

void simulateModuleExit() { leaveModule(); }

}  // namespace standin
