// Row kernel passes, two pixels per NEON vector (aarch64). Separate multiplies and adds in the
// scalar order of noise3 (the build never contracts them into fused ones), so every lane rounds
// as the scalar code does.
#include <arm_neon.h>
#include <float.h>

#include "noise/NoiseRowKernels.h"

namespace {

inline float64x2_t lerp(float64x2_t s, float64x2_t p, float64x2_t q) {
    return vaddq_f64(p, vmulq_f64(s, vsubq_f64(q, p)));
}

// Corner k of cells a and b (pixels 0 and 1) at x fraction r: y/z part + r x gradient x.
inline float64x2_t corner(const double* a, const double* b, int k, float64x2_t r) {
    float64x2_t pa = vld1q_f64(a + 2 * k);
    float64x2_t pb = vld1q_f64(b + 2 * k);
    return vaddq_f64(vzip1q_f64(pa, pb), vmulq_f64(r, vzip2q_f64(pa, pb)));
}

}  // namespace

void cellPassNeon(double* x, int32_t* cell, double* fraction, int count, double lacunarity) {
    const float64x2_t offset = vdupq_n_f64(4096.0);
    const float64x2_t l = vdupq_n_f64(lacunarity);
    const int32x2_t mask = vdup_n_s32(255);
    for (int i = 0; i < count; i += 2) {
        float64x2_t v = vld1q_f64(x + i);
        float64x2_t t = vaddq_f64(v, offset);
        // Toward zero at 64 bits: within the 32-bit range the same integer as a 32-bit truncation.
        int64x2_t n = vcvtq_s64_f64(t);
        vst1q_f64(fraction + i, vsubq_f64(t, vcvtq_f64_s64(n)));
        vst1_s32(cell + i, vand_s32(vmovn_s64(n), mask));
        vst1q_f64(x + i, vmulq_f64(v, l));
    }
}

void octavePassNeon(const OctaveRow* row, const int32_t* cell, const double* fraction, double* sum, int count) {
    const double* cells = row->cells;
    const float64x2_t one = vdupq_n_f64(1.0), two = vdupq_n_f64(2.0), three = vdupq_n_f64(3.0);
    const float64x2_t sy = vdupq_n_f64(row->sy), sz = vdupq_n_f64(row->sz);
    const float64x2_t amplitude = vdupq_n_f64(row->amplitude);
    for (int i = 0; i < count; i += 2) {
        const double* a0 = cells + 8 * cell[i];
        const double* b0 = cells + 8 * cell[i + 1];
        const double* a1 = a0 + 8;
        const double* b1 = b0 + 8;
        float64x2_t r0 = vld1q_f64(fraction + i);
        float64x2_t r1 = vsubq_f64(r0, one);
        float64x2_t sx = vmulq_f64(vmulq_f64(vsubq_f64(three, vmulq_f64(two, r0)), r0), r0);
        float64x2_t a = lerp(sx, corner(a0, b0, 0, r0), corner(a1, b1, 0, r1));
        float64x2_t b = lerp(sx, corner(a0, b0, 1, r0), corner(a1, b1, 1, r1));
        float64x2_t c = lerp(sy, a, b);
        a = lerp(sx, corner(a0, b0, 2, r0), corner(a1, b1, 2, r1));
        b = lerp(sx, corner(a0, b0, 3, r0), corner(a1, b1, 3, r1));
        float64x2_t d = lerp(sy, a, b);
        // The sign bit cleared, as fabs does (a NaN stays the same NaN).
        float64x2_t n = vabsq_f64(lerp(sz, c, d));
        vst1q_f64(sum + i, vaddq_f64(vmulq_f64(n, amplitude), vld1q_f64(sum + i)));
    }
}

void rowStartNeon(double dx, double q, double divisor, int count, double* x, double* sum) {
    const float64x2_t d = vdupq_n_f64(dx), s = vdupq_n_f64(q), k = vdupq_n_f64(divisor), two = vdupq_n_f64(2.0);
    const double first[2] = {0.0, 1.0};
    float64x2_t i = vld1q_f64(first);
    for (int n = 0; n < count; n += 2, i = vaddq_f64(i, two)) {
        vst1q_f64(x + n, vdivq_f64(vmulq_f64(vaddq_f64(i, d), s), k));
        vst1q_f64(sum + n, vdupq_n_f64(0.0));
    }
}

void rowEndNeon(const double* sum, int count, float* values) {
    const float64x2_t quarter = vdupq_n_f64(0.25), top = vdupq_n_f64(FLT_MAX), bottom = vdupq_n_f64(-FLT_MAX);
    for (int n = 0; n < count; n += 2) {
        float64x2_t v = vaddq_f64(vld1q_f64(sum + n), quarter);
        // Compared, not min/max: a NaN compares false and stays itself.
        v = vbslq_f64(vcgtq_f64(v, top), top, v);
        v = vbslq_f64(vcltq_f64(v, bottom), bottom, v);
        vst1_f32(values + n, vcvt_f32_f64(v));
    }
}
