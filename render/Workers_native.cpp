// The native build's threads (POSIX), lock and clock.
#include <pthread.h>
#include <sched.h>
#include <stdint.h>
#include <stdlib.h>
#include <time.h>

#include <condition_variable>
#include <mutex>

#include "render/RenderTesting.h"
#include "render/Workers.h"

namespace {

RenderTestState testState;

void* threadMain(void* thread) {
    WorkerThread* t = static_cast<WorkerThread*>(thread);
    t->body(t->context);
    return nullptr;
}

}  // namespace

// All waiters share one condition, so their numbers go unused and a wake rouses host and workers
// alike; each must test its own state again.
struct WorkerMonitor {
    std::mutex mutex;
    std::condition_variable condition;
};

RenderTestState* renderTestState() { return &testState; }

int renderThreadCount() {
    // Text such as 0, 65 or 4x yields 0 and falls through to the processor count; if that query
    // fails too, n becomes 1.
    int n = threadCountFromText(getenv("WISP_THREADS"));
    if (n) return n;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
    if (n < 1) n = 1;
    return n < kMaxRenderThreads ? n : kMaxRenderThreads;
}

int renderKernelSetting() { return kernelFromText(getenv("WISP_KERNEL")); }

double renderClockSeconds() {
    if (testState.clock) return testState.clock();
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

WorkerMonitor* createWorkerMonitor(int) { return new WorkerMonitor; }
void destroyWorkerMonitor(WorkerMonitor* monitor) { delete monitor; }
void lockWorkerMonitor(WorkerMonitor* monitor) { monitor->mutex.lock(); }
void unlockWorkerMonitor(WorkerMonitor* monitor) { monitor->mutex.unlock(); }

void waitWorkerMonitor(WorkerMonitor* monitor, int, double seconds) {
    // Adopts the mutex the caller already holds, since the condition needs a unique_lock.
    std::unique_lock<std::mutex> lock(monitor->mutex, std::adopt_lock);
    if (seconds < 0)
        monitor->condition.wait(lock);
    else
        monitor->condition.wait_for(lock, std::chrono::duration<double>(seconds));
    // Gives up ownership without unlocking. Otherwise the destructor would unlock the mutex and
    // the caller would go on without it.
    lock.release();
}

void wakeWorkerMonitor(WorkerMonitor* monitor) { monitor->condition.notify_all(); }

bool startWorkerThread(WorkerThread* thread, void (*body)(void*), void* context) {
    // Body and context are stored before the thread exists because threadMain reads them as soon
    // as it starts; handle can follow, as only the join uses it.
    thread->body = body;
    thread->context = context;
    pthread_t id;
    if (pthread_create(&id, nullptr, threadMain, thread) != 0) return false;
    thread->handle = (void*)(uintptr_t)id;
    return true;
}

// Call it with the monitor unlocked: a worker needs that lock to see quit and leave, so joining
// while holding it would deadlock.
void joinWorkerThread(WorkerThread* thread) {
    pthread_join((pthread_t)(uintptr_t)thread->handle, nullptr);
    thread->handle = nullptr;
}
