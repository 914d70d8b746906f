// Three-dimensional gradient noise on a 256-point lattice, and its turbulence sum.
#pragma once

#include <stdint.h>

// Gradient noise at point (x, y, z); exactly 0 at every lattice point. Builds the lattice on the
// first call. Double precision throughout, in a fixed evaluation order. Defined for every input:
// the result is finite, of magnitude below 8192, and at most about sqrt(3) where no coordinate
// lies below -4096; a coordinate at infinity or NaN counts as a lattice coordinate.
double noise3(const double point[3]);
// Builds the lattice when it is still pending, as the first noise3 call would. Threads that
// share the lattice call it once before they start.
void prepareNoiseLattice();

// Sum over `octaves` of |noise3| x amplitude; amplitude starts at 1 and is multiplied by `gain`,
// the point by `lacunarity`, after every octave. 0 when octaves <= 0 (no noise evaluated).
// Octaves that can no longer change the sum are not evaluated; the result is the same.
double turbulence(double x, double y, double z, int32_t octaves, double lacunarity, double gain);

// The lattice, exposed for tests.
struct NoiseLattice {
    int32_t tablesPending;     // nonzero until the tables are built
    int32_t permutation[514];  // 0..255 a permutation; entry k equals entry k mod 256
    double gradients[514][3];  // unit vectors; entry k equals entry k mod 256
};
// The lattice as it stands: unbuilt (tablesPending set) until the first noise3 call.
const NoiseLattice* noiseLattice();

// Three draws to a unit gradient: each draw d gives the component ((d mod 512) - 256) / 256,
// and the vector is multiplied by the reciprocal of its length. Three draws of 256 (mod 512)
// have no direction and give the zero vector.
void gradientFromDraws(int drawX, int drawY, int drawZ, double gradient[3]);

// The random source: the Microsoft C runtime's rand() from its default state (seed 1).
struct MsvcRandom {
    uint32_t state;
};
int msvcRand(MsvcRandom* generator);  // 0..32767
