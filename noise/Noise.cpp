#include "noise/Noise.h"

#include <math.h>

namespace {

const int kLattice = 256;
const int kMask = 255;
const double kOffset = 4096.0;

NoiseLattice lattice = {1, {}, {}};

// Maps a draw to one of the 512 values -1, -255/256, ..., 255/256.
double component(int draw) { return (double)((draw % 512) - 256) * (1.0 / 256.0); }

void buildNoiseLattice() {
    MsvcRandom generator = {1};
    for (int i = 0; i < kLattice; ++i) {
        lattice.permutation[i] = i;
        // A 1-D and a 2-D gradient that noise3 never reads; their draws keep the sequence.
        for (int k = 0; k < 3; ++k) msvcRand(&generator);
        double gx = component(msvcRand(&generator));
        double gy = component(msvcRand(&generator));
        double gz = component(msvcRand(&generator));
        double length = sqrt((gx * gx + gy * gy) + gz * gz);
        // A zero draw has no direction: it stays the zero vector and contributes nothing.
        double r = length > 0.0 ? 1.0 / length : 0.0;
        lattice.gradients[i][0] = gx * r;
        lattice.gradients[i][1] = gy * r;
        lattice.gradients[i][2] = gz * r;
    }
    for (int k = kMask; k > 0; --k) {
        int j = msvcRand(&generator) % kLattice;
        int t = lattice.permutation[k];
        lattice.permutation[k] = lattice.permutation[j];
        lattice.permutation[j] = t;
    }
    for (int k = kLattice; k < 2 * kLattice + 2; ++k) {
        lattice.permutation[k] = lattice.permutation[k - kLattice];
        for (int c = 0; c < 3; ++c) lattice.gradients[k][c] = lattice.gradients[k - kLattice][c];
    }
}

inline double sCurve(double t) { return (3.0 - 2.0 * t) * t * t; }
inline double lerp(double s, double p, double q) { return p + s * (q - p); }
inline double dot(const double* g, double a, double b, double c) { return (c * g[2] + b * g[1]) + a * g[0]; }

// Integer part truncated toward zero. Outside the 32-bit range (unreachable within the
// parameter ranges) the value saturates instead of overflowing.
inline int32_t truncate32(double t) {
    if (t >= 2147483647.0) return 2147483647;
    if (t <= -2147483648.0) return (-2147483647 - 1);
    if (t != t) return 0;
    return (int32_t)t;
}

struct Axis {
    int b0, b1;
    double r0, r1;
};

inline Axis setup(double c) {
    double t = c + kOffset;
    int32_t n = truncate32(t);
    Axis a;
    a.b0 = (int)((uint32_t)n & kMask);
    a.b1 = (a.b0 + 1) & kMask;
    a.r0 = t - (double)n;
    a.r1 = a.r0 - 1.0;
    return a;
}

}  // namespace

int msvcRand(MsvcRandom* generator) {
    generator->state = generator->state * 214013u + 2531011u;
    return (int)((generator->state >> 16) & 0x7FFF);
}

const NoiseLattice* noiseLattice() {
    if (lattice.tablesPending) {
        lattice.tablesPending = 0;
        buildNoiseLattice();
    }
    return &lattice;
}

double noise3(const double point[3]) {
    if (lattice.tablesPending) {
        lattice.tablesPending = 0;
        buildNoiseLattice();
    }
    Axis x = setup(point[0]);
    Axis y = setup(point[1]);
    Axis z = setup(point[2]);
    const int32_t* p = lattice.permutation;
    int i = p[x.b0];
    int j = p[x.b1];
    int b00 = p[i + y.b0];
    int b10 = p[j + y.b0];
    int b01 = p[i + y.b1];
    int b11 = p[j + y.b1];
    double sx = sCurve(x.r0);
    double sy = sCurve(y.r0);
    double sz = sCurve(z.r0);
    const double(*g)[3] = lattice.gradients;

    double a = lerp(sx, dot(g[b00 + z.b0], x.r0, y.r0, z.r0), dot(g[b10 + z.b0], x.r1, y.r0, z.r0));
    double b = lerp(sx, dot(g[b01 + z.b0], x.r0, y.r1, z.r0), dot(g[b11 + z.b0], x.r1, y.r1, z.r0));
    double c = lerp(sy, a, b);
    a = lerp(sx, dot(g[b00 + z.b1], x.r0, y.r0, z.r1), dot(g[b10 + z.b1], x.r1, y.r0, z.r1));
    b = lerp(sx, dot(g[b01 + z.b1], x.r0, y.r1, z.r1), dot(g[b11 + z.b1], x.r1, y.r1, z.r1));
    double d = lerp(sy, a, b);
    return lerp(sz, c, d);
}

double turbulence(double x, double y, double z, int32_t octaves, double lacunarity, double gain) {
    double sum = 0.0;
    double amplitude = 1.0;
    if (octaves <= 0) return 0.0;
    for (int32_t k = 0; k < octaves; ++k) {
        double point[3] = {x, y, z};
        double n = noise3(point);
        sum = fabs(n) * amplitude + sum;
        amplitude = amplitude * gain;
        x = x * lacunarity;
        y = y * lacunarity;
        z = lacunarity * z;
    }
    return sum;
}
