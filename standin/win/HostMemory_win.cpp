#include <stdint.h>
#include <stdlib.h>
#include <windows.h>

#include <vector>

#include "standin/Host.h"
#include "standin/HostMemory.h"

namespace standin {

void releaseGlobalBlock(void* address) {
    if (!address) return;
    HGLOBAL handle = GlobalHandle(address);
    if (!handle) return;
    GlobalUnlock(handle);
    GlobalFree(handle);
}

size_t globalBlockSize(const void* address) {
    HGLOBAL handle = address ? GlobalHandle(address) : nullptr;
    return handle ? GlobalSize(handle) : 0;
}

void releasePseudoHandle(Handle handle) {
    if (!handle) return;
    void** master = reinterpret_cast<void**>(handle);
    releaseGlobalBlock(master[0]);
    releaseGlobalBlock(master);
}

bool hostAllocationFails() { return false; }

void* allocateDocumentBytes(size_t bytes) { return calloc(bytes ? bytes : 1, 1); }

void freeDocumentBytes(void* block, size_t) { free(block); }

bool placeBlocksAbove4GB() {
#if defined(_WIN64)
    const uintptr_t limit = (uintptr_t)1 << 32, granularity = 0x10000;
    MEMORY_BASIC_INFORMATION info;
    for (uintptr_t at = granularity; at < limit;) {
        if (!VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof info)) break;
        uintptr_t base = reinterpret_cast<uintptr_t>(info.BaseAddress), end = base + info.RegionSize;
        if (info.State == MEM_FREE) {
            uintptr_t from = (base + granularity - 1) & ~(granularity - 1), to = end < limit ? end : limit;
            if (to > from) VirtualAlloc(reinterpret_cast<void*>(from), to - from, MEM_RESERVE, PAGE_NOACCESS);
        }
        at = end > at ? end : at + granularity;
    }
    // The room left in the heaps' low segments, taken in ever smaller blocks until one comes
    // from above.
    static std::vector<void*> filler;
    auto fill = [](void* (*take)(size_t), void (*give)(void*)) {
        for (size_t size = 1 << 16; size >= 16; size /= 4)
            for (;;) {
                void* block = take(size);
                if (!block) return false;
                if (reinterpret_cast<uintptr_t>(block) >= ((uintptr_t)1 << 32)) {
                    give(block);
                    break;
                }
                filler.push_back(block);
            }
        return true;
    };
    bool process = fill([](size_t n) { return HeapAlloc(GetProcessHeap(), 0, n); },
                        [](void* p) { HeapFree(GetProcessHeap(), 0, p); });
    bool runtime = fill([](size_t n) { return malloc(n); }, [](void* p) { free(p); });
    HGLOBAL probe = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
    void* locked = probe ? GlobalLock(probe) : nullptr;
    bool high = locked && reinterpret_cast<uintptr_t>(locked) >= ((uintptr_t)1 << 32);
    if (probe) {
        GlobalUnlock(probe);
        GlobalFree(probe);
    }
    return process && runtime && high;
#else
    return false;
#endif
}

// The real module entry identified the host from this executable's name.
void simulateModuleEntry(const char*) {}
void simulateModuleExit() {}

}  // namespace standin
