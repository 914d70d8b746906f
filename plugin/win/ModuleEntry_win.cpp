// The module entry: the image's entry point, with no C runtime start-up before it.
#include <windows.h>

#include "state/Globals.h"

extern "C" BOOL WINAPI DLLMain(HINSTANCE instance, DWORD reason, LPVOID) {
    char path[256];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // A name cut off at the buffer's end is as unreadable as none.
    bool readable = length > 0 && length < sizeof path;
    enterModule(instance, reason == DLL_PROCESS_ATTACH, readable ? path : nullptr);
    return TRUE;
}
