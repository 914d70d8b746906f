// Native build only: the renderer's allocation count and failure switch.
#pragma once

struct WorkMemoryTestState {
    int failAllocationsAfter = -1;  // >= 0: that many more allocations succeed, then all fail
    long liveAllocations = 0;       // blocks from allocateWorkBuffer not yet freed
    long allocations = 0;           // blocks handed out in all
};

WorkMemoryTestState* workMemoryTestState();
