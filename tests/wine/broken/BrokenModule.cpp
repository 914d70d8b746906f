// Deliberately broken filter modules for the harness's own test: the real resources, whose
// PiPL names the entry point PluginMain, over code that exports no PluginMain
// (WISP_BROKEN_MISSING_ENTRY) or whose PluginMain writes to memory that is reserved but not
// committed, an access violation on every architecture (WISP_BROKEN_CRASHING_ENTRY; Wine maps
// page 0 in 32-bit processes, so a null pointer would not do).
#include <windows.h>

#include "hostapi/HostApi.h"

#if defined(WISP_BROKEN_CRASHING_ENTRY)
extern "C" __declspec(dllexport) void PI_CDECL PluginMain(int16 selector, void*, intptr_t*, int16* result) {
    int* volatile nowhere = static_cast<int*>(VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS));
    *nowhere = selector;
    *result = 0;
}
#elif defined(WISP_BROKEN_MISSING_ENTRY)
extern "C" __declspec(dllexport) void PI_CDECL NotPluginMain(int16, void*, intptr_t*, int16* result) { *result = 0; }
#endif
