// The native build's working arrays: the C heap behind counters and a failure switch for tests.
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>

#include "render/WorkMemory.h"
#include "render/WorkMemoryTesting.h"
#include "state/PlatformTesting.h"

namespace {

WorkMemoryTestState testState;
// Each block starts with its size, kept as far ahead as the heap's alignment.
const size_t kHeader = 16;
// Blocks from this size on are offered huge pages, whole 2 MB pages of them.
const size_t kHugeBlock = (size_t)4 << 20;
const size_t kHugePage = (size_t)2 << 20;

}  // namespace

WorkMemoryTestState* workMemoryTestState() { return &testState; }

void* allocateWorkBuffer(size_t bytes) {
    if (allocationFails()) return nullptr;
    if (testState.failAllocationsAfter >= 0) {
        if (testState.failAllocationsAfter == 0) return nullptr;
        --testState.failAllocationsAfter;
    }
    if (bytes > (size_t)-1 - kHeader) return nullptr;
    unsigned char* block = static_cast<unsigned char*>(malloc(bytes + kHeader));
    if (!block) return nullptr;
    if (bytes >= kHugeBlock) {
        uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(uintptr_t)(kHugePage - 1);
        uintptr_t end = (reinterpret_cast<uintptr_t>(block) + kHeader + bytes) & ~(uintptr_t)(kHugePage - 1);
        if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
    *reinterpret_cast<size_t*>(block) = bytes;
    ++testState.liveAllocations;
    ++testState.allocations;
    testState.liveBytes += bytes;
    if (testState.liveBytes > testState.peakBytes) testState.peakBytes = testState.liveBytes;
    return block + kHeader;
}

void freeWorkBuffer(void* block) {
    if (!block) return;
    unsigned char* start = static_cast<unsigned char*>(block) - kHeader;
    --testState.liveAllocations;
    testState.liveBytes -= *reinterpret_cast<size_t*>(start);
    free(start);
}
