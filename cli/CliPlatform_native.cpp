#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>

#include "cli/CliPlatform.h"
#include "state/Parameters.h"

namespace cli {

namespace {

const int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};
// The timer that ends a run that doesn't answer the first Ctrl-C in time.
const int kAnswerSignal = SIGALRM;
const long kAnswerMicroseconds = 200000;

// The handler may run on any thread, and on two at once: its state is atomic.
std::atomic<int> firstSignal{0};
std::atomic<int> interrupts{0};
// kHeld while signals are held (a signal then waits in the bits above it), kIgnoring once the
// outputs are committed.
const int kHeld = 1, kIgnoring = 2, kSignalShift = 8;
std::atomic<int> state{0};
bool stderrTerminal = false;
// Read by the handler: plain arrays, changed only under the lock, with this thread's signals
// blocked.
std::atomic<bool> temporaryLock{false};
char temporaryFiles[2][PATH_MAX + 1];
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "atomics used by the signal handler");

void blockSignals(bool block, sigset_t* previous) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kHandledSignals) sigaddset(&set, s);
    sigaddset(&set, kAnswerSignal);
    pthread_sigmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, previous);
}

void lockTemporaryFiles() {
    while (temporaryLock.exchange(true, std::memory_order_acquire)) {
    }
}

void unlockTemporaryFiles() { temporaryLock.store(false, std::memory_order_release); }

void writeText(const char* text) {
    ssize_t ignored = write(STDERR_FILENO, text, strlen(text));
    (void)ignored;
}

void setAnswerTimer(long microseconds) {
    struct itimerval timer;
    memset(&timer, 0, sizeof timer);
    timer.it_value.tv_usec = microseconds;
    setitimer(ITIMER_REAL, &timer, nullptr);
}

// Removes the temporary files, says why, and ends the program by `signal`'s default action,
// which comes as the handler returns. Only async-signal-safe calls.
void endBySignal(int signal) {
    lockTemporaryFiles();
    for (char* path : temporaryFiles)
        if (path[0]) unlink(path);
    unlockTemporaryFiles();
    if (stderrTerminal) writeText("\n");  // below the progress bar
    writeText(signal == SIGINT    ? "wispmarble: cancelled; nothing written\n"
              : signal == SIGHUP  ? "wispmarble: hung up; nothing written\n"
              : signal == SIGPIPE ? "wispmarble: the pipe's reader has gone; nothing written\n"
              : signal == SIGXFSZ ? "wispmarble: beyond the file size limit (ulimit -f); nothing written\n"
                                  : "wispmarble: terminated; nothing written\n");
    ::signal(signal, SIG_DFL);
    raise(signal);
}

void onSignal(int signal) {
    const int savedErrno = errno;
    if (state.load() & kIgnoring) {
        errno = savedErrno;
        return;
    }
    int none = 0;
    if (signal != kAnswerSignal) firstSignal.compare_exchange_strong(none, signal);
    const int first = firstSignal.load();
    if (signal == SIGINT && first == SIGINT && interrupts.fetch_add(1) == 0) {
        // The run stops at its next poll or written row; where nothing polls, the timer's signal
        // ends it.
        setAnswerTimer(kAnswerMicroseconds);
        errno = savedErrno;
        return;
    }
    // While signals are held, the signal waits for their release.
    for (int now = state.load();;) {
        if (now & kIgnoring) break;
        if (!(now & kHeld)) {
            endBySignal(signal == kAnswerSignal ? first : signal);
            break;
        }
        if ((now >> kSignalShift) != 0 || state.compare_exchange_weak(now, now | (signal << kSignalShift))) break;
    }
    errno = savedErrno;
}

}  // namespace

bool loadsPluginFile() { return false; }

int fixedHostKind() { return -1; }

void installSignalHandlers() {
    stderrTerminal = isatty(STDERR_FILENO) != 0;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kHandledSignals) sigaddset(&action.sa_mask, s);
    sigaddset(&action.sa_mask, kAnswerSignal);
    sigaction(kAnswerSignal, &action, nullptr);
    for (int s : kHandledSignals) {
        // A signal that the caller ignores (nohup, a background job of a non-interactive shell)
        // stays ignored.
        struct sigaction old;
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
}

bool interruptRequested() { return firstSignal.load() != 0; }

int interruptStatus() {
    int first = firstSignal.load();
    return first ? 128 + first : 0;
}

bool simulatedSignalKnown(const std::string& name) { return name == "INT" || name == "TERM" || name == "HUP"; }

void simulateSignal(const std::string& name) { raise(name == "INT" ? SIGINT : name == "TERM" ? SIGTERM : SIGHUP); }

int endForSignal() {
    int status = interruptStatus();
    if (!status) return 0;
    holdSignals(true);
    setAnswerTimer(0);
    lockTemporaryFiles();
    for (char* path : temporaryFiles)
        if (path[0]) unlink(path);
    unlockTemporaryFiles();
    fflush(stdout);
    fflush(stderr);
    int first = firstSignal.load();
    signal(first, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, first);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(first);
    return status;
}

void setTemporaryFile(int slot, const std::string& path) {
    sigset_t previous;
    blockSignals(true, &previous);
    lockTemporaryFiles();
    size_t n = path.size() < PATH_MAX ? path.size() : 0;
    memcpy(temporaryFiles[slot], path.data(), n);
    temporaryFiles[slot][n] = 0;
    unlockTemporaryFiles();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// Held for the whole process: this thread blocks them, and a signal that comes to another
// thread meanwhile waits in `state`, raised again on release.
void holdSignals(bool hold) {
    if (hold) {
        blockSignals(true, nullptr);
        state.fetch_or(kHeld);
        return;
    }
    int held = state.exchange(0) >> kSignalShift;
    blockSignals(false, nullptr);
    if (held) raise(held);
}

void ignoreSignals() {
    state.store(kIgnoring);
    setAnswerTimer(0);
    for (int s : kHandledSignals) signal(s, SIG_IGN);
    signal(kAnswerSignal, SIG_IGN);
    blockSignals(false, nullptr);
}

bool stderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

bool stdoutIsTerminal() { return isatty(STDOUT_FILENO) != 0; }

void useBinaryStdio() {}

bool guardStandardStreams() {
    bool outputOpen = true;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) outputOpen = false;
        int opened = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
    return outputOpen;
}

namespace {

struct FileIdentity {
    dev_t device;
    ino_t inode;
};

bool identify(const std::string& path, int stream, FileIdentity* id) {
    struct stat info;
    if (path == "-") {
        if (fstat(stream, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    } else if (stat(path.c_str(), &info) != 0) {
        return false;
    }
    *id = FileIdentity{info.st_dev, info.st_ino};
    return true;
}

void splitPath(const std::string& path, std::string* folder, std::string* name) {
    size_t slash = path.find_last_of('/');
    *folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool sameFile(const std::string& a, int aStream, const std::string& b, int bStream) {
    if (a == "-" && b == "-" && aStream == bStream) return true;
    FileIdentity ia, ib;
    bool hasA = identify(a, aStream, &ia), hasB = identify(b, bStream, &ib);
    if (hasA || hasB) return hasA && hasB && ia.device == ib.device && ia.inode == ib.inode;
    if (a == "-" || b == "-") return false;
    // Neither is there yet: the same name in the same folder.
    std::string fa, na, fb, nb;
    splitPath(a, &fa, &na);
    splitPath(b, &fb, &nb);
    return na == nb && identify(fa, 0, &ia) && identify(fb, 0, &ib) && ia.device == ib.device && ia.inode == ib.inode;
}

long processId() { return (long)getpid(); }

void setEnvironment(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

bool fileSize(const std::string& path, uint64_t* size) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    *size = (uint64_t)info.st_size;
    return true;
}

bool specialFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

bool replaceable(const std::string& path, std::string* error) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return true;
    *error = "cannot write " + path + ": " + strerror(EISDIR);
    return false;
}

bool replaceFile(const std::string& from, const std::string& to, const std::string& backup, bool* kept,
                 std::string* error) {
    struct stat info;
    // A folder is never moved aside: the rename over it fails.
    *kept = lstat(to.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
    bool linked = false;
    if (*kept) {
        // A second name for the file keeps it while the rename replaces it in one step; where the
        // file system has no links, it is moved aside first.
        unlink(backup.c_str());
        linked = link(to.c_str(), backup.c_str()) == 0;
        if (!linked && rename(to.c_str(), backup.c_str()) != 0) {
            *error = "cannot write " + to + ": " + strerror(errno);
            return false;
        }
    }
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    *error = "cannot write " + to + ": " + strerror(errno);
    if (linked)
        unlink(backup.c_str());
    else if (*kept)
        rename(backup.c_str(), to.c_str());
    *kept = false;
    return false;
}

void restoreFile(const std::string& to, const std::string& backup, bool kept) {
    if (kept)
        rename(backup.c_str(), to.c_str());
    else
        unlink(to.c_str());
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
