// The renderer's threads, lock and clock: Win32 in the module, POSIX in the native build.
#pragma once

#include <string.h>

// The most threads a render uses.
const int kMaxRenderThreads = 64;

// Threads for a render: WISP_THREADS from the environment when it holds a number 1..64, else the
// processors available to the process (at most 64). 1 renders on the calling thread alone.
int renderThreadCount();

// The row kernel WISP_KERNEL names ("plain", "sse2", "avx2" or "neon"; for measurements), else -1.
int renderKernelSetting();

// The count a WISP_THREADS text holds (decimal digits, 1..kMaxRenderThreads), else 0.
inline int threadCountFromText(const char* text) {
    if (!text || !*text) return 0;
    int n = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return 0;
        n = n * 10 + (*c - '0');
        if (n > kMaxRenderThreads) return 0;
    }
    return n;
}

// The kernel a WISP_KERNEL text names, as renderKernelSetting gives it.
inline int kernelFromText(const char* text) {
    static const char* const names[] = {"plain", "sse2", "avx2", "neon"};
    for (int k = 0; text && k < 4; ++k)
        if (!strcmp(text, names[k])) return k;
    return -1;
}

// Seconds on a monotonic clock (the native build's tests may replace it).
double renderClockSeconds();

// One lock with one condition, for `waiters` threads that wait on it, each with its own number
// 0 .. waiters - 1.
struct WorkerMonitor;
// Null when it can't be made.
WorkerMonitor* createWorkerMonitor(int waiters);
void destroyWorkerMonitor(WorkerMonitor* monitor);
void lockWorkerMonitor(WorkerMonitor* monitor);
void unlockWorkerMonitor(WorkerMonitor* monitor);
// With the lock held: releases it until woken or `seconds` have passed (negative: no limit),
// then holds it again. May return early.
void waitWorkerMonitor(WorkerMonitor* monitor, int waiter, double seconds);
// With the lock held: wakes every waiter.
void wakeWorkerMonitor(WorkerMonitor* monitor);

// A started thread, to be joined; it stays in place until then.
struct WorkerThread {
    void* handle;
    void (*body)(void* context);
    void* context;
};
// Starts body(context) on a new thread; false when it can't.
bool startWorkerThread(WorkerThread* thread, void (*body)(void* context), void* context);
// Waits for the thread's end and releases it.
void joinWorkerThread(WorkerThread* thread);
