// The row kernels against the scalar turbulence, bit for bit: a table of hard rows and many
// random ones, for every kernel the processor has. Shared by the native and the Windows test
// programs.
#pragma once

#include <gtest/gtest.h>
#include <float.h>
#include <stdint.h>
#include <string.h>

#include <limits>
#include <string>
#include <vector>

#include "noise/Noise.h"
#include "noise/NoiseRow.h"

namespace turbulencerowtests {

struct Row {
    TurbulenceRowParameters p;
    double y, z;
    int width;
};

inline uint32_t floatBits(float v) {
    uint32_t b;
    memcpy(&b, &v, sizeof b);
    return b;
}

// What the row must hold at pixel i: the scalar sum + 0.25, saturated to the float range.
inline float expected(const Row& r, int i) {
    double x = ((i + r.p.dx) * r.p.q) / r.p.divisor;
    double v = turbulence(x, r.y, r.z, r.p.octaves, r.p.lacunarity, r.p.gain) + 0.25;
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return (float)v;
}

inline bool keepGoing(void*) { return true; }

// Number of pixels of the row that differ from the scalar sum (NaN equals NaN).
inline int mismatches(Row r, TurbulenceKernel kernel, std::string* first) {
    r.p.kernel = kernel;
    std::vector<unsigned char> scratch(turbulenceRowScratchBytes(r.width) + 64);
    void* aligned = (void*)(((uintptr_t)scratch.data() + 63) & ~(uintptr_t)63);
    std::vector<float> values((size_t)r.width, -1.0f);
    prepareNoiseLattice();
    EXPECT_TRUE(turbulenceRow(&r.p, r.y, r.z, r.width, values.data(), aligned, keepGoing, nullptr));
    int wrong = 0;
    for (int i = 0; i < r.width; ++i) {
        float want = expected(r, i);
        bool same = floatBits(values[i]) == floatBits(want) || (values[i] != values[i] && want != want);
        if (!same && wrong++ == 0 && first)
            *first = "pixel " + std::to_string(i) + ": " + std::to_string(values[i]) + ", want " +
                     std::to_string(want) + " (dx " + std::to_string(r.p.dx) + ", q " + std::to_string(r.p.q) + ", y " +
                     std::to_string(r.y) + ", z " + std::to_string(r.z) + ", octaves " + std::to_string(r.p.octaves) +
                     ", lacunarity " + std::to_string(r.p.lacunarity) + ", gain " + std::to_string(r.p.gain) +
                     ", width " + std::to_string(r.width) + ")";
    }
    return wrong;
}

inline std::vector<TurbulenceKernel> kernels() {
    std::vector<TurbulenceKernel> all;
    for (TurbulenceKernel k : {kTurbulencePlain, kTurbulenceSse2, kTurbulenceAvx2, kTurbulenceNeon})
        if (turbulenceKernelAvailable(k)) all.push_back(k);
    return all;
}

// Rows as a render makes them: q = 1 / scale, divisor 101, 50 or 25.
inline Row renderRow(float scale, float lacunarity, float gain, int32_t octaves, double dx, double y, double z,
                     int width, double divisor = 101) {
    Row r;
    r.p.q = 1.0 / (double)scale;
    r.p.divisor = divisor;
    r.p.dx = dx;
    r.p.octaves = octaves;
    r.p.lacunarity = lacunarity;
    r.p.gain = gain;
    r.p.kernel = kTurbulencePlain;
    r.y = ((y)*r.p.q) / divisor;
    r.z = (z * r.p.q) / divisor;
    r.width = width;
    return r;
}

}  // namespace turbulencerowtests

TEST(TurbulenceRow, HardRowsMatchTheScalarSum) {
    using namespace turbulencerowtests;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Row rows[] = {
        renderRow(2.5f, 2.5f, 0.5f, 5, 0, 0, 0, 300),                // the defaults, across the origin
        renderRow(2.5f, 2.5f, 0.5f, 10, -1000, 999, 321, 257),       // ten octaves, odd width
        renderRow(1.0f, 5.0f, 1.0f, 10, 32767, 32767, 32767, 129),   // cells beyond 256 per row
        renderRow(2.5f, 2.5f, 0.5f, 5, -32768, -32768, -32768, 65),  // below the offset
        renderRow(1e-30f, 2.5f, 0.5f, 5, 3, 7, 1, 9),                // integer parts beyond 64 bits
        renderRow(1e-6f, 2.5f, 0.5f, 5, 3, 7, 1, 33),                // beyond 32 bits part of the row
        renderRow(1e-4f, 2.0f, 0.5f, 8, -200, 0, 0, 400),            // leaves the 32-bit range mid-row
        renderRow(0.0f, 2.5f, 0.5f, 5, 0, 0, 0, 7),                  // scale 0: infinite and NaN x
        renderRow(-3.0f, 2.5f, 0.5f, 5, 11, 5, 2, 31),               // negative scale: x falls
        renderRow(nan, 2.5f, 0.5f, 5, 0, 0, 0, 5),                   // NaN everywhere
        renderRow(2.5f, nan, 0.5f, 5, 1, 2, 3, 17),                  // NaN lacunarity
        renderRow(2.5f, inf, 0.5f, 5, 1, 2, 3, 17),                  // infinite lacunarity
        renderRow(2.5f, -2.5f, -0.75f, 12, 40, -9, 4, 100),          // negative lacunarity and gain
        renderRow(2.5f, 0.0f, 1.0f, 9, 40, -9, 4, 23),               // lacunarity 0
        renderRow(2.5f, 2.5f, 3e38f, 12, 7, 0, 0, 19),               // sums beyond the float range
        renderRow(2.5f, 2.5f, -3e38f, 12, 7, 0, 0, 19),              // and below it
        renderRow(2.5f, 1e20f, 0.5f, 6, 7, 1, 1, 15),                // huge lacunarity
        renderRow(2.5f, 2.5f, 0.5f, 0, 7, 1, 1, 10),                 // no octaves
        renderRow(2.5f, 2.5f, 0.5f, -3, 7, 1, 1, 10),                // negative octaves
        renderRow(2.5f, 2.5f, 0.5f, 17, 7, 1, 1, 40),                // one octave beyond the plain loop
        renderRow(2.5f, 0.5f, 0.999f, 2000, 7, 1, 1, 20),            // shrinking to the lattice point
        renderRow(2.5f, 1.0f, 1.0f, 3000, 7, 1, 1, 20),              // a point that stays
        renderRow(2.5f, 2.5f, 0.5f, 32767, -32768, 32767, 5, 20),    // early stop by the gain
        renderRow(2.5f, -1.0f, -1.0f, 500, 3, 4, 5, 12),             // alternating signs
        renderRow(2.5f, 2.5f, 0.5f, 5, 0, 0, 0, 1),                  // one pixel
        renderRow(2.5f, 2.5f, 0.5f, 5, 0.5, 100, 0, 1000, 25),       // quarter resolution
    };
    for (TurbulenceKernel k : kernels()) {
        for (const Row& r : rows) {
            std::string first;
            EXPECT_EQ(mismatches(r, k, &first), 0) << "kernel " << k << ": " << first;
        }
    }
}

// Random parameter blocks and positions, about 300,000 pixels per kernel.
TEST(TurbulenceRow, RandomRowsMatchTheScalarSum) {
    using namespace turbulencerowtests;
    const float scales[] = {2.5f, 1.0f, 10.0f, 0.3f, 1e-3f, 1e-7f, 123.0f, -4.0f};
    const double divisors[] = {101, 50, 25};
    for (TurbulenceKernel k : kernels()) {
        MsvcRandom g = {2024u + (uint32_t)k};
        auto uniform = [&](double lo, double hi) {
            double u = (msvcRand(&g) * 32768.0 + msvcRand(&g)) / (32768.0 * 32768.0);
            return lo + (hi - lo) * u;
        };
        auto int16 = [&]() { return (double)(msvcRand(&g) * 2 - 32768); };
        int pixels = 0, failed = 0;
        std::string first;
        while (pixels < 300000) {
            float scale = scales[msvcRand(&g) % 8] * (float)uniform(0.5, 2.0);
            float lacunarity = msvcRand(&g) % 8 == 0 ? (float)uniform(-5, 5) : (float)uniform(0, 5);
            float gain = msvcRand(&g) % 8 == 0 ? (float)uniform(-1.5, 1.5) : (float)uniform(0, 1);
            int32_t octaves = msvcRand(&g) % 16 == 0 ? 17 + msvcRand(&g) % 30 : msvcRand(&g) % 12;
            Row r = renderRow(scale, lacunarity, gain, octaves, int16(), int16() + msvcRand(&g) % 1000, int16(),
                              1 + msvcRand(&g) % 700, divisors[msvcRand(&g) % 3]);
            std::string message;
            if (mismatches(r, k, &message) && failed++ == 0) first = message;
            pixels += r.width;
        }
        EXPECT_EQ(failed, 0) << "kernel " << k << ": " << first;
    }
}

// A long row stops when keepGoing answers false.
TEST(TurbulenceRow, LongRowsStopWhenAsked) {
    using namespace turbulencerowtests;
    for (TurbulenceKernel k : kernels()) {
        Row r = renderRow(2.5f, 2.5f, 0.999f, 30000, 7, 1, 1, 64);
        r.p.kernel = k;
        std::vector<unsigned char> scratch(turbulenceRowScratchBytes(r.width) + 64);
        void* aligned = (void*)(((uintptr_t)scratch.data() + 63) & ~(uintptr_t)63);
        std::vector<float> values((size_t)r.width);
        int asked = 0;
        auto stopAtOnce = [](void* count) { return ++*static_cast<int*>(count) < 0; };
        prepareNoiseLattice();
        EXPECT_FALSE(turbulenceRow(&r.p, r.y, r.z, r.width, values.data(), aligned, stopAtOnce, &asked));
        EXPECT_EQ(asked, 1) << "kernel " << k;
    }
}
