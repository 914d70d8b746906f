// The native build's threads (POSIX), lock and clock.
#include <pthread.h>
#include <sched.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <condition_variable>
#include <mutex>

#include "render/RenderTesting.h"
#include "render/Workers.h"

namespace {

RenderTestState testState;

struct ThreadStart {
    void (*body)(void*);
    void* context;
};

void* threadMain(void* start) {
    ThreadStart s = *static_cast<ThreadStart*>(start);
    delete static_cast<ThreadStart*>(start);
    s.body(s.context);
    return nullptr;
}

int parseThreads(const char* text) {
    if (!text) return 0;
    char* end = nullptr;
    long n = strtol(text, &end, 10);
    if (end == text || *end || n < 1 || n > kMaxRenderThreads) return 0;
    return (int)n;
}

}  // namespace

struct WorkerMonitor {
    std::mutex mutex;
    std::condition_variable condition;
};

RenderTestState* renderTestState() { return &testState; }

int renderThreadCount() {
    int n = parseThreads(getenv("WISP_THREADS"));
    if (n) return n;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
    if (n < 1) n = 1;
    return n < kMaxRenderThreads ? n : kMaxRenderThreads;
}

int renderKernelSetting() {
    const char* name = getenv("WISP_KERNEL");
    if (!name) return -1;
    if (!strcmp(name, "plain")) return 0;
    if (!strcmp(name, "sse2")) return 1;
    if (!strcmp(name, "avx2")) return 2;
    return -1;
}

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
    std::unique_lock<std::mutex> lock(monitor->mutex, std::adopt_lock);
    if (seconds < 0)
        monitor->condition.wait(lock);
    else
        monitor->condition.wait_for(lock, std::chrono::duration<double>(seconds));
    lock.release();
}

void wakeWorkerMonitor(WorkerMonitor* monitor) { monitor->condition.notify_all(); }

bool startWorkerThread(WorkerThread* thread, void (*body)(void*), void* context) {
    ThreadStart* start = new ThreadStart{body, context};
    pthread_t id;
    if (pthread_create(&id, nullptr, threadMain, start) != 0) {
        delete start;
        return false;
    }
    thread->handle = (void*)(uintptr_t)id;
    return true;
}

void joinWorkerThread(WorkerThread* thread) {
    pthread_join((pthread_t)(uintptr_t)thread->handle, nullptr);
    thread->handle = nullptr;
}
