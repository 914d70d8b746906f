// The renderer's threads, lock and clock: Win32 in the module, POSIX in the native build.
#pragma once

// The most threads a render uses.
const int kMaxRenderThreads = 64;

// Threads for a render: WISP_THREADS from the environment when it holds a number 1..64, else the
// processors available to the process (at most 64). 1 renders on the calling thread alone.
int renderThreadCount();

// The row kernel WISP_KERNEL names ("plain", "sse2" or "avx2"; for measurements), else -1.
int renderKernelSetting();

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

// A started thread, to be joined.
struct WorkerThread {
    void* handle;
};
// Starts body(context) on a new thread; false when it can't.
bool startWorkerThread(WorkerThread* thread, void (*body)(void* context), void* context);
// Waits for the thread's end and releases it.
void joinWorkerThread(WorkerThread* thread);
