// The native build's stand-ins for the Win32 services of Platform.h.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "state/Platform.h"
#include "state/PlatformTesting.h"
#include "resources/ResourceIds.h"

namespace {
PlatformTestState testState;
AllocationFaults faults;
}

PlatformTestState* platformTestState() { return &testState; }

AllocationFaults* allocationFaults() { return &faults; }

bool allocationFails() {
    ++faults.count;
    bool fails = faults.failAt > 0 && (faults.count == faults.failAt || (faults.failLater && faults.count > faults.failAt));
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
    if (block) ++testState.liveAllocations;
    return block;
}

void freeLockedMemory(void* address) {
    if (!address) return;
    --testState.liveAllocations;
    free(address);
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
