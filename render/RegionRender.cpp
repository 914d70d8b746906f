#include "render/RegionRender.h"

#include <stdint.h>
#include <string.h>

#include <atomic>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "noise/Noise.h"
#include "render/Planes.h"
#include "render/WorkMemory.h"
#include "render/Workers.h"

namespace {

const int kNoiseRowsPerPoll = 100;
const int kBlendRowsPerPoll = 200;
const size_t kScratchAlignment = 64;
// Longest wait between two looks at the clock while the workers compute.
const double kLongestWait = 0.05;

enum Phase { kNoisePhase, kWritePhase };

struct Render;

struct Worker {
    Render* render;
    int index;
};

// One call's state. Workers write disjoint rows of `values` and of the output and share
// nothing else mutable; the counters are guarded by the monitor.
struct Render {
    const RenderImage* image;
    const RenderNoise* noise;
    const RenderColours* colours;
    const RenderCalls* calls;
    float* values;
    uint8_t* scratch;
    size_t scratchStride;
    double z;
    // Host thread only.
    double lastPoll;
    // The pool.
    WorkerMonitor* monitor;
    WorkerThread threads[kMaxRenderThreads];
    Worker workers[kMaxRenderThreads];
    int started;
    Phase phase;
    int next, limit, done;
    int awaited;  // the host thread waits until the rows before this one have been taken
    bool quit;
    std::atomic<int> stop;
};

double rowY(const Render* r, int row) {
    const TurbulenceRowParameters& p = r->noise->row;
    return ((row + r->noise->dy) * p.q) / p.divisor;
}

bool computeNoiseRow(Render* r, int row, int worker, KeepGoing keepGoing, void* context) {
    const int width = r->image->width;
    return turbulenceRow(&r->noise->row, rowY(r, row), r->z, width, r->values + (size_t)row * width,
                         r->scratch + (size_t)worker * r->scratchStride, keepGoing, context);
}

inline unsigned readSample(const uint8_t* a, int bytesPerSample) {
    if (bytesPerSample == 1) return *a;
    uint16_t s;
    memcpy(&s, a, sizeof s);
    return s;
}

inline void writeSample(uint8_t* a, int bytesPerSample, unsigned value) {
    if (bytesPerSample == 1) {
        *a = (uint8_t)value;
        return;
    }
    uint16_t s = (uint16_t)value;
    memcpy(a, &s, sizeof s);
}

const int kWriteChunk = 64;

// The host's sample of the blend for v (clamped to 0..1) and plane colours fg, bg, through a
// float as the plane buffers held it.
inline unsigned blendSample(float v, double fg, double bg, double full) {
    return sampleFromFloat((float)((1.0 - v) * fg + v * bg), full);
}

// samples[i] = blendSample(values[i] clamped, fg, bg, full) for i < count (a multiple of 2).
// The blend is never negative, so v x full + 0.5 >= 0.5 and the bounds of sampleFromFloat
// become one minimum before the truncation.
void blendChunk(const double* v, int count, double fg, double bg, double full, int32_t* samples) {
#if defined(__SSE2__)
    const __m128d one = _mm_set1_pd(1.0), half = _mm_set1_pd(0.5), f = _mm_set1_pd(fg), b = _mm_set1_pd(bg);
    const __m128d top = _mm_set1_pd(full), scale = _mm_set1_pd(full);
    for (int i = 0; i < count; i += 2) {
        __m128d x = _mm_load_pd(v + i);
        __m128d blend = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(one, x), f), _mm_mul_pd(x, b));
        __m128d t = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_cvtpd_ps(blend)), scale), half);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(samples + i), _mm_cvttpd_epi32(_mm_min_pd(t, top)));
    }
#else
    for (int i = 0; i < count; ++i) samples[i] = (int32_t)blendSample((float)v[i], fg, bg, full);
#endif
}

// v[i] = values[i] clamped to 0..1 (NaN to 0), widened, for i < count (a multiple of 4).
void clampChunk(const float* values, int count, double* v) {
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    for (int i = 0; i < count; i += 4) {
        // max gives its second operand for NaN: 0.
        __m128 x = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(values + i), zero), one);
        _mm_store_pd(v + i, _mm_cvtps_pd(x));
        _mm_store_pd(v + i + 2, _mm_cvtps_pd(_mm_movehl_ps(x, x)));
    }
#else
    for (int i = 0; i < count; ++i) {
        float x = values[i];
        if (x > 1.0f) x = 1.0f;
        if (!(x >= 0.0f)) x = 0.0f;
        v[i] = x;
    }
#endif
}

// The blend of the clamped noise into the coloured planes and the other planes as read, each
// through a float as the plane buffers held them. Compiled for the usual layouts (Bps bytes per
// sample, Coloured planes blended of Count written); 0 takes them from the image.
template <int Bps, int Coloured, int Count>
void writeRowAs(const Render* r, int row) {
    const RenderImage* im = r->image;
    const int bps = Bps ? Bps : im->bytesPerSample;
    const int coloured = Bps ? Coloured : im->colouredPlanes;
    const int count = Bps ? Count : im->planeCount;
    const double full = bps == 2 ? 32768.0 : 255.0;
    const double* fg = r->colours->foreground;
    const double* bg = r->colours->background;
    const uint8_t* in = im->in + (ptrdiff_t)row * im->inRowBytes;
    uint8_t* out = im->out + (ptrdiff_t)row * im->outRowBytes;
    const float* values = r->values + (size_t)row * im->width;
    const int step = im->pixelBytes;
    alignas(16) float last[4];
    alignas(16) double v[kWriteChunk];
    alignas(16) int32_t samples[3][kWriteChunk];
    for (int c0 = 0; c0 < im->width; c0 += kWriteChunk) {
        const int n = im->width - c0 < kWriteChunk ? im->width - c0 : kWriteChunk;
        const int whole = n & ~3;
        clampChunk(values + c0, whole, v);
        if (whole < n) {
            for (int i = 0; i < 4; ++i) last[i] = whole + i < n ? values[c0 + whole + i] : 0.0f;
            clampChunk(last, 4, v + whole);
        }
        const int padded = (n + 3) & ~3;
        for (int l = 0; l < coloured; ++l) blendChunk(v, padded, fg[l], bg[l], full, samples[l]);
        for (int i = 0; i < n; ++i, in += step, out += step) {
            int l = 0;
            for (; l < coloured; ++l) {
                if (bps == 1)
                    out[l] = (uint8_t)samples[l][i];
                else
                    writeSample(out + 2 * l, 2, (unsigned)samples[l][i]);
            }
            for (; l < count; ++l)
                writeSample(out + l * bps, bps,
                            sampleFromFloat(floatFromSample(readSample(in + l * bps, bps), bps), full));
        }
    }
}

void writeRow(const Render* r, int row) {
    const RenderImage* im = r->image;
    switch (im->bytesPerSample * 100 + im->colouredPlanes * 10 + im->planeCount) {
        case 111: return writeRowAs<1, 1, 1>(r, row);
        case 112: return writeRowAs<1, 1, 2>(r, row);
        case 133: return writeRowAs<1, 3, 3>(r, row);
        case 134: return writeRowAs<1, 3, 4>(r, row);
        case 211: return writeRowAs<2, 1, 1>(r, row);
        case 212: return writeRowAs<2, 1, 2>(r, row);
        case 233: return writeRowAs<2, 3, 3>(r, row);
        case 234: return writeRowAs<2, 3, 4>(r, row);
        default: return writeRowAs<0, 0, 0>(r, row);
    }
}

bool workerKeepGoing(void* render) { return static_cast<Render*>(render)->stop.load(std::memory_order_relaxed) == 0; }

void workerMain(void* context) {
    Worker* worker = static_cast<Worker*>(context);
    Render* r = worker->render;
    lockWorkerMonitor(r->monitor);
    for (;;) {
        while (!r->quit && r->next >= r->limit) waitWorkerMonitor(r->monitor, worker->index + 1, -1.0);
        if (r->quit) break;
        const int row = r->next++;
        const Phase phase = r->phase;
        if (r->next >= r->awaited) wakeWorkerMonitor(r->monitor);
        unlockWorkerMonitor(r->monitor);
        if (phase == kNoisePhase)
            computeNoiseRow(r, row, worker->index, workerKeepGoing, r);
        else
            writeRow(r, row);
        lockWorkerMonitor(r->monitor);
        if (++r->done >= r->limit) wakeWorkerMonitor(r->monitor);
    }
    unlockWorkerMonitor(r->monitor);
}

void startPool(Render* r, int threads) {
    if (threads <= 1) return;
    r->monitor = createWorkerMonitor(threads + 1);
    if (!r->monitor) return;
    for (int i = 0; i < threads; ++i) {
        r->workers[i] = Worker{r, i};
        if (!startWorkerThread(&r->threads[r->started], workerMain, &r->workers[i])) break;
        ++r->started;
    }
}

void stopPool(Render* r) {
    if (!r->monitor) return;
    lockWorkerMonitor(r->monitor);
    r->stop.store(1, std::memory_order_relaxed);
    r->quit = true;
    wakeWorkerMonitor(r->monitor);
    unlockWorkerMonitor(r->monitor);
    for (int i = 0; i < r->started; ++i) joinWorkerThread(&r->threads[i]);
    destroyWorkerMonitor(r->monitor);
    r->monitor = nullptr;
    r->started = 0;
}

// A poll where the plain renderer made one: progress, then the cancel test.
bool regularPoll(Render* r, int32_t done, int32_t total) {
    const RenderCalls* calls = r->calls;
    if (calls->progress) calls->progress(calls->context, done, total);
    bool go = !(calls->cancelled && calls->cancelled(calls->context));
    r->lastPoll = renderClockSeconds();
    return go;
}

// The cancel test alone, once kPollInterval has passed since the last poll.
bool pollWhenDue(Render* r) {
    const RenderCalls* calls = r->calls;
    if (!calls->cancelled || renderClockSeconds() - r->lastPoll < kPollInterval) return true;
    bool go = !calls->cancelled(calls->context);
    r->lastPoll = renderClockSeconds();
    return go;
}

bool hostKeepGoing(void* render) { return pollWhenDue(static_cast<Render*>(render)); }

bool rowsTaken(const Render* r) { return r->next >= r->awaited; }
bool rowsDone(const Render* r) { return r->done >= r->limit; }

// With the lock held: waits until `ready`, polling the cancel test whenever it is due. False on
// cancel.
bool waitPolling(Render* r, bool (*ready)(const Render*)) {
    while (!ready(r)) {
        if (r->calls->cancelled) {
            double remaining = r->lastPoll + kPollInterval - renderClockSeconds();
            if (remaining <= 0) {
                unlockWorkerMonitor(r->monitor);
                bool go = pollWhenDue(r);
                lockWorkerMonitor(r->monitor);
                if (!go) return false;
                continue;
            }
            waitWorkerMonitor(r->monitor, 0, remaining < kLongestWait ? remaining : kLongestWait);
        } else {
            waitWorkerMonitor(r->monitor, 0, -1.0);
        }
    }
    return true;
}

// The noise of every row, polled as the plain renderer polled; false on cancel. The first poll
// comes before any row; then the workers take every row in turn while this thread makes each
// later poll once the rows before it have been taken.
bool noisePass(Render* r, int threads, int32_t total) {
    const int height = r->image->height;
    if (!regularPoll(r, 0, total)) return false;
    if (r->noise->row.octaves > 0) prepareNoiseLattice();
    startPool(r, threads);
    if (r->started == 0) {
        for (int row = 0; row < height; ++row) {
            if (row > 0 && row % kNoiseRowsPerPoll == 0) {
                if (!regularPoll(r, row, total)) return false;
            } else if (row > 0 && !pollWhenDue(r)) {
                return false;
            }
            if (!computeNoiseRow(r, row, 0, hostKeepGoing, r)) return false;
        }
        return true;
    }
    lockWorkerMonitor(r->monitor);
    r->limit = height;
    wakeWorkerMonitor(r->monitor);
    for (int n0 = kNoiseRowsPerPoll; n0 < height; n0 += kNoiseRowsPerPoll) {
        r->awaited = n0;
        bool go = waitPolling(r, rowsTaken);
        unlockWorkerMonitor(r->monitor);
        if (!go || !regularPoll(r, n0, total)) return false;
        lockWorkerMonitor(r->monitor);
    }
    bool go = waitPolling(r, rowsDone);
    unlockWorkerMonitor(r->monitor);
    return go;
}

void writePass(Render* r) {
    const int height = r->image->height;
    if (r->started == 0) {
        for (int row = 0; row < height; ++row) writeRow(r, row);
        return;
    }
    lockWorkerMonitor(r->monitor);
    r->phase = kWritePhase;
    r->next = 0;
    r->done = 0;
    r->limit = height;
    wakeWorkerMonitor(r->monitor);
    while (r->done < height) waitWorkerMonitor(r->monitor, 0, -1.0);
    unlockWorkerMonitor(r->monitor);
}

}  // namespace

RenderOutcome renderPixels(const RenderImage* image, const RenderNoise* noise, const RenderColours* colours,
                           const RenderCalls* calls, int threads) {
    const int width = image->width, height = image->height;
    if (width <= 0 || height <= 0) return kRendered;
    if (threads > height) threads = height;
    if (threads > kMaxRenderThreads) threads = kMaxRenderThreads;
    if (threads < 1) threads = 1;

    const size_t count = (size_t)width * (size_t)height;
    const size_t stride = (turbulenceRowScratchBytes(width) + kScratchAlignment - 1) / kScratchAlignment *
                          kScratchAlignment;
    if (count > SIZE_MAX / sizeof(float) || stride > (SIZE_MAX - kScratchAlignment) / (size_t)threads)
        return kRenderOutOfMemory;
    float* values = static_cast<float*>(allocateWorkBuffer(count * sizeof(float)));
    if (!values) return kRenderOutOfMemory;
    void* scratchBlock = allocateWorkBuffer(stride * (size_t)threads + kScratchAlignment);
    if (!scratchBlock) {
        freeWorkBuffer(values);
        return kRenderOutOfMemory;
    }
    // Zeroed once, so that the padding lanes of a row never compute from unset memory.
    memset(scratchBlock, 0, stride * (size_t)threads + kScratchAlignment);

    Render state{};
    Render* r = &state;
    r->image = image;
    r->noise = noise;
    r->colours = colours;
    r->calls = calls;
    r->values = values;
    uintptr_t base = reinterpret_cast<uintptr_t>(scratchBlock);
    r->scratch = reinterpret_cast<uint8_t*>((base + kScratchAlignment - 1) / kScratchAlignment * kScratchAlignment);
    r->scratchStride = stride;
    r->z = (noise->dz * noise->row.q) / noise->row.divisor;
    r->phase = kNoisePhase;

    const int32_t total = height * (image->planes + 1);
    bool go = noisePass(r, threads, total);
    const size_t interval = (size_t)kBlendRowsPerPoll * height;
    for (int p = 0; p < image->colouredPlanes && go; ++p)
        for (size_t start = 0; start < count && go; start += interval)
            go = regularPoll(r, (int32_t)((p + 1) * height + start / width), total);
    if (go) writePass(r);
    stopPool(r);
    if (go && calls->progress) calls->progress(calls->context, total + 1, total);

    freeWorkBuffer(scratchBlock);
    freeWorkBuffer(values);
    return go ? kRendered : kRenderCancelled;
}
