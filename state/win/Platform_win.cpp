// Win32 services of Platform.h.
#include <windows.h>

#include "state/Platform.h"

void* allocateLockedMemory(uint32 size) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!handle) return nullptr;
    void* address = GlobalLock(handle);
    if (!address) GlobalFree(handle);
    return address;
}

void freeLockedMemory(void* address) {
    if (!address) return;
    HGLOBAL handle = GlobalHandle(address);
    if (!handle) return;
    GlobalUnlock(handle);
    GlobalFree(handle);
}

uint32 lockedMemorySize(const void* address) {
    if (!address) return 0;
    HGLOBAL handle = GlobalHandle(address);
    // A movable block has a handle apart from its address; a fixed block's handle is its address.
    if (!handle || handle == address) return 0;
    return (uint32)GlobalSize(handle);
}

int loadModuleString(void* instance, uint32 id, char* buffer, int capacity) {
    int length = LoadStringA(static_cast<HINSTANCE>(instance), id, buffer, capacity);
    if (length <= 0 && capacity > 0) buffer[0] = 0;
    return length > 0 ? length : 0;
}

void showWarningBox(const char* text) { MessageBoxA(nullptr, text, nullptr, MB_ICONWARNING | MB_OK); }
