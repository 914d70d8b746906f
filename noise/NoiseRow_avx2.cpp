// Row kernel passes, four pixels per 256-bit vector; compiled for AVX2 (no FMA), used only when
// the processor has it. Separate multiplies and adds in the scalar order of noise3.
#include <immintrin.h>

#include "noise/NoiseRowKernels.h"

namespace {

// A fused multiply-add would round once instead of twice and break the bit-for-bit match with the
// scalar code.
inline __m256d lerp(__m256d s, __m256d p, __m256d q) { return _mm256_add_pd(p, _mm256_mul_pd(s, _mm256_sub_pd(q, p))); }

// Corner k of the cells of pixels 0..3 at x fraction r: y/z part + r x gradient x.
inline __m256d corner(const double* const* c, int k, __m256d r) {
    // Each load fetches one (y/z part, gradient x) pair. Pixels 0 and 2 share a vector because the
    // unpacks work within 128-bit halves: p02 and p13 then interleave to pixel order 0, 1, 2, 3.
    __m256d p02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(c[0] + 2 * k)), _mm_loadu_pd(c[2] + 2 * k),
                                       1);
    __m256d p13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(c[1] + 2 * k)), _mm_loadu_pd(c[3] + 2 * k),
                                       1);
    return _mm256_add_pd(_mm256_unpacklo_pd(p02, p13), _mm256_mul_pd(r, _mm256_unpackhi_pd(p02, p13)));
}

}  // namespace

void cellPassAvx2(double* x, int32_t* cell, double* fraction, int count, double lacunarity) {
    const __m256d offset = _mm256_set1_pd(4096.0);
    const __m256d l = _mm256_set1_pd(lacunarity);
    const __m128i mask = _mm_set1_epi32(255);
    for (int i = 0; i < count; i += 4) {
        __m256d v = _mm256_load_pd(x + i);
        __m256d t = _mm256_add_pd(v, offset);
        // Truncates toward zero. For x = 2.75, t is 4098.75 and n is 4098, so the fraction is 0.75
        // and the cell 4098 & 255 = 2.
        __m128i n = _mm256_cvttpd_epi32(t);
        _mm256_store_pd(fraction + i, _mm256_sub_pd(t, _mm256_cvtepi32_pd(n)));
        _mm_store_si128(reinterpret_cast<__m128i*>(cell + i), _mm_and_si128(n, mask));
        _mm256_store_pd(x + i, _mm256_mul_pd(v, l));
    }
}

void octavePassAvx2(const OctaveRow* row, const int32_t* cell, const double* fraction, double* sum, int count) {
    const double* cells = row->cells;
    const __m256d one = _mm256_set1_pd(1.0), two = _mm256_set1_pd(2.0), three = _mm256_set1_pd(3.0);
    const __m256d sy = _mm256_set1_pd(row->sy), sz = _mm256_set1_pd(row->sz);
    const __m256d amplitude = _mm256_set1_pd(row->amplitude);
    // All bits but the sign, so the AND below takes the absolute value.
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
    for (int i = 0; i < count; i += 4) {
        const double* c0[4] = {cells + 8 * cell[i], cells + 8 * cell[i + 1], cells + 8 * cell[i + 2],
                               cells + 8 * cell[i + 3]};
        const double* c1[4] = {c0[0] + 8, c0[1] + 8, c0[2] + 8, c0[3] + 8};
        __m256d r0 = _mm256_load_pd(fraction + i);
        // Distance to the right-hand corner, used with the c1 cells eight doubles further on; it
        // is r0 - 1, so 0.75 gives -0.25.
        __m256d r1 = _mm256_sub_pd(r0, one);
        // The fade weight (3 - 2r) x r x r, multiplied from left to right to keep the scalar
        // rounding; r = 0.5 gives 2 x 0.5 x 0.5 = 0.5.
        __m256d sx = _mm256_mul_pd(_mm256_mul_pd(_mm256_sub_pd(three, _mm256_mul_pd(two, r0)), r0), r0);
        __m256d a = lerp(sx, corner(c0, 0, r0), corner(c1, 0, r1));
        __m256d b = lerp(sx, corner(c0, 1, r0), corner(c1, 1, r1));
        __m256d c = lerp(sy, a, b);
        // The z0 face is already held in c, so a and b are reused for the two z1 edges.
        a = lerp(sx, corner(c0, 2, r0), corner(c1, 2, r1));
        b = lerp(sx, corner(c0, 3, r0), corner(c1, 3, r1));
        __m256d d = lerp(sy, a, b);
        __m256d n = _mm256_and_pd(lerp(sz, c, d), magnitude);
        _mm256_store_pd(sum + i, _mm256_add_pd(_mm256_mul_pd(n, amplitude), _mm256_load_pd(sum + i)));
    }
}
