// Native build only: the renderer's allocation count and failure switch.
#pragma once

#include <stddef.h>

struct WorkMemoryTestState {
    int failAllocationsAfter = -1;  // >= 0: that many more allocations succeed, then all fail
    long liveAllocations = 0;       // blocks from allocateWorkBuffer not yet freed
    long allocations = 0;           // blocks handed out in all
    size_t liveBytes = 0;           // bytes of the blocks not yet freed
    size_t peakBytes = 0;           // the most liveBytes has been (tests may reset it)
};

WorkMemoryTestState* workMemoryTestState();
