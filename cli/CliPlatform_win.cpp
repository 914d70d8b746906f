#include <fcntl.h>
#include <stdint.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <windows.h>

#include "cli/CliPlatform.h"
#include "state/Parameters.h"
#include "standin/HostProfiles.h"
#include "standin/win/Handshake_win.h"

namespace cli {

namespace {

volatile LONG firstStatus = 0;  // 128 + signal number
volatile LONG interrupts = 0;
volatile LONG ignoring = 0;
volatile LONG ending = 0;     // the program removes its files and ends by itself
volatile LONG simulated = 0;  // the event came from --test-signal
HANDLE simulatedThread = nullptr;
// Read by the handler's thread; changed only under the lock, a spin lock that needs no set-up:
// the handler is in place before the C runtime starts.
volatile LONG temporaryLock = 0;
char temporaryFiles[2][MAX_PATH + 1];
bool holding = false;  // the outputs are being committed
// A Ctrl-C that nothing answers within this time (the document being read or set up, no poll
// yet) ends the program, as a second one would.
const int kAnswerMilliseconds = 200;

void lockTemporaryFiles() {
    while (InterlockedCompareExchange(&temporaryLock, 1, 0) != 0) Sleep(0);
}

void unlockTemporaryFiles() { InterlockedExchange(&temporaryLock, 0); }

bool flagSet(volatile LONG* flag) { return InterlockedCompareExchange(flag, 0, 0) != 0; }

// Removes the temporary files, says why, and ends the process with `status`; not while the
// outputs are being committed (it waits) or once they are, nor, when `unlessBusy`, while a file
// is open or the program ends by itself.
void endNow(LONG status, bool unlessBusy) {
    for (;;) {
        lockTemporaryFiles();
        if (flagSet(&ignoring)) {
            unlockTemporaryFiles();
            return;
        }
        if (!holding) break;
        unlockTemporaryFiles();
        Sleep(1);
    }
    if (unlessBusy && (temporaryFiles[0][0] || temporaryFiles[1][0] || flagSet(&ending))) {
        unlockTemporaryFiles();
        return;
    }
    for (char* path : temporaryFiles)
        if (path[0]) DeleteFileA(path);
    const char* text = status == 130 ? "\r\nwispmarble: cancelled; nothing written\r\n"
                                     : "wispmarble: the console closed; nothing written\r\n";
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, (DWORD)strlen(text), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), (UINT)status);
}

// Runs on a thread of its own that the system starts for the console event. Ctrl-C and
// Ctrl-Break are SIGINT, closing the console SIGHUP. The first Ctrl-C asks the run to stop; when
// nothing has answered it in a moment and no file is open to be removed, it ends the program.
// Otherwise the program is given a moment to stop at its next poll or written block and remove
// its files itself (an open file can't be deleted), and is then ended. A closing console ends
// the process anyway after a few seconds.
BOOL WINAPI onConsoleControl(DWORD event) {
    LONG status;
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        status = 130;
    else if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        status = 129;
    else
        return FALSE;
    if (flagSet(&ignoring)) return TRUE;
    InterlockedCompareExchange(&firstStatus, status, 0);
    if (status == 130 && InterlockedIncrement(&interrupts) == 1) {
        for (int waited = 0; waited < kAnswerMilliseconds; waited += 10) {
            if (flagSet(&ignoring) || flagSet(&ending)) return TRUE;
            Sleep(10);
        }
        // A writer that has its file open stops at its next block.
        endNow(InterlockedCompareExchange(&firstStatus, 0, 0), true);
        return TRUE;
    }
    for (int waited = 0; waited < 300; ++waited) {
        if (flagSet(&ignoring)) return TRUE;  // committed
        // The system would end the process; in a simulation nobody does, and the program does.
        if (flagSet(&simulated) && flagSet(&ending)) return TRUE;
        Sleep(10);
    }
    endNow(status, false);
    return TRUE;
}

DWORD WINAPI deliverEvent(void* event) {
    InterlockedExchange(&simulated, 1);
    return onConsoleControl((DWORD)(uintptr_t)event);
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

std::string fullPath(const std::string& path) {
    char full[MAX_PATH * 2];
    DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    std::string result = (n == 0 || n >= sizeof full) ? path : std::string(full, n);
    for (char& c : result) {
        if (c == '/') c = '\\';
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    }
    return result;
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

// In place from the program's entry on (wispEntry).
void installSignalHandlers() {}

bool interruptRequested() { return InterlockedCompareExchange(&firstStatus, 0, 0) != 0; }

int interruptStatus() { return (int)InterlockedCompareExchange(&firstStatus, 0, 0); }

// As the system delivers it: on a thread of its own; returns once the program has seen it.
void simulateEvent(DWORD event) {
    simulatedThread = CreateThread(nullptr, 0, deliverEvent, (void*)(uintptr_t)event, 0, nullptr);
    if (!simulatedThread) return;
    while (!interruptRequested()) Sleep(1);
}

bool simulatedSignalKnown(const std::string& name) { return name == "INT" || name == "HUP"; }

void simulateSignal(const std::string& name) { simulateEvent(name == "INT" ? CTRL_C_EVENT : CTRL_CLOSE_EVENT); }

// The files are still open here; the run's own clean-up on the way out removes them. A simulated
// event's thread ends first: a process that ended with it still running crashed now and then
// under the emulated ARM64 Wine.
int endForSignal() {
    InterlockedExchange(&ending, 1);
    if (simulatedThread) {
        WaitForSingleObject(simulatedThread, 5000);
        CloseHandle(simulatedThread);
        simulatedThread = nullptr;
    }
    return interruptStatus();
}

void setTemporaryFile(int slot, const std::string& path) {
    lockTemporaryFiles();
    size_t n = path.size() <= MAX_PATH ? path.size() : 0;
    memcpy(temporaryFiles[slot], path.data(), n);
    temporaryFiles[slot][n] = 0;
    unlockTemporaryFiles();
}

// The commit is a pair of renames, which the handler waits for.
void holdSignals(bool hold) {
    lockTemporaryFiles();
    holding = hold;
    unlockTemporaryFiles();
}

void ignoreSignals() {
    lockTemporaryFiles();
    InterlockedExchange(&ignoring, 1);
    holding = false;
    unlockTemporaryFiles();
    standin::writeHandshake("committed\n");
}

bool stderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

bool stdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

void useBinaryStdio() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

bool guardStandardStreams() {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    return output != nullptr && output != INVALID_HANDLE_VALUE && _fileno(stdout) >= 0;
}

namespace {

struct FileIdentity {
    DWORD volume, indexHigh, indexLow;
};

bool identifyHandle(HANDLE handle, FileIdentity* id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    *id = FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

// 1: identified, 0: nothing under the name, -1: something that can't be opened.
int identify(const std::string& path, int stream, FileIdentity* id) {
    if (path == "-") {
        HANDLE handle = GetStdHandle(stream == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return 0;
        return identifyHandle(handle, id) ? 1 : 0;
    }
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
    // Folders open only with backup semantics.
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    bool known = identifyHandle(handle, id);
    CloseHandle(handle);
    return known ? 1 : -1;
}

bool sameIdentity(const FileIdentity& a, const FileIdentity& b) {
    return a.volume == b.volume && a.indexHigh == b.indexHigh && a.indexLow == b.indexLow;
}

}  // namespace

bool sameFile(const std::string& a, int aStream, const std::string& b, int bStream) {
    if (a == "-" && b == "-" && aStream == bStream) return true;
    FileIdentity ia, ib;
    int hasA = identify(a, aStream, &ia), hasB = identify(b, bStream, &ib);
    if (hasA == 1 && hasB == 1) return sameIdentity(ia, ib);
    if (a == "-" || b == "-") return false;
    // One that can't be opened is compared by its full name.
    if (hasA < 0 || hasB < 0) return fullPath(a) == fullPath(b);
    if (hasA || hasB) return false;
    // Neither is there yet: the same name, in any letter case, in the same folder.
    std::string fa = fullPath(a), fb = fullPath(b);
    size_t sa = fa.find_last_of('\\'), sb = fb.find_last_of('\\');
    if (sa == std::string::npos || sb == std::string::npos) return fa == fb;
    if (fa.substr(sa + 1) != fb.substr(sb + 1)) return false;
    std::string folderA = fa.substr(0, sa + 1), folderB = fb.substr(0, sb + 1);
    return identify(folderA, 0, &ia) == 1 && identify(folderB, 0, &ib) == 1 ? sameIdentity(ia, ib) : folderA == folderB;
}

long processId() { return (long)GetCurrentProcessId(); }

void setEnvironment(const char* name, const std::string& value) { SetEnvironmentVariableA(name, value.c_str()); }

bool fileSize(const std::string& path, uint64_t* size) {
    struct _stati64 info;
    if (_stati64(path.c_str(), &info) != 0 || !(info.st_mode & _S_IFREG)) return false;
    *size = (uint64_t)info.st_size;
    return true;
}

// Devices (NUL, CON) are names that no rename reaches.
bool specialFile(const std::string&) { return false; }

bool replaceable(const std::string& path, std::string* error) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    *error = "cannot write " + path + ": a folder has that name";
    return false;
}

// A rename can't replace a file in one step here: the one that stands there is moved aside first.
bool replaceFile(const std::string& from, const std::string& to, const std::string& backup, bool* kept,
                 std::string* error) {
    // A folder is never moved aside: the rename over it fails.
    DWORD attributes = GetFileAttributesA(to.c_str());
    *kept = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (*kept && !MoveFileExA(to.c_str(), backup.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        *error = "cannot write " + to + " (error " + std::to_string(GetLastError()) + ")";
        *kept = false;
        return false;
    }
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    *error = "cannot write " + to + " (error " + std::to_string(GetLastError()) + ")";
    if (*kept) MoveFileExA(backup.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
    *kept = false;
    return false;
}

void restoreFile(const std::string& to, const std::string& backup, bool kept) {
    if (kept)
        MoveFileExA(backup.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
    else
        DeleteFileA(to.c_str());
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

int processorsAvailable() {
    DWORD_PTR process = 0, system = 0;
    int n = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        for (; process; process &= process - 1) ++n;
    return n < 1 ? 1 : n;
}

}  // namespace cli

extern "C" int mainCRTStartup(void);

// The program's entry: the console handler before the C runtime starts, so that no Ctrl-C meets
// the system's default handler (under Wine it ends the process with status 0).
extern "C" int wispEntry(void) {
    SetConsoleCtrlHandler(cli::onConsoleControl, TRUE);
    standin::writeHandshake("ready\n");
    return mainCRTStartup();
}
