// Turbulence for a whole row of pixels at once: the row kernels. The y/z work of every octave is
// done once per row, the x work in vectors; every value equals the scalar turbulence bit for bit.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum TurbulenceKernel {
    kTurbulencePlain = 0,  // scalar turbulence pixel by pixel: the reference
    kTurbulenceSse2 = 1,   // row kernel, two pixels per vector
    kTurbulenceAvx2 = 2,   // row kernel, four pixels per vector
    kTurbulenceNeon = 3,   // row kernel, two pixels per vector (aarch64)
};

// The noise parameters of a render as plain values. Pixel i of a row lies at
// x = ((i + dx) x q) / divisor; the row gives y and z.
struct TurbulenceRowParameters {
    double dx, q, divisor;
    int32_t octaves;
    double lacunarity, gain;
    TurbulenceKernel kernel;  // one the processor has (activeTurbulenceKernel)
};

// The kernel to use: the fastest the processor has (CPUID on x86, once; NEON on aarch64), unless
// one was chosen. Read on one thread and handed to the others in the parameters.
TurbulenceKernel activeTurbulenceKernel();
// Chooses a kernel; false (and no change) when the processor lacks it.
bool chooseTurbulenceKernel(TurbulenceKernel kernel);
bool turbulenceKernelAvailable(TurbulenceKernel kernel);

// Working memory of one row of `width` pixels for one thread; aligned to 64 bytes by the caller.
size_t turbulenceRowScratchBytes(int width);

// Between chunks of work: false stops the row (its values are then incomplete).
typedef bool (*KeepGoing)(void* context);

// values[i] = turbulence(x_i, y, z, ...) + 0.25 as a float for i in 0 .. width - 1, stopping at
// the largest float either side. The lattice must be prepared (prepareNoiseLattice). Calls
// keepGoing between chunks of the row (long rows of many octaves are cut into several);
// gives false when it answered false.
bool turbulenceRow(const TurbulenceRowParameters* parameters, double y, double z, int width, float* values,
                   void* scratch, KeepGoing keepGoing, void* context);
