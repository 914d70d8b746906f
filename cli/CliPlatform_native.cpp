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

const int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP};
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
    writeText(signal == SIGINT   ? "wispmarble: cancelled; nothing written\n"
              : signal == SIGHUP ? "wispmarble: hung up; nothing written\n"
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

bool samePath(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // Not both there yet: the same folder and the same name.
    auto split = [](const std::string& path, std::string* folder, std::string* name) {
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

bool replaceFile(const std::string& from, const std::string& to, std::string* error) {
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    *error = "cannot write " + to + ": " + strerror(errno);
    return false;
}

// The linked core makes it exactly as the plug-in does, so the host's release path fits.
Handle newParameterBlock(const void* parameters, uint32 size) {
    Handle handle = newPseudoHandle(size);
    if (handle) memcpy(*handle, parameters, size);
    return handle;
}

int processorsAvailable() {
    cpu_set_t set;
    int n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : (int)sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : n;
}

}  // namespace cli
