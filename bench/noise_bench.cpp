// Noise, turbulence and a whole-region render. Items are noise evaluations, turbulence values
// or pixels.
#include <benchmark/benchmark.h>

#include <vector>

#include "noise/Noise.h"
#include "render/Renderer.h"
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

// A 2048 x 2048 RGB 8-bit region at default parameters, progress reported and polled as in a run.
void BM_RenderRegion(benchmark::State& state) {
    const int side = (int)state.range(0);
    renderfixture::Fixture f(side, side, 3, 1);
    f.parameters.octaves = (int16)state.range(1);
    for (auto _ : state) {
        renderRegion(&f.globals, true);
        benchmark::DoNotOptimize(f.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)side * side);
}
BENCHMARK(BM_RenderRegion)->Args({2048, 5})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
