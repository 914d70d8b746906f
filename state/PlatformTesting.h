// Native build only: what the stand-in platform layer records, and its failure switches.
#pragma once

struct PlatformTestState {
    int failAllocationsAfter = -1;  // >= 0: that many more allocations succeed, then all fail
    long liveAllocations = 0;       // blocks from allocateLockedMemory not yet freed
    int warningCount = 0;           // warning boxes shown
    char lastWarning[512] = {};     // text of the last warning box
    bool quietWarnings = false;     // true: do not echo warnings to standard error
    // The native parameter dialog: false cancels it at once; true plays a user who opens it
    // (preview loaded, rendered and drawn) and confirms with OK.
    bool dialogConfirms = false;
    int dialogsShown = 0;
};

PlatformTestState* platformTestState();

// One count over the allocations of every layer that tests can make fail: the plug-in's own
// memory, the renderer's working arrays, and the stand-in host's handles and buffers.
struct AllocationFaults {
    long count = 0;          // allocations asked for so far
    long failAt = -1;        // this allocation (counting from 1) fails; -1: none
    bool failLater = false;  // and so does every one after it
    long refused = 0;        // allocations refused so far

    void reset(long at = -1, bool later = false) { *this = AllocationFaults{0, at, later, 0}; }
};
AllocationFaults* allocationFaults();
// Counts one allocation; true when it is to fail.
bool allocationFails();
