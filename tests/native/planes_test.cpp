/*
 * Checks the conversion between interleaved 8-bit or 16-bit samples and separate float planes,
 * where 255 or 32768 stands for 1.0. A test fills the fixture's input for readPlanes or puts
 * floats into a PlaneSet itself, and writePlanes then turns the planes into the fixture's output.
 * Both calls take their area from globals.region, so a test that narrows it does so first. Fill
 * values reveal untouched memory: -7 in the planes, 0xA5 in the output.
 */
#include <float.h>
#include <gtest/gtest.h>
#include <math.h>

#include <limits>

#include "render/Planes.h"
#include "tests/common/RenderFixture.h"

using renderfixture::Fixture;

namespace {

struct PlaneSet {
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
    // The pointers refer to the inner vectors' memory, so storage must not be resized once they
    // are taken. No unsigned sample reads as -7, which makes an unwritten element visible.
    PlaneSet(int count, size_t elements) : storage(count, std::vector<float>(elements, -7.0f)) {
        for (auto& s : storage) pointers.push_back(s.data());
    }
    float** data() { return pointers.data(); }
};

}  // namespace

TEST(Planes, EightBitRoundTripKeepsEverySample) {
    Fixture f(256, 2, 3, 1, 5);
    for (int c = 0; c < 256; ++c)
        for (int p = 0; p < 3; ++p) {
            // Row 0 takes each plane through all 256 values, shifted by 85 per plane: column 0
            // holds 0, 85 and 170, so mixed-up planes show.
            f.setIn(0, c, p, (uint32_t)(c + 85 * p) % 256);
            f.setIn(1, c, p, 255 - c);
        }
    PlaneSet planes(3, 512);
    readPlanes(&f.globals, 1, 3, planes.data());
    EXPECT_EQ(planes.storage[0][255], 1.0f);
    EXPECT_EQ(planes.storage[0][1], (float)(1.0 / 255.0));
    writePlanes(&f.globals, 1, 3, planes.data());
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 256; ++c)
            for (int p = 0; p < 3; ++p) ASSERT_EQ(f.outSample(r, c, p), f.sample(f.in, r, c, p)) << r << "," << c;
}

TEST(Planes, SixteenBitRoundTripUpTo32768AndClampsAbove) {
    const int width = 16400;  // two rows: samples 0 .. 32799
    Fixture f(width, 2, 1, 2);
    for (int v = 0; v < 2 * width; ++v) f.setIn(v / width, v % width, 0, (uint32_t)v);
    // The last sample would be 32799; the largest 16-bit value tests the clamp at its far end.
    f.setIn(1, width - 1, 0, 65535);
    PlaneSet planes(1, 2 * width);
    readPlanes(&f.globals, 2, 1, planes.data());
    // Index 32768 is row 1, column 16368.
    EXPECT_EQ(planes.storage[0][32768], 1.0f);
    EXPECT_EQ(planes.storage[0][16384], 0.5f);
    writePlanes(&f.globals, 2, 1, planes.data());
    for (int v = 0; v < 2 * width; ++v)
        ASSERT_EQ(f.outSample(v / width, v % width, 0), v <= 32768 ? (uint32_t)v : 32768u) << v;
}

// Rounding half up with a top clamp; what the renderer never hands over (below 0, NaN,
// infinities) still gives a defined sample.
TEST(Planes, WriteConvertsRoundsAndClamps) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // 0.998 x 255 + 0.5 = 254.99 truncates to 254, while 1/510 is half an 8-bit step and rounds up
    // to 1.
    struct Case {
        float v;
        uint32_t eight, sixteen;
    } cases[] = {
        {0.0f, 0, 0},       {0.25f, 64, 8192}, {0.5f, 128, 16384},    {1.0f, 255, 32768},
        {1.2f, 255, 32768}, {0.001f, 0, 33},   {0.998f, 254, 32702},  {-0.001f, 0, 0},
        {-0.3f, 0, 0},      {-1e30f, 0, 0},    {nan, 0, 0},           {-nan, 0, 0},
        {inf, 255, 32768},  {-inf, 0, 0},      {FLT_MAX, 255, 32768}, {1.0f / 510, 1, 64},
    };
    const int n = (int)(sizeof cases / sizeof cases[0]);
    for (int bps : {1, 2}) {
        Fixture f(n, 1, 1, bps);
        PlaneSet planes(1, n);
        for (int i = 0; i < n; ++i) planes.storage[0][i] = cases[i].v;
        writePlanes(&f.globals, bps, 1, planes.data());
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(f.outSample(0, i, 0), bps == 1 ? cases[i].eight : cases[i].sixteen)
                << "v = " << cases[i].v << ", " << bps * 8 << "-bit";
    }
}

// Rows start at their row stride plus the column stride; pixels step by all planes even when
// fewer are converted; nothing outside the region is read or written.
TEST(Planes, RegionStridesAndPartialPlanes) {
    Fixture f(7, 6, 4, 2, 6);
    // Each value spells its position: plane 2, row 4, column 3 holds 2043.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 7; ++c)
            for (int p = 0; p < 4; ++p) f.setIn(r, c, p, (uint32_t)(1000 * p + 10 * r + c));
    f.globals.region = Rect{2, 1, 5, 4};  // 3 rows, 3 columns
    PlaneSet planes(3, 9);
    readPlanes(&f.globals, 2, 3, planes.data());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int p = 0; p < 3; ++p)
                EXPECT_EQ(planes.storage[p][r * 3 + c], (float)((1000 * p + 10 * (r + 2) + c + 1) / 32768.0));
    writePlanes(&f.globals, 2, 3, planes.data());
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 7; ++c)
            for (int p = 0; p < 4; ++p) {
                bool inside = r >= 2 && r < 5 && c >= 1 && c < 4 && p < 3;
                // The fourth plane keeps the 0xA5 fill even inside the region, because only three
                // planes are converted.
                EXPECT_EQ(f.outSample(r, c, p), inside ? f.sample(f.in, r, c, p) : 0xA5A5u)
                    << r << "," << c << "," << p;
            }
    // Seven pixels of four 2-byte samples take 56 bytes; the 6 bytes after them are padding.
    for (int r = 0; r < 6; ++r)  // row padding untouched
        for (int b = 0; b < 6; ++b) EXPECT_EQ(f.out[(size_t)r * f.rowBytes() + 7 * 8 + b], 0xA5);
}

TEST(Planes, EmptyRegionsReadAndWriteNothing) {
    // In order: no rows, bottom above top, no columns, right before left.
    const Rect empty[] = {{3, 0, 3, 4}, {4, 0, 2, 4}, {0, 2, 4, 2}, {0, 3, 4, 1}};
    for (const Rect& region : empty) {
        Fixture f(4, 4, 1, 1);
        f.globals.region = region;
        PlaneSet planes(1, 16);
        readPlanes(&f.globals, 1, 1, planes.data());
        writePlanes(&f.globals, 1, 1, planes.data());
        for (float v : planes.storage[0]) EXPECT_EQ(v, -7.0f);
        for (uint8_t b : f.out) EXPECT_EQ(b, 0xA5);
    }
}
