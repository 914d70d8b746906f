// The noise engine's tests, shared by the native and the Windows test programs so that both
// builds are held to the same bits. The including file defines NOISE_VECTORS_PATH.
#pragma once

#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <limits>
#include <string>
#include <vector>

#include "noise/Noise.h"
#include "tests/common/MiniJson.h"

namespace noisetests {

inline uint64_t bitsOf(double v) {
    uint64_t b;
    memcpy(&b, &v, sizeof b);
    return b;
}

inline double doubleFromBits(uint64_t b) {
    double v;
    memcpy(&v, &b, sizeof v);
    return v;
}

// "0x..." or plain hex digits, up to 16 of them.
inline bool parseHexBits(const std::string& text, uint64_t* out) {
    size_t i = text.compare(0, 2, "0x") == 0 ? 2 : 0;
    if (i == text.size() || text.size() - i > 16) return false;
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) return false;
        v = v << 4 | (uint64_t)d;
    }
    *out = v;
    return true;
}

// A C99 hex float such as "-0x1.9e0acceb0a3d8p+1" (normal numbers and zero), parsed exactly
// without the C runtime, whose strtod need not read hex floats.
inline bool parseHexDouble(const std::string& text, double* out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (text.compare(i, 2, "0x") != 0) return false;
    i += 2;
    uint64_t mantissa = 0;
    int fractionDigits = 0;
    bool point = false;
    int digits = 0;
    for (; i < text.size() && text[i] != 'p'; ++i) {
        char c = text[i];
        if (c == '.') {
            if (point) return false;
            point = true;
            continue;
        }
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0 || ++digits > 14) return false;
        mantissa = mantissa << 4 | (uint64_t)d;
        if (point) ++fractionDigits;
    }
    if (i >= text.size() || digits == 0) return false;
    long exponent = strtol(text.c_str() + i + 1, nullptr, 10);
    double v = ldexp((double)mantissa, (int)exponent - 4 * fractionDigits);  // exact: at most 53 bits
    *out = negative ? -v : v;
    return true;
}

struct TurbulenceSet {
    int octaves;
    double lacunarity, gain;  // float32 values widened to double
    std::string key;          // the member name of its values in each point
};

struct Vectors {
    bool loaded = false;
    std::string error;
    minijson::Value document;
    std::vector<TurbulenceSet> sets;
};

inline const Vectors& vectors() {
    static Vectors v;
    static bool tried = false;
    if (tried) return v;
    tried = true;
    std::string text;
    if (!minijson::readFile(NOISE_VECTORS_PATH, &text)) {
        v.error = std::string("cannot open ") + NOISE_VECTORS_PATH;
        return v;
    }
    if (!minijson::parse(text, &v.document, &v.error)) return v;
    const minijson::Value* sets = v.document.find("turbulenceSets");
    const minijson::Value* points = v.document.find("points");
    if (!sets || sets->kind != minijson::Value::array || !points || points->kind != minijson::Value::array) {
        v.error = "turbulenceSets or points missing";
        return v;
    }
    for (const minijson::Value& s : sets->items) {
        const minijson::Value* octaves = s.find("octaves");
        const minijson::Value* lacunarity = s.find("lacunarity");
        const minijson::Value* gain = s.find("gain");
        const minijson::Value* lacunarityBits = s.find("lacunarityFloat32Hex");
        const minijson::Value* gainBits = s.find("gainFloat32Hex");
        uint64_t lb, gb;
        if (!octaves || !lacunarity || !gain || !lacunarityBits || !gainBits ||
            !parseHexBits(lacunarityBits->text, &lb) || !parseHexBits(gainBits->text, &gb)) {
            v.error = "malformed turbulence set";
            return v;
        }
        uint32_t l32 = (uint32_t)lb, g32 = (uint32_t)gb;
        float lf, gf;
        memcpy(&lf, &l32, sizeof lf);
        memcpy(&gf, &g32, sizeof gf);
        // The member names spell the decimal values as the file does ("turbulence_10_5.0_0.5").
        char key[96];
        std::string ls = lacunarity->numeric == floor(lacunarity->numeric) ? "%.1f" : "%g";
        std::string pattern = "turbulence_%d_" + ls + "_%g";
        snprintf(key, sizeof key, pattern.c_str(), (int)octaves->numeric, lacunarity->numeric, gain->numeric);
        v.sets.push_back(TurbulenceSet{(int)octaves->numeric, (double)lf, (double)gf, key});
    }
    v.loaded = true;
    return v;
}

inline const minijson::Value& points() { return *vectors().document.find("points"); }

// The expected value of `key` in a point: its bits, checked against its hex float spelling.
// False for a null (not evaluated) value.
inline bool expected(const minijson::Value& point, const std::string& key, uint64_t* bits) {
    const minijson::Value* hex = point.find(key);
    const minijson::Value* raw = point.find(key + "_bits");
    EXPECT_TRUE(hex && raw) << key << " missing";
    if (!hex || !raw || hex->kind == minijson::Value::null) return false;
    double fromHex = 0;
    EXPECT_TRUE(parseHexDouble(hex->text, &fromHex)) << hex->text;
    EXPECT_TRUE(parseHexBits(raw->text, bits)) << raw->text;
    EXPECT_EQ(bitsOf(fromHex), *bits) << key << ": hex float and bits disagree";
    return true;
}

inline void pointOf(const minijson::Value& point, double p[3]) {
    const char* axes[3] = {"x", "y", "z"};
    for (int a = 0; a < 3; ++a) {
        const minijson::Value* c = point.find(axes[a]);
        ASSERT_TRUE(c && parseHexDouble(c->text, &p[a])) << axes[a];
    }
}

inline std::string describe(const double p[3]) {
    char text[160];
    snprintf(text, sizeof text, "(%.17g, %.17g, %.17g)", p[0], p[1], p[2]);
    return text;
}

// The sum exactly as written, octave by octave, for comparison with the optimised one.
inline double plainTurbulence(double x, double y, double z, int32_t octaves, double lacunarity, double gain) {
    double sum = 0.0, amplitude = 1.0;
    if (octaves <= 0) return 0.0;
    for (int32_t k = 0; k < octaves; ++k) {
        double point[3] = {x, y, z};
        sum = fabs(noise3(point)) * amplitude + sum;
        amplitude = amplitude * gain;
        x = x * lacunarity;
        y = y * lacunarity;
        z = lacunarity * z;
    }
    return sum;
}

inline double noiseAt(double x, double y, double z) {
    double p[3] = {x, y, z};
    return noise3(p);
}

}  // namespace noisetests

TEST(NoiseVectors, Noise3MatchesEveryVectorBitForBit) {
    using namespace noisetests;
    ASSERT_TRUE(vectors().loaded) << vectors().error;
    int checked = 0, wrong = 0;
    for (const minijson::Value& point : points().items) {
        double p[3];
        pointOf(point, p);
        uint64_t want;
        if (!expected(point, "noise3", &want)) continue;
        ++checked;
        uint64_t got = bitsOf(noise3(p));
        if (got != want && ++wrong <= 5)
            ADD_FAILURE() << "noise3" << describe(p) << " = " << doubleFromBits(got) << ", want "
                          << doubleFromBits(want);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(checked, (int)points().items.size());
}

TEST(NoiseVectors, TurbulenceMatchesEveryVectorBitForBit) {
    using namespace noisetests;
    ASSERT_TRUE(vectors().loaded) << vectors().error;
    ASSERT_EQ(vectors().sets.size(), 3u);
    for (const TurbulenceSet& set : vectors().sets) {
        int checked = 0, wrong = 0;
        for (const minijson::Value& point : points().items) {
            double p[3];
            pointOf(point, p);
            uint64_t want;
            if (!expected(point, set.key, &want)) continue;
            ++checked;
            uint64_t got = bitsOf(turbulence(p[0], p[1], p[2], set.octaves, set.lacunarity, set.gain));
            if (got != want && ++wrong <= 5)
                ADD_FAILURE() << set.key << describe(p) << " = " << doubleFromBits(got) << ", want "
                              << doubleFromBits(want);
        }
        EXPECT_EQ(wrong, 0) << set.key;
        EXPECT_GT(checked, 150) << set.key;
    }
}

TEST(MsvcRandom, DefaultStateGivesTheRuntimeSequence) {
    MsvcRandom generator = {1};
    const int first[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int want : first) EXPECT_EQ(msvcRand(&generator), want);
}

TEST(NoiseLattice, PermutationAndGradientsRepeatModulo256) {
    noisetests::noiseAt(0.5, 0.5, 0.5);
    const NoiseLattice* lattice = noiseLattice();
    ASSERT_EQ(lattice->tablesPending, 0);
    std::vector<int> seen(256, 0);
    for (int k = 0; k < 256; ++k) {
        ASSERT_GE(lattice->permutation[k], 0);
        ASSERT_LT(lattice->permutation[k], 256);
        ++seen[lattice->permutation[k]];
    }
    for (int v = 0; v < 256; ++v) EXPECT_EQ(seen[v], 1) << v;
    for (int k = 256; k < 514; ++k) {
        EXPECT_EQ(lattice->permutation[k], lattice->permutation[k % 256]) << k;
        for (int c = 0; c < 3; ++c) EXPECT_EQ(lattice->gradients[k][c], lattice->gradients[k % 256][c]) << k;
    }
    for (int k = 0; k < 256; ++k) {
        const double* g = lattice->gradients[k];
        EXPECT_NEAR(sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]), 1.0, 4e-16) << k;
    }
}

TEST(NoiseLattice, GradientFromDraws) {
    double g[3];
    gradientFromDraws(900, 737, 364, g);  // (132, -31, 108) / 256
    double length = sqrt(30049.0);
    EXPECT_NEAR(g[0], 132 / length, 2e-16);
    EXPECT_NEAR(g[1], -31 / length, 2e-16);
    EXPECT_NEAR(g[2], 108 / length, 2e-16);
    EXPECT_NEAR(g[0], 0.761481, 1e-6);
    EXPECT_NEAR(g[1], -0.178833, 1e-6);
    EXPECT_NEAR(g[2], 0.623030, 1e-6);
    gradientFromDraws(256, 768, 32512, g);  // no direction
    EXPECT_EQ(g[0], 0.0);
    EXPECT_EQ(g[1], 0.0);
    EXPECT_EQ(g[2], 0.0);
}

TEST(Noise3, ZeroAtLatticePoints) {
    const double points[][3] = {{0, 0, 0},      {1, 2, 3},          {-1, -7, 255},          {256, -256, 512},
                                {-4096, 5, -3}, {-5000, -9000, 17}, {2147479551, 0, -4097}, {1e300, -1e300, 0}};
    for (const auto& p : points) EXPECT_EQ(noise3(p), 0.0) << noisetests::describe(p);
}

// Within the 32-bit range and beyond it, in both directions from -4096, the lattice repeats
// every 256 units: dyadic points keep t exact, so the values agree bit for bit.
TEST(Noise3, RepeatsEvery256Units) {
    const double base[][3] = {{0.375, 1.625, 2.0625}, {-3.25, 100.5, -0.125}, {-5000.75, 0.5, 3.5}};
    const double shifts[] = {256.0, -256.0, 65536.0, 4294967296.0, -4294967296.0, 1099511627776.0};
    for (const auto& p : base) {
        double v = noise3(p);
        EXPECT_NE(v, 0.0);
        for (double s : shifts) {
            for (int axis = 0; axis < 3; ++axis) {
                double q[3] = {p[0], p[1], p[2]};
                q[axis] += s;
                // Stay on one side of -4096: below it the fraction runs the other way.
                if ((p[axis] + 4096 < 0) != (q[axis] + 4096 < 0)) continue;
                EXPECT_EQ(noisetests::bitsOf(noise3(q)), noisetests::bitsOf(v))
                    << noisetests::describe(p) << " shifted by " << s << " on axis " << axis;
            }
        }
    }
}

// Coordinates from a kept or played-back parameter block can be anything: the value stays
// finite and bounded; infinity and NaN count as lattice coordinates.
TEST(Noise3, FiniteForAnyCoordinate) {
    const double inf = HUGE_VAL, nan = std::numeric_limits<double>::quiet_NaN();
    const double odd[] = {nan, inf, -inf, 1e300, -1e300, 2147483648.5, -2147487744.5, 9.3e18, -9.3e18, -1e9 - 0.5};
    double worst = 0;
    for (double a : odd) {
        for (double b : {0.3, -7000.7, a}) {
            double p[3] = {a, b, 0.6};
            double v = noise3(p);
            EXPECT_TRUE(v == v && fabs(v) < 8192.0) << noisetests::describe(p) << " -> " << v;
            worst = fabs(v) > worst ? fabs(v) : worst;
        }
    }
    double p[3] = {nan, inf, -inf};
    EXPECT_EQ(noise3(p), 0.0);
    double q[3] = {nan, 0.25, 0.5};
    double r[3] = {0.0, 0.25, 0.5};
    EXPECT_EQ(noise3(q), noise3(r));
}

TEST(Turbulence, EdgeCases) {
    using noisetests::noiseAt;
    const double x = 1.3, y = -0.7, z = 2.2;
    for (int octaves : {0, -1, -32768}) EXPECT_EQ(turbulence(x, y, z, octaves, 2.5, 0.5), 0.0) << octaves;
    for (int octaves : {1, 5, 10, 40}) EXPECT_EQ(turbulence(0, 0, 0, octaves, 2.5, 0.5), 0.0) << octaves;
    double n = fabs(noiseAt(x, y, z));
    EXPECT_EQ(turbulence(x, y, z, 5, 2.5, 0.0), n);
    EXPECT_EQ(turbulence(x, y, z, 3, 1.0, 0.5), ((n + n * 0.5) + n * 0.25));
    EXPECT_EQ(turbulence(x, y, z, 10, 0.0, 1.0), n);
    EXPECT_LT(turbulence(x, y, z, 2, 2.5, -1.0), n);
}

// Beyond the plain loop octaves are left out only where they can't change the sum: every long
// run, sensible or not, gives the bits of the sum written out in full.
TEST(Turbulence, LongRunsGiveTheFullSum) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;
    struct Case {
        int octaves;
        double lacunarity, gain;
    } cases[] = {
        {17, 2.5, 0.5},     {100, 2.5, 0.5},    {32767, 2.5, 0.5},   {3000, 5.0, 0.99},  {2000, 0.5, 0.5},
        {2000, 0.999, 1.0}, {32767, 1.0, 1.0},  {5000, 1.0, 1.5},    {5000, 0.0, 1.0},   {5000, 0.0, 2.0},
        {3000, -1.0, -1.0}, {3000, 2.5, -0.75}, {3000, -2.5, 0.5},   {2000, 1e300, 0.5}, {2000, inf, 0.5},
        {2000, 2.5, inf},   {2000, nan, 0.5},   {2000, 2.5, nan},    {2000, 1.01, 1.0},  {20, 2.5, 0.0},
        {2000, 1.0, 0.5},   {3000, 1.0, 0.9},   {3000, 1.0001, 0.9}, {3000, -1.0, 0.7},  {3000, 0.99, 0.95},
    };
    // 0x1p-41 + 4096 rounds to 4096, but -0x1p-41 + 4096 does not: a negative lacunarity
    // moves it off the lattice point again.
    const double points[][3] = {{0.0, 0.0, 0.0},  {1.37, -0.62, 0.0},  {-4100.2, 3.3, 7.9},
                                {0.4, 2e9, -3.1}, {0x1p-41, 0.0, 0.0}, {0.0, 0x1p-41, -0x1p-43}};
    for (const Case& c : cases) {
        for (const auto& p : points) {
            double fast = turbulence(p[0], p[1], p[2], c.octaves, c.lacunarity, c.gain);
            double full = noisetests::plainTurbulence(p[0], p[1], p[2], c.octaves, c.lacunarity, c.gain);
            bool same = noisetests::bitsOf(fast) == noisetests::bitsOf(full) || (fast != fast && full != full);
            EXPECT_TRUE(same) << c.octaves << " octaves, lacunarity " << c.lacunarity << ", gain " << c.gain << " at "
                              << noisetests::describe(p) << ": " << fast << " vs " << full;
        }
    }
}
