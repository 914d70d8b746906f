#include <windows.h>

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

void releasePseudoHandle(Handle handle) {
    if (!handle) return;
    void** master = reinterpret_cast<void**>(handle);
    releaseGlobalBlock(master[0]);
    releaseGlobalBlock(master);
}

bool hostAllocationFails() { return false; }

// The real module entry identified the host from this executable's name.
void simulateModuleEntry(const char*) {}

}  // namespace standin
