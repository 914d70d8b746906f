// Row kernel passes, two pixels per SSE2 vector. Separate multiplies and adds in the scalar
// order of noise3, so every lane rounds as the scalar code does.
#include <emmintrin.h>
#include <float.h>

#include "noise/NoiseRowKernels.h"

namespace {

// Gives p at s = 0 and moves toward q as s grows; p = 2, q = 6, s = 0.25 gives 2 + 0.25 x 4 = 3.
inline __m128d lerp(__m128d s, __m128d p, __m128d q) { return _mm_add_pd(p, _mm_mul_pd(s, _mm_sub_pd(q, p))); }

// Corner k of cells a and b (pixels 0 and 1) at x fraction r: y/z part + r x gradient x.
inline __m128d corner(const double* a, const double* b, int k, __m128d r) {
    // The pairs sit at 16-byte steps in the table; unpacking turns two of them into one vector of
    // y/z parts and one of x gradients, with pixel 0 in the low lane.
    __m128d pa = _mm_loadu_pd(a + 2 * k);
    __m128d pb = _mm_loadu_pd(b + 2 * k);
    return _mm_add_pd(_mm_unpacklo_pd(pa, pb), _mm_mul_pd(r, _mm_unpackhi_pd(pa, pb)));
}

}  // namespace

void cellPassSse2(double* x, int32_t* cell, double* fraction, int count, double lacunarity) {
    const __m128d offset = _mm_set1_pd(4096.0);
    const __m128d l = _mm_set1_pd(lacunarity);
    const __m128i mask = _mm_set1_epi32(255);
    for (int i = 0; i < count; i += 2) {
        __m128d v = _mm_load_pd(x + i);
        __m128d t = _mm_add_pd(v, offset);
        // The two integers land in the low half of n, which is why the store below writes just 64
        // bits, cell[i] and cell[i + 1].
        __m128i n = _mm_cvttpd_epi32(t);
        _mm_store_pd(fraction + i, _mm_sub_pd(t, _mm_cvtepi32_pd(n)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cell + i), _mm_and_si128(n, mask));
        // The scaled x replaces the old one only after v has supplied this octave's cell and
        // fraction.
        _mm_store_pd(x + i, _mm_mul_pd(v, l));
    }
}

void octavePassSse2(const OctaveRow* row, const int32_t* cell, const double* fraction, double* sum, int count) {
    const double* cells = row->cells;
    const __m128d one = _mm_set1_pd(1.0), two = _mm_set1_pd(2.0), three = _mm_set1_pd(3.0);
    const __m128d sy = _mm_set1_pd(row->sy), sz = _mm_set1_pd(row->sz);
    const __m128d amplitude = _mm_set1_pd(row->amplitude);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
    for (int i = 0; i < count; i += 2) {
        // Cells are eight doubles wide, so cell 3 starts at cells + 24 and its right-hand
        // neighbour at cells + 32. For cell 255 that neighbour is the repeated cell 256.
        const double* a0 = cells + 8 * cell[i];
        const double* b0 = cells + 8 * cell[i + 1];
        const double* a1 = a0 + 8;
        const double* b1 = b0 + 8;
        __m128d r0 = _mm_load_pd(fraction + i);
        __m128d r1 = _mm_sub_pd(r0, one);
        __m128d sx = _mm_mul_pd(_mm_mul_pd(_mm_sub_pd(three, _mm_mul_pd(two, r0)), r0), r0);
        __m128d a = lerp(sx, corner(a0, b0, 0, r0), corner(a1, b1, 0, r1));
        __m128d b = lerp(sx, corner(a0, b0, 1, r0), corner(a1, b1, 1, r1));
        // Interpolation runs along x, then y, then z; another order would round differently from
        // noise3.
        __m128d c = lerp(sy, a, b);
        a = lerp(sx, corner(a0, b0, 2, r0), corner(a1, b1, 2, r1));
        b = lerp(sx, corner(a0, b0, 3, r0), corner(a1, b1, 3, r1));
        __m128d d = lerp(sy, a, b);
        __m128d n = _mm_and_pd(lerp(sz, c, d), magnitude);
        _mm_store_pd(sum + i, _mm_add_pd(_mm_mul_pd(n, amplitude), _mm_load_pd(sum + i)));
    }
}

void rowStartSse2(double dx, double q, double divisor, int count, double* x, double* sum) {
    const __m128d d = _mm_set1_pd(dx), s = _mm_set1_pd(q), k = _mm_set1_pd(divisor), two = _mm_set1_pd(2.0);
    // _mm_set_pd takes the high lane first, so the low lane starts at pixel 0 and the high lane at
    // pixel 1.
    __m128d i = _mm_set_pd(1.0, 0.0);
    for (int n = 0; n < count; n += 2, i = _mm_add_pd(i, two)) {
        // The division stays last: scaling by a precomputed q / divisor could round differently
        // from the scalar position. With dx = 10, q = 2 and divisor = 4 the first two pixels lie
        // at 5 and 5.5.
        _mm_store_pd(x + n, _mm_div_pd(_mm_mul_pd(_mm_add_pd(i, d), s), k));
        _mm_store_pd(sum + n, _mm_setzero_pd());
    }
}

void rowEndSse2(const double* sum, int count, float* values) {
    // The limits are applied in double, before narrowing, since a larger value could become
    // infinity as a float.
    const __m128d quarter = _mm_set1_pd(0.25), top = _mm_set1_pd(FLT_MAX), bottom = _mm_set1_pd(-FLT_MAX);
    for (int n = 0; n < count; n += 2) {
        // min and max give their second operand for NaN: the sum itself.
        __m128d v = _mm_max_pd(bottom, _mm_min_pd(top, _mm_add_pd(_mm_load_pd(sum + n), quarter)));
        // Writes exactly two floats and needs no 16-byte alignment of values.
        _mm_storel_pi(reinterpret_cast<__m64*>(values + n), _mm_cvtpd_ps(v));
    }
}
