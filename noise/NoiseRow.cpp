#include "noise/NoiseRow.h"

#include <float.h>
#include <string.h>

#include "noise/LatticeMath.h"
#include "noise/Noise.h"
#include "noise/NoiseRowKernels.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

using namespace noisemath;

namespace {

const int kCells = 257;      // cell 256 repeats cell 0, so cell b0 + 1 needs no wrap
const int kCellDoubles = 8;  // four corners x (y/z part, gradient x)
const int kLanes = 8;        // rows are padded to a multiple of this
const int kTailChunk = 16;   // pixels between two keepGoing calls beyond the plain octaves

TurbulenceKernel chosen = kTurbulencePlain;
bool kernelKnown = false;

#if defined(__i386__) || defined(__x86_64__)
bool processorHasAvx2() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const unsigned osxsave = 1u << 27, avx = 1u << 28;
    if ((c & (osxsave | avx)) != (osxsave | avx)) return false;
    unsigned lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 6u) != 6u) return false;  // the system saves the XMM and YMM registers
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, a, b, c, d);
    return (b & (1u << 5)) != 0;
}
#endif

// A double as a float; beyond the float range it stops at the largest float, which the colour
// blend clamps just the same, instead of leaving the conversion undefined.
inline float toFloat(double v) {
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return (float)v;
}

inline double xOf(const TurbulenceRowParameters* p, int i) { return ((i + p->dx) * p->q) / p->divisor; }

struct RowScratch {
    double* cells;
    double* x;
    double* sum;
    double* fraction;
    int32_t* cell;
};

inline int paddedWidth(int width) { return (width + kLanes - 1) / kLanes * kLanes; }

RowScratch layOut(void* scratch, int width) {
    const int n = paddedWidth(width);
    RowScratch s;
    s.cells = static_cast<double*>(scratch);
    s.x = s.cells + kCells * kCellDoubles;
    s.sum = s.x + n;
    s.fraction = s.sum + n;
    s.cell = reinterpret_cast<int32_t*>(s.fraction + n);
    return s;
}

// The y/z part of every corner of cells first, first + 1, ... (count of them, mod 256).
void fillCells(double* cells, const Axis& y, const Axis& z, int first, int count) {
    const NoiseLattice* l = noiseLattice();
    const int32_t* p = l->permutation;
    const int by[4] = {y.b0, y.b1, y.b0, y.b1}, bz[4] = {z.b0, z.b0, z.b1, z.b1};
    const double ry[4] = {y.r0, y.r1, y.r0, y.r1}, rz[4] = {z.r0, z.r0, z.r1, z.r1};
    if (count > 256) count = 256;
    for (int k = 0; k < count; ++k) {
        const int c = (first + k) & kMask;
        const int h = p[c];
        double* e = cells + c * kCellDoubles;
        for (int corner = 0; corner < 4; ++corner) {
            const double* g = l->gradients[p[h + by[corner]] + bz[corner]];
            e[2 * corner] = rz[corner] * g[2] + ry[corner] * g[1];
            e[2 * corner + 1] = g[0];
        }
        if (c == 0) memcpy(cells + 256 * kCellDoubles, e, kCellDoubles * sizeof(double));
    }
}

// The passes of a row kernel the processor has.
struct Passes {
    void (*rowStart)(double dx, double q, double divisor, int count, double* x, double* sum);
    void (*cellPass)(double* x, int32_t* cell, double* fraction, int count, double lacunarity);
    void (*octavePass)(const OctaveRow* row, const int32_t* cell, const double* fraction, double* sum, int count);
    void (*rowEnd)(const double* sum, int count, float* values);
};

Passes passesOf(TurbulenceKernel kernel) {
#if defined(__aarch64__)
    (void)kernel;
    return {rowStartNeon, cellPassNeon, octavePassNeon, rowEndNeon};
#else
    if (kernel == kTurbulenceAvx2) return {rowStartSse2, cellPassAvx2, octavePassAvx2, rowEndSse2};
    return {rowStartSse2, cellPassSse2, octavePassSse2, rowEndSse2};
#endif
}

bool plainRow(const TurbulenceRowParameters* p, double y, double z, int width, float* values, KeepGoing keepGoing,
              void* context) {
    const bool chunked = p->octaves > kPlainOctaves;
    for (int i = 0; i < width; ++i) {
        if (chunked && i % kTailChunk == 0 && i > 0 && !keepGoing(context)) return false;
        values[i] = toFloat(turbulence(xOf(p, i), y, z, p->octaves, p->lacunarity, p->gain) + 0.25);
    }
    return true;
}

}  // namespace

bool turbulenceKernelAvailable(TurbulenceKernel kernel) {
    if (kernel == kTurbulencePlain) return true;
#if defined(__aarch64__)
    return kernel == kTurbulenceNeon;
#else
    if (kernel == kTurbulenceSse2) return true;
    if (kernel == kTurbulenceAvx2) return processorHasAvx2();
    return false;
#endif
}

TurbulenceKernel activeTurbulenceKernel() {
    if (!kernelKnown) {
#if defined(__aarch64__)
        chosen = kTurbulenceNeon;
#else
        chosen = processorHasAvx2() ? kTurbulenceAvx2 : kTurbulenceSse2;
#endif
        kernelKnown = true;
    }
    return chosen;
}

bool chooseTurbulenceKernel(TurbulenceKernel kernel) {
    if (!turbulenceKernelAvailable(kernel)) return false;
    chosen = kernel;
    kernelKnown = true;
    return true;
}

size_t turbulenceRowScratchBytes(int width) {
    const size_t n = (size_t)paddedWidth(width < 1 ? 1 : width);
    return (size_t)kCells * kCellDoubles * sizeof(double) + n * (3 * sizeof(double) + sizeof(int32_t));
}

bool turbulenceRow(const TurbulenceRowParameters* p, double y, double z, int width, float* values, void* scratch,
                   KeepGoing keepGoing, void* context) {
    if (width <= 0) return true;
    const TurbulenceKernel kernel = p->kernel;
    if (kernel == kTurbulencePlain) return plainRow(p, y, z, width, values, keepGoing, context);
    if (p->octaves <= 0) {
        for (int i = 0; i < width; ++i) values[i] = 0.25f;
        return true;
    }
    const Passes passes = passesOf(kernel);

    const int n = paddedWidth(width);
    RowScratch s = layOut(scratch, width);
    passes.rowStart(p->dx, p->q, p->divisor, width + (width & 1), s.x, s.sum);
    for (int i = (width + 1) & ~1; i < n; ++i) s.x[i] = 0.0, s.sum[i] = 0.0;

    const int32_t plain = p->octaves < kPlainOctaves ? p->octaves : kPlainOctaves;
    const double lacunarity = p->lacunarity;
    double amplitude = 1.0;
    for (int32_t k = 0; k < plain; ++k) {
        const Axis ay = setup(y), az = setup(z);
        // x grows or falls monotonically along the row (every step rounds monotonically), so
        // when both ends truncate in 32 bits every pixel does, and the cells lie between theirs.
        const double first = s.x[0] + kOffset, last = s.x[width - 1] + kOffset;
        if (inTruncationRange(first) && inTruncationRange(last)) {
            const int32_t a = (int32_t)first, b = (int32_t)last;
            const int32_t lo = a < b ? a : b;
            const int64_t span = (int64_t)(a < b ? b : a) - lo + 2;
            fillCells(s.cells, ay, az, lo, span > 256 ? 256 : (int)span);
            passes.cellPass(s.x, s.cell, s.fraction, n, lacunarity);
        } else {
            for (int i = 0; i < n; ++i) {
                const Axis ax = setup(s.x[i]);
                s.cell[i] = ax.b0;
                s.fraction[i] = ax.r0;
                s.x[i] = s.x[i] * lacunarity;
            }
            fillCells(s.cells, ay, az, 0, 256);
        }
        const OctaveRow row = {s.cells, sCurve(ay.r0), sCurve(az.r0), amplitude};
        passes.octavePass(&row, s.cell, s.fraction, s.sum, n);
        amplitude = amplitude * p->gain;
        y = y * lacunarity;
        z = lacunarity * z;
    }
    if (p->octaves > plain) {
        for (int i = 0; i < width; ++i) {
            if (i % kTailChunk == 0 && i > 0 && !keepGoing(context)) return false;
            s.sum[i] = turbulenceTail(s.x[i], y, z, plain, p->octaves, lacunarity, p->gain, s.sum[i], amplitude);
        }
    }
    passes.rowEnd(s.sum, width & ~1, values);
    if (width & 1) values[width - 1] = toFloat(s.sum[width - 1] + 0.25);
    return true;
}
