// Noise, turbulence and whole-region renders. Items are noise evaluations, turbulence values
// or pixels. The renders run the plain scalar path (the reference), the row kernel on one
// thread (SSE2 and, where the processor has it, AVX2) and the row kernel on every processor;
// their ratios to the plain path of the same run are what the README quotes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "noise/Noise.h"
#include "noise/NoiseRow.h"
#include "render/Renderer.h"
#include "render/WorkMemoryTesting.h"
#include "render/Workers.h"
#include "tests/common/RenderFixture.h"

namespace {

// Points spread over many cells, as a render's pixels are.
std::vector<double> samplePoints(int count) {
    std::vector<double> points((size_t)count * 3);
    MsvcRandom generator = {12345};
    for (double& c : points) c = (msvcRand(&generator) - 16384) / 327.68;
    return points;
}

void BM_Noise3(benchmark::State& state) {
    const int count = 4096;
    std::vector<double> points = samplePoints(count);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(noise3(&points[(size_t)i * 3]));
        i = (i + 1) & (count - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Noise3);

// Default parameters: 5 octaves, lacunarity 2.5, gain 0.5 (as the float parameters widen).
void BM_Turbulence(benchmark::State& state) {
    const int count = 4096;
    const int32_t octaves = (int32_t)state.range(0);
    std::vector<double> points = samplePoints(count);
    int i = 0;
    for (auto _ : state) {
        const double* p = &points[(size_t)i * 3];
        benchmark::DoNotOptimize(turbulence(p[0], p[1], p[2], octaves, (double)2.5f, (double)0.5f));
        i = (i + 1) & (count - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Turbulence)->Arg(5)->Arg(10)->Arg(32767);

const char* const kKernelNames[] = {"plain", "sse2", "avx2"};

// A side x side RGB 8-bit region, progress reported and polled as in a run; arguments: side,
// octaves, kernel (0 plain, 1 SSE2, 2 AVX2), threads (0: every processor). Counters: the
// working memory's peak per pixel, and the threads used.
void BM_Render(benchmark::State& state) {
    const int side = (int)state.range(0);
    const TurbulenceKernel kernel = (TurbulenceKernel)state.range(2);
    if (!chooseTurbulenceKernel(kernel)) {
        state.SkipWithError("the processor lacks this kernel");
        return;
    }
    unsetenv("WISP_THREADS");
    const int threads = state.range(3) > 0 ? (int)state.range(3) : renderThreadCount();
    setenv("WISP_THREADS", std::to_string(threads).c_str(), 1);
    renderfixture::Fixture f(side, side, 3, 1);
    f.parameters.octaves = (int16)state.range(1);
    workMemoryTestState()->peakBytes = workMemoryTestState()->liveBytes;
    for (auto _ : state) {
        renderRegion(&f.globals, true);
        benchmark::DoNotOptimize(f.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)side * side);
    state.counters["threads"] = threads;
    state.counters["work_bytes_per_pixel"] = (double)(workMemoryTestState()->peakBytes -
                                                      workMemoryTestState()->liveBytes) /
                                             ((double)side * side);
    state.SetLabel(std::string(kKernelNames[kernel]) +
                   (threads == 1 ? ", 1 thread" : ", " + std::to_string(threads) + " threads"));
    unsetenv("WISP_THREADS");
    chooseTurbulenceKernel(turbulenceKernelAvailable(kTurbulenceAvx2) ? kTurbulenceAvx2 : kTurbulenceSse2);
}

// 2048 x 2048 at the defaults (5 octaves) and at 10 octaves: plain, each kernel on one thread,
// the fastest on 2, 4, 8 and every processor.
void renderTable(benchmark::internal::Benchmark* b) {
    for (int octaves : {5, 10}) {
        for (int kernel : {0, 1, 2}) b->Args({2048, octaves, kernel, 1});
        for (int threads : {2, 4, 8, 0}) b->Args({2048, octaves, 2, threads});
    }
}
BENCHMARK(BM_Render)->Apply(renderTable)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cost in pixels x octaves: sides 256 to 8192 on every processor, 5 and 10 octaves.
void sizeTable(benchmark::internal::Benchmark* b) {
    for (int side : {256, 512, 1024, 2048, 4096, 8192})
        for (int octaves : {5, 10}) b->Args({side, octaves, 2, 0});
}
BENCHMARK(BM_Render)->Name("BM_RenderSizes")->Apply(sizeTable)->Unit(benchmark::kMillisecond)->UseRealTime();

// The region of BM_Job (job_bench.cpp), 4096 x 4096 at the defaults, on every processor and on
// one thread: the plug-in's share of the command line's whole job.
void jobTable(benchmark::internal::Benchmark* b) {
    b->Args({4096, 5, 2, 0});
    b->Args({4096, 5, 2, 1});
}
BENCHMARK(BM_Render)->Name("BM_RenderJob")->Apply(jobTable)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
