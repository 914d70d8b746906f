/*
 * Gives the command-line host its POSIX services, above all an orderly end on signals. The handler
 * records the first signal and lets a first Ctrl-C return, so that the run stops by polling
 * interruptRequested(); otherwise it unlinks the registered temporary files and raises the signal
 * again with its default action. The handler and the normal code share firstSignal, the terminal
 * flag and the path slots, and setTemporaryFile changes the slots only with the signals blocked. A
 * commit brackets its renames with holdSignals and finishes with ignoreSignals. The remaining
 * functions answer questions about files, terminals and processors.
 */
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/CliPlatform.h"
#include "state/Parameters.h"

namespace cli {

namespace {

// The one list behind blocking, installing and ignoring, so a signal added here is covered by all
// three.
const int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Zero means that no signal has come. The handler sets it once and nothing resets it, so the exit
// status stays that of the first signal.
volatile sig_atomic_t firstSignal = 0;
bool stderrTerminal = false;
// Read by the handler: plain arrays, changed only while the signals are blocked.
char temporaryFiles[2][PATH_MAX + 1];

// `previous` receives the old mask and may be null when the caller has no need to restore it.
void blockSignals(bool block, sigset_t* previous) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kHandledSignals) sigaddset(&set, s);
    sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, previous);
}

void writeText(const char* text) {
    ssize_t ignored = write(STDERR_FILENO, text, strlen(text));
    (void)ignored;
}

// Only async-signal-safe calls: unlink, write, signal, raise.
void onSignal(int signal) {
    // Later signals don't replace the first: SIGINT followed by SIGTERM still gives status 130,
    // although the SIGTERM ends the program.
    if (firstSignal == 0) firstSignal = signal;
    // The first Ctrl-C makes the count 1 and returns; the second makes it 2 and falls through to
    // the ending below. SIGTERM and SIGHUP skip this block.
    if (signal == SIGINT && firstSignal == SIGINT) {
        static volatile sig_atomic_t interrupts = 0;
        if (++interrupts == 1) return;  // the run stops at its next poll or written row
    }
    for (char* path : temporaryFiles)
        if (path[0]) unlink(path);
    if (stderrTerminal) writeText("\n");  // below the progress bar
    writeText(signal == SIGINT   ? "wispmarble: cancelled; nothing written\n"
              : signal == SIGHUP ? "wispmarble: hung up; nothing written\n"
                                 : "wispmarble: terminated; nothing written\n");
    ::signal(signal, SIG_DFL);
    raise(signal);  // delivered as the handler returns
}

}  // namespace

bool loadsPluginFile() { return false; }

int fixedHostKind() { return -1; }

void installSignalHandlers() {
    // Asked once here, so that the handler has only a flag to read.
    stderrTerminal = isatty(STDERR_FILENO) != 0;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // The handled signals wait while the handler runs, so two of them can't interleave their
    // unlinking and messages.
    for (int s : kHandledSignals) sigaddset(&action.sa_mask, s);
    for (int s : kHandledSignals) {
        // A signal that the caller ignores (nohup, a background job of a non-interactive shell)
        // stays ignored.
        struct sigaction old;
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
}

bool interruptRequested() { return firstSignal != 0; }

int interruptStatus() { return firstSignal ? 128 + firstSignal : 0; }

bool simulatedSignalKnown(const std::string& name) { return name == "INT" || name == "TERM" || name == "HUP"; }

void simulateSignal(const std::string& name) { raise(name == "INT" ? SIGINT : name == "TERM" ? SIGTERM : SIGHUP); }

// The order matters: block, remove the files, flush, restore the default action, then unblock and
// raise. Stdio buffers would be lost in a death by signal, hence the flushes. The return is
// reached only when there was no signal or raising it did not end the process.
int endForSignal() {
    int status = interruptStatus();
    if (!status) return 0;
    holdSignals(true);
    for (char* path : temporaryFiles)
        if (path[0]) unlink(path);
    fflush(stdout);
    fflush(stderr);
    signal(firstSignal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, firstSignal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(firstSignal);
    return status;
}

// Blocking keeps the handler from reading a half-copied path. The previous mask is put back
// instead of simply unblocking, since commitAll calls this while it holds the signals. A path of
// PATH_MAX bytes or more leaves the slot empty.
void setTemporaryFile(int slot, const std::string& path) {
    sigset_t previous;
    blockSignals(true, &previous);
    size_t n = path.size() < PATH_MAX ? path.size() : 0;
    memcpy(temporaryFiles[slot], path.data(), n);
    temporaryFiles[slot][n] = 0;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Holds don't nest: one call with false releases them, however many calls with true came before.
void holdSignals(bool hold) { blockSignals(hold, nullptr); }

// Ignoring comes before unblocking: it discards a pending signal, which would otherwise reach the
// handler as soon as the mask is lifted.
void ignoreSignals() {
    for (int s : kHandledSignals) signal(s, SIG_IGN);
    blockSignals(false, nullptr);
}

bool stderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

bool stdoutIsTerminal() { return isatty(STDOUT_FILENO) != 0; }

void useBinaryStdio() {}

// Device and inode numbers decide when both files exist, so symbolic and hard links to one file
// count as the same path.
bool samePath(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // Not both there yet: the same folder and the same name.
    auto split = [](const std::string& path, std::string* folder, std::string* name) {
        // The slash stays with the folder, so "/a.png" gives "/" and not an empty folder; "a.png"
        // gives ".".
        size_t slash = path.find_last_of('/');
        *folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        *name = slash == std::string::npos ? path : path.substr(slash + 1);
    };
    std::string fa, na, fb, nb;
    split(a, &fa, &na);
    split(b, &fb, &nb);
    return na == nb && stat(fa.c_str(), &sa) == 0 && stat(fb.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

long processId() { return (long)getpid(); }

void setEnvironment(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

bool fileSize(const std::string& path, uint64_t* size) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    *size = (uint64_t)info.st_size;
    return true;
}

// The rename replaces `to` in one step but can't cross file systems, so both paths must lie on the
// same one.
bool replaceFile(const std::string& from, const std::string& to, std::string* error) {
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    *error = "cannot write " + to + ": " + strerror(errno);
    return false;
}

// The linked core makes it exactly as the plug-in does, so the host's release path fits.
Handle newParameterBlock(const void* parameters, uint32 size) {
    // The handle points at the data pointer, so one dereference reaches the block to fill.
    Handle handle = newPseudoHandle(size);
    if (handle) memcpy(*handle, parameters, size);
    return handle;
}

// Counts the affinity mask, so a process confined to 2 of 16 processors gets 2. The count of
// online processors serves when the mask can't be read.
int processorsAvailable() {
    cpu_set_t set;
    int n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : (int)sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : n;
}

}  // namespace cli
