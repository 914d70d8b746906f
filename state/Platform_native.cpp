// The native build's stand-ins for the Win32 services of Platform.h.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <new>
#include <unordered_map>

#include "state/Platform.h"
#include "state/PlatformTesting.h"
#include "resources/ResourceIds.h"

namespace {
PlatformTestState testState;
AllocationFaults faults;

// The live blocks and their sizes: lockedMemorySize answers from here, never from the memory.
std::mutex blocksLock;
std::unordered_map<const void*, uint32>& liveBlocks() {
    static std::unordered_map<const void*, uint32> blocks;
    return blocks;
}
}  // namespace

PlatformTestState* platformTestState() { return &testState; }

AllocationFaults* allocationFaults() { return &faults; }

bool allocationFails() {
    ++faults.count;
    bool fails = faults.failAt > 0 &&
                 (faults.count == faults.failAt || (faults.failLater && faults.count > faults.failAt));
    if (fails) ++faults.refused;
    return fails;
}

void* allocateLockedMemory(uint32 size) {
    if (allocationFails()) return nullptr;
    if (testState.failAllocationsAfter >= 0) {
        if (testState.failAllocationsAfter == 0) return nullptr;
        --testState.failAllocationsAfter;
    }
    void* block = calloc(1, size ? size : 1);
    if (!block) return nullptr;
    try {
        std::lock_guard<std::mutex> hold(blocksLock);
        liveBlocks()[block] = size;
    } catch (const std::bad_alloc&) {
        free(block);
        return nullptr;
    }
    ++testState.liveAllocations;
    return block;
}

void freeLockedMemory(void* address) {
    if (!address) return;
    {
        std::lock_guard<std::mutex> hold(blocksLock);
        liveBlocks().erase(address);
    }
    --testState.liveAllocations;
    free(address);
}

uint32 lockedMemorySize(const void* address) {
    std::lock_guard<std::mutex> hold(blocksLock);
    auto found = liveBlocks().find(address);
    return found == liveBlocks().end() ? 0 : found->second;
}

int loadModuleString(void*, uint32 id, char* buffer, int capacity) {
    const char* text = nullptr;
    if (id == IDS_HOST_INSUFFICIENT) text = STR_HOST_INSUFFICIENT;
    if (!text || capacity <= 0) {
        if (capacity > 0) buffer[0] = 0;
        return 0;
    }
    size_t length = strlen(text);
    if (length > (size_t)(capacity - 1)) length = (size_t)(capacity - 1);
    memcpy(buffer, text, length);
    buffer[length] = 0;
    return (int)length;
}

void showWarningBox(const char* text) {
    ++testState.warningCount;
    snprintf(testState.lastWarning, sizeof testState.lastWarning, "%s", text);
    if (!testState.quietWarnings) fprintf(stderr, "WispMarbleCloud warning: %s\n", text);
}
