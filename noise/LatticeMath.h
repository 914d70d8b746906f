// The lattice arithmetic that noise3 and the row kernels share, and the turbulence tail.
#pragma once

#include <math.h>
#include <stdint.h>

namespace noisemath {

const int kMask = 255;
const double kOffset = 4096.0;
// Octave counts up to this are summed in the plain loop (the dialog offers 0..10).
const int32_t kPlainOctaves = 16;

inline double sCurve(double t) { return (3.0 - 2.0 * t) * t * t; }
inline double lerp(double s, double p, double q) { return p + s * (q - p); }
inline double dot(const double* g, double a, double b, double c) { return (c * g[2] + b * g[1]) + a * g[0]; }

// Whether t truncates to a 32-bit integer.
inline bool inTruncationRange(double t) { return t > -2147483649.0 && t < 2147483648.0; }

struct Axis {
    int b0, b1;
    double r0, r1;
};

// t beyond the 32-bit range (unreachable within the parameter ranges): the integer part is
// taken at full width, so the cell index is its low eight bits and the fraction t - n stays
// exact and within (-1, 1). From 2^63 on every double is a multiple of 256; infinity and NaN
// count as a lattice coordinate too.
inline void setupWide(double t, Axis* a) {
    if (!(fabs(t) < 9223372036854775808.0)) {
        a->b0 = 0;
        a->r0 = 0.0;
        return;
    }
    int64_t n = (int64_t)t;
    a->b0 = (int)((uint64_t)n & kMask);
    a->r0 = t - (double)n;
}

inline Axis setup(double c) {
    double t = c + kOffset;
    Axis a;
    if (inTruncationRange(t)) {
        int32_t n = (int32_t)t;  // truncation toward zero
        a.b0 = (int)((uint32_t)n & kMask);
        a.r0 = t - (double)n;
    } else {
        setupWide(t, &a);
    }
    a.b1 = (a.b0 + 1) & kMask;
    a.r1 = a.r0 - 1.0;
    return a;
}

}  // namespace noisemath

// Octaves `first` .. octaves - 1 of the turbulence sum, from the point, sum and amplitude that
// the first `first` octaves left; the scalar sum beyond the plain loop.
double turbulenceTail(double x, double y, double z, int32_t first, int32_t octaves, double lacunarity, double gain,
                      double sum, double amplitude);
