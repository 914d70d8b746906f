// Linked into every Win32 test program: an exception that nothing handles (a crash in the
// plug-in) ends the program at once with a line saying what happened where, and no error box
// waits for a click. The program tells wine-run.sh that it has started.
#include <stdio.h>
#include <windows.h>

#include "standin/win/Handshake_win.h"

namespace {

LONG WINAPI reportCrash(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    void* address = record->ExceptionAddress;
    char module[MAX_PATH] = "an unknown module";
    HMODULE owner = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(address), &owner))
        GetModuleFileNameA(owner, module, sizeof module);
    fflush(stdout);
    fprintf(stderr, "crash: exception 0x%08lX at %p in %s", (unsigned long)record->ExceptionCode, address, module);
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2)
        fprintf(stderr, " (%s %p)", record->ExceptionInformation[0] ? "writing" : "reading",
                reinterpret_cast<void*>(record->ExceptionInformation[1]));
    fprintf(stderr, "\n");
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), record->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

const bool installed = [] {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(reportCrash);
    standin::writeHandshake("ready\n");
    return true;
}();

}  // namespace
