#include "noise/Noise.h"

#include <math.h>

#include "noise/LatticeMath.h"

using namespace noisemath;

namespace {

const int kLattice = 256;
// A bound on |noise3| for every input: fractions lie in (-1, 1), so corner offsets lie in
// (-2, 1), dot products below 6, cubic weights in [0, 5], and each of the three interpolation
// levels grows the bound at most elevenfold (6 x 11^3 = 7986).
const double kNoiseBound = 8192.0;

NoiseLattice lattice = {1, {}, {}};

// Maps a draw to one of the 512 values -1, -255/256, ..., 255/256.
double component(int draw) { return (double)((draw % 512) - 256) * (1.0 / 256.0); }

void buildNoiseLattice() {
    MsvcRandom generator = {1};
    for (int i = 0; i < kLattice; ++i) {
        lattice.permutation[i] = i;
        // A 1-D and a 2-D gradient that noise3 never reads; their draws keep the sequence.
        for (int k = 0; k < 3; ++k) msvcRand(&generator);
        int dx = msvcRand(&generator);
        int dy = msvcRand(&generator);
        int dz = msvcRand(&generator);
        gradientFromDraws(dx, dy, dz, lattice.gradients[i]);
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

}  // namespace

void gradientFromDraws(int drawX, int drawY, int drawZ, double gradient[3]) {
    double gx = component(drawX);
    double gy = component(drawY);
    double gz = component(drawZ);
    double length = sqrt((gx * gx + gy * gy) + gz * gz);
    // A zero draw has no direction: it stays the zero vector and contributes nothing.
    double r = length > 0.0 ? 1.0 / length : 0.0;
    gradient[0] = gx * r;
    gradient[1] = gy * r;
    gradient[2] = gz * r;
}

int msvcRand(MsvcRandom* generator) {
    generator->state = generator->state * 214013u + 2531011u;
    return (int)((generator->state >> 16) & 0x7FFF);
}

const NoiseLattice* noiseLattice() { return &lattice; }

void prepareNoiseLattice() {
    if (lattice.tablesPending) {
        lattice.tablesPending = 0;
        buildNoiseLattice();
    }
}

double noise3(const double point[3]) {
    prepareNoiseLattice();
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

// Octaves from `first` on, for counts beyond the dialog's. Leaves out only what can't change
// the result: after a NaN sum; when |gain| <= 1 and no term of at most kNoiseBound x |amplitude|
// can move the sum any more (the amplitude never grows again); when |lacunarity| <= 1 and the
// point has shrunk so far that every point no farther from the origin lands on the lattice
// point at the offset, where every later noise is 0. That takes 4096 - |c| == 4096 (|c| up to
// 2^-42): 4096 + c rounds to 4096 up to 2^-41, and a negative lacunarity flips the sign. A
// point that stays where it is reuses its noise.
double turbulenceTail(double x, double y, double z, int32_t first, int32_t octaves, double lacunarity, double gain,
                      double sum, double amplitude) {
    bool bounded = fabs(gain) <= 1.0;
    bool shrinking = bounded && fabs(lacunarity) <= 1.0;
    double n = 0.0;
    double px = 0.0, py = 0.0, pz = 0.0;
    bool known = false;
    for (int32_t k = first; k < octaves; ++k) {
        if (sum != sum) return sum;
        if (bounded) {
            double reach = kNoiseBound * fabs(amplitude);
            if (sum + reach == sum && sum - reach == sum) return sum;
        }
        if (shrinking && kOffset - fabs(x) == kOffset && kOffset - fabs(y) == kOffset && kOffset - fabs(z) == kOffset)
            return sum;
        if (!(known && x == px && y == py && z == pz)) {
            double point[3] = {x, y, z};
            n = noise3(point);
            px = x;
            py = y;
            pz = z;
            known = true;
        }
        sum = fabs(n) * amplitude + sum;
        amplitude = amplitude * gain;
        x = x * lacunarity;
        y = y * lacunarity;
        z = lacunarity * z;
    }
    return sum;
}

double turbulence(double x, double y, double z, int32_t octaves, double lacunarity, double gain) {
    double sum = 0.0;
    double amplitude = 1.0;
    if (octaves <= 0) return 0.0;
    int32_t plain = octaves < kPlainOctaves ? octaves : kPlainOctaves;
    for (int32_t k = 0; k < plain; ++k) {
        double point[3] = {x, y, z};
        double n = noise3(point);
        sum = fabs(n) * amplitude + sum;
        amplitude = amplitude * gain;
        x = x * lacunarity;
        y = y * lacunarity;
        z = lacunarity * z;
    }
    if (plain == octaves) return sum;
    return turbulenceTail(x, y, z, plain, octaves, lacunarity, gain, sum, amplitude);
}
