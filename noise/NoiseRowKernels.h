// The per-instruction-set passes of the row kernel, one file each, behind turbulenceRow: SSE2 and
// AVX2 on x86 (AVX2 takes SSE2's row start and end), NEON on aarch64.
#pragma once

#include <stdint.h>

// Per cell c = 0..256 (cell 256 repeats cell 0), for the four y/z corners k in the order
// (y0, z0), (y1, z0), (y0, z1), (y1, z1): cells[8c + 2k] the y/z part of the corner product,
// (z fraction x gradient z + y fraction x gradient y), and cells[8c + 2k + 1] gradient x.
struct OctaveRow {
    const double* cells;
    double sy, sz;     // the fade weights of the row's y and z fractions
    double amplitude;  // of this octave
};

// For i in 0 .. count - 1 (count a multiple of 4), every x[i] + 4096 inside the 32-bit range:
// cell[i] and fraction[i] of x[i] as noise3 takes them, then x[i] = x[i] x lacunarity.
void cellPassSse2(double* x, int32_t* cell, double* fraction, int count, double lacunarity);
void cellPassAvx2(double* x, int32_t* cell, double* fraction, int count, double lacunarity);
void cellPassNeon(double* x, int32_t* cell, double* fraction, int count, double lacunarity);

// sum[i] = |noise3 of the octave| x amplitude + sum[i], from the cells and fractions.
void octavePassSse2(const OctaveRow* row, const int32_t* cell, const double* fraction, double* sum, int count);
void octavePassAvx2(const OctaveRow* row, const int32_t* cell, const double* fraction, double* sum, int count);
void octavePassNeon(const OctaveRow* row, const int32_t* cell, const double* fraction, double* sum, int count);

// x[i] = ((i + dx) x q) / divisor for i < count (a multiple of 2); sum[i] = 0.
void rowStartSse2(double dx, double q, double divisor, int count, double* x, double* sum);
void rowStartNeon(double dx, double q, double divisor, int count, double* x, double* sum);
// values[i] = sum[i] + 0.25 as a float, stopping at the largest float either side (NaN stays
// NaN), for i < count (a multiple of 2; values has room for count).
void rowEndSse2(const double* sum, int count, float* values);
void rowEndNeon(const double* sum, int count, float* values);
