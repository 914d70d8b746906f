// Three-dimensional gradient noise on a 256-point lattice, and its turbulence sum.
#pragma once

#include <stdint.h>

// Gradient noise at point (x, y, z); exactly 0 at every lattice point. Builds the lattice on the
// first call. Double precision throughout, in a fixed evaluation order.
double noise3(const double point[3]);

// Sum over `octaves` of |noise3| x amplitude; amplitude starts at 1 and is multiplied by `gain`,
// the point by `lacunarity`, after every octave. 0 when octaves <= 0 (no noise evaluated).
double turbulence(double x, double y, double z, int32_t octaves, double lacunarity, double gain);

// The lattice, exposed for tests.
struct NoiseLattice {
    int32_t tablesPending;        // nonzero until the tables are built
    int32_t permutation[514];     // 0..255 a permutation; entry k equals entry k mod 256
    double gradients[514][3];     // unit vectors; entry k equals entry k mod 256
};
const NoiseLattice* noiseLattice();

// The random source: the Microsoft C runtime's rand() from its default state (seed 1).
struct MsvcRandom {
    uint32_t state;
};
int msvcRand(MsvcRandom* generator);  // 0..32767
