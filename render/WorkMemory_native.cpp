// The native build's working arrays: the C heap behind a counter and a failure switch for tests.
#include <stdlib.h>

#include "render/WorkMemory.h"
#include "render/WorkMemoryTesting.h"
#include "state/PlatformTesting.h"

namespace {
WorkMemoryTestState testState;
}

WorkMemoryTestState* workMemoryTestState() { return &testState; }

void* allocateWorkBuffer(size_t bytes) {
    if (allocationFails()) return nullptr;
    if (testState.failAllocationsAfter >= 0) {
        if (testState.failAllocationsAfter == 0) return nullptr;
        --testState.failAllocationsAfter;
    }
    void* block = malloc(bytes ? bytes : 1);
    if (block) {
        ++testState.liveAllocations;
        ++testState.allocations;
    }
    return block;
}

void freeWorkBuffer(void* block) {
    if (!block) return;
    --testState.liveAllocations;
    free(block);
}
