#include <io.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <windows.h>

#include "cli/CliPlatform.h"
#include "state/Parameters.h"
#include "standin/HostProfiles.h"

namespace cli {

namespace {

volatile LONG interrupted = 0;

// Runs on a thread of its own that the system starts for the console event.
BOOL WINAPI onConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    InterlockedExchange(&interrupted, 1);
    return TRUE;
}

void* lockedBlock(uint32 size) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size ? size : 1);
    if (!handle) return nullptr;
    void* address = GlobalLock(handle);
    if (!address) GlobalFree(handle);
    return address;
}

void freeLockedBlock(void* address) {
    HGLOBAL handle = GlobalHandle(address);
    if (!handle) return;
    GlobalUnlock(handle);
    GlobalFree(handle);
}

}  // namespace

bool loadsPluginFile() { return true; }

// The module entry's rule: the name behind the last backslash, compared exactly.
int fixedHostKind() {
    char path[256];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return 0;
    const char* name = strrchr(path, '\\');
    name = name ? name + 1 : path;
    int count = 0;
    const standin::HostProfile* profiles = standin::hostProfiles(&count);
    for (int i = 0; i < count; ++i)
        if (profiles[i].hostKind != 0 && strcmp(name, profiles[i].executableName) == 0) return profiles[i].hostKind;
    return 0;
}

void installInterruptHandler() { SetConsoleCtrlHandler(onConsoleControl, TRUE); }

bool interruptRequested() { return InterlockedCompareExchange(&interrupted, 0, 0) != 0; }

void simulateInterrupt() { onConsoleControl(CTRL_C_EVENT); }

bool stderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

long processId() { return (long)GetCurrentProcessId(); }

void setEnvironment(const char* name, const std::string& value) { SetEnvironmentVariableA(name, value.c_str()); }

bool fileSize(const std::string& path, uint64_t* size) {
    struct _stati64 info;
    if (_stati64(path.c_str(), &info) != 0 || !(info.st_mode & _S_IFREG)) return false;
    *size = (uint64_t)info.st_size;
    return true;
}

bool replaceFile(const std::string& from, const std::string& to, std::string* error) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    *error = "cannot write " + to + " (error " + std::to_string(GetLastError()) + ")";
    return false;
}

// Movable global memory, locked at once, as the plug-in's own PseudoHandles; the host releases
// it with GlobalHandle, GlobalUnlock and GlobalFree.
Handle newParameterBlock(const void* parameters, uint32 size) {
    PseudoHandle* master = static_cast<PseudoHandle*>(lockedBlock(sizeof(PseudoHandle)));
    if (!master) return nullptr;
    master->data = lockedBlock(size);
    if (!master->data) {
        freeLockedBlock(master);
        return nullptr;
    }
    master->tag = kPseudoHandleTag;
    memcpy(master->data, parameters, size);
    return reinterpret_cast<Handle>(master);
}

}  // namespace cli
