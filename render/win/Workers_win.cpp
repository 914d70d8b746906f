// The module's threads, lock and clock: Win32 only (kernel32, nothing a Windows of any age
// lacks), no runtime thread library.
#include <windows.h>
#include <stdlib.h>

#include "render/Workers.h"

namespace {

// The stack may come unaligned for vector code on x86: realigned here once (aarch64 keeps it
// 16-byte aligned).
#if defined(__i386__) || defined(__x86_64__)
#define WISP_REALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define WISP_REALIGN_STACK
#endif
WISP_REALIGN_STACK DWORD WINAPI threadMain(LPVOID thread) {
    WorkerThread* t = static_cast<WorkerThread*>(thread);
    t->body(t->context);
    return 0;
}

}  // namespace

// Every waiter sleeps on an event of its own, which a wake sets only for the threads waiting
// then; a waiter that timed out may find its event set at its next wait and return early.
struct WorkerMonitor {
    CRITICAL_SECTION lock;
    int waiters;
    HANDLE events[kMaxRenderThreads + 1];
    bool waiting[kMaxRenderThreads + 1];  // under the lock
};

int renderThreadCount() {
    char text[16];
    DWORD length = GetEnvironmentVariableA("WISP_THREADS", text, sizeof text);
    if (length > 0 && length < sizeof text) {
        int n = threadCountFromText(text);
        if (n) return n;
    }
    DWORD_PTR process = 0, system = 0;
    int n = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        for (; process; process &= process - 1) ++n;
    if (n < 1) n = 1;
    return n < kMaxRenderThreads ? n : kMaxRenderThreads;
}

int renderKernelSetting() {
    char name[8];
    DWORD length = GetEnvironmentVariableA("WISP_KERNEL", name, sizeof name);
    if (length == 0 || length >= sizeof name) return -1;
    return kernelFromText(name);
}

double renderClockSeconds() {
    LARGE_INTEGER frequency, now;
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return GetTickCount() * 1e-3;
    QueryPerformanceCounter(&now);
    return (double)now.QuadPart / (double)frequency.QuadPart;
}

WorkerMonitor* createWorkerMonitor(int waiters) {
    if (waiters < 1 || waiters > kMaxRenderThreads + 1) return nullptr;
    WorkerMonitor* monitor = static_cast<WorkerMonitor*>(calloc(1, sizeof(WorkerMonitor)));
    if (!monitor) return nullptr;
    InitializeCriticalSection(&monitor->lock);
    for (int i = 0; i < waiters; ++i) {
        monitor->events[i] = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        if (!monitor->events[i]) {
            monitor->waiters = i;
            destroyWorkerMonitor(monitor);
            return nullptr;
        }
    }
    monitor->waiters = waiters;
    return monitor;
}

void destroyWorkerMonitor(WorkerMonitor* monitor) {
    if (!monitor) return;
    DeleteCriticalSection(&monitor->lock);
    for (int i = 0; i < monitor->waiters; ++i) CloseHandle(monitor->events[i]);
    free(monitor);
}

void lockWorkerMonitor(WorkerMonitor* monitor) { EnterCriticalSection(&monitor->lock); }
void unlockWorkerMonitor(WorkerMonitor* monitor) { LeaveCriticalSection(&monitor->lock); }

void waitWorkerMonitor(WorkerMonitor* monitor, int waiter, double seconds) {
    DWORD milliseconds = seconds < 0 ? INFINITE : seconds > 60.0 ? 60000 : (DWORD)(seconds * 1000.0) + 1;
    monitor->waiting[waiter] = true;
    LeaveCriticalSection(&monitor->lock);
    WaitForSingleObject(monitor->events[waiter], milliseconds);
    EnterCriticalSection(&monitor->lock);
    monitor->waiting[waiter] = false;
}

void wakeWorkerMonitor(WorkerMonitor* monitor) {
    for (int i = 0; i < monitor->waiters; ++i)
        if (monitor->waiting[i]) {
            monitor->waiting[i] = false;
            SetEvent(monitor->events[i]);
        }
}

bool startWorkerThread(WorkerThread* thread, void (*body)(void*), void* context) {
    thread->body = body;
    thread->context = context;
    HANDLE handle = CreateThread(nullptr, 0, threadMain, thread, 0, nullptr);
    if (!handle) return false;
    thread->handle = handle;
    return true;
}

void joinWorkerThread(WorkerThread* thread) {
    WaitForSingleObject(static_cast<HANDLE>(thread->handle), INFINITE);
    CloseHandle(static_cast<HANDLE>(thread->handle));
    thread->handle = nullptr;
}
