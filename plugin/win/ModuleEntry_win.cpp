// The module entry: the image's entry point, with no C runtime start-up before it.
#include <windows.h>

#include "state/Globals.h"

extern "C" BOOL WINAPI DLLMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    // Threads come and go (the renderer's own among them) while the host thread reads the host
    // kind: only the process's attach and detach set it.
    if (reason == DLL_THREAD_ATTACH || reason == DLL_THREAD_DETACH) return TRUE;
    // A host that unloads the module between runs gets its memory back; at the process's end
    // (reserved set) nothing is freed.
    if (reason == DLL_PROCESS_DETACH && !reserved) leaveModule();
    char path[256];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // A name cut off at the buffer's end is as unreadable as none.
    bool readable = length > 0 && length < sizeof path;
    enterModule(instance, reason == DLL_PROCESS_ATTACH, readable ? path : nullptr);
    return TRUE;
}
