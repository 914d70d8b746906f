// Native build only: what the stand-in platform layer records, and its failure switches.
#pragma once

struct PlatformTestState {
    int failAllocationsAfter = -1;  // >= 0: that many more allocations succeed, then all fail
    long liveAllocations = 0;       // blocks from allocateLockedMemory not yet freed
    int warningCount = 0;           // warning boxes shown
    char lastWarning[512] = {};     // text of the last warning box
    bool quietWarnings = false;     // true: do not echo warnings to standard error
};

PlatformTestState* platformTestState();
