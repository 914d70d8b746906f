// The native build shares the plug-in's stand-in for Win32 global memory.
#include <stdlib.h>
#include <sys/mman.h>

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

namespace {

// Blocks from this size on are mapped by themselves, on huge pages where the kernel has them.
const size_t kMappedDocumentBytes = (size_t)4 << 20;
const size_t kHugePage = (size_t)2 << 20;

size_t mappedSize(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

void* allocateDocumentBytes(size_t bytes) {
    if (bytes < kMappedDocumentBytes) return calloc(bytes ? bytes : 1, 1);
    if (bytes > (size_t)-1 - 2 * kHugePage) return nullptr;
    // Aligned to a huge page, so that every 2 MB of the block can be one.
    size_t size = mappedSize(bytes), reserved = size + kHugePage;
    void* area = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return nullptr;
    uintptr_t start = reinterpret_cast<uintptr_t>(area), aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) munmap(area, aligned - start);
    if (aligned + size < start + reserved)
        munmap(reinterpret_cast<void*>(aligned + size), start + reserved - aligned - size);
    void* block = reinterpret_cast<void*>(aligned);
    madvise(block, size, MADV_HUGEPAGE);
    return block;
}

void freeDocumentBytes(void* block, size_t bytes) {
    if (!block) return;
    if (bytes < kMappedDocumentBytes)
        free(block);
    else
        munmap(block, mappedSize(bytes));
}

void simulateModuleEntry(const char* executablePath) { enterModule(nullptr, true, executablePath); }

void simulateModuleExit() { leaveModule(); }

}  // namespace standin
