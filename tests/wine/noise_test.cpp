// The noise engine as the module compiles it, held to the same vectors as the native build,
// and the module's renders held to the same arithmetic.
#define NOISE_VECTORS_PATH WISP_TESTDATA_DIR "/noise-vectors.json"
#include "tests/common/NoiseTests.h"
#include "tests/common/TurbulenceRowTests.h"

#include <limits>

#include "standin/Host.h"
#include "tests/common/RenderFixture.h"
#include "tests/wine/RealModule.h"

// Whole runs of the module, sensible and played-back parameter blocks alike: every sample as
// the arithmetic gives it.
TEST(ModuleRender, MatchesTheArithmeticBitForBit) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Besides ordinary values the cases hold a zero, a NaN, an infinity, a float near the top of
    // its range and the limits of 16-bit integers, across grey and RGB, both sample sizes, and
    // with or without alpha.
    struct Case {
        int colourPlanes, bytesPerSample;
        bool alpha;
        NoiseParameters parameters;
    } cases[] = {
        {3, 1, false, {2.5f, 2.5f, 0.5f, 5, 0, 0, 0}},
        {3, 2, true, {1.37f, 3.1f, 0.8f, 10, -1000, 999, 321}},
        {1, 1, true, {10.0f, 0.0f, 1.0f, 7, 13, -250, -1000}},
        {1, 2, false, {4.0f, 5.0f, 0.0f, 3, 500, 7, 12}},
        {3, 1, false, {0.0f, 2.5f, 0.5f, 5, 0, 0, 0}},
        {3, 2, false, {2.5f, 2.5f, nan, 5, 9, 0, 0}},
        {3, 1, false, {2.5f, 2.5f, 0.5f, 32767, -32768, 32767, 5}},
        {3, 2, false, {2.5f, inf, 0.5f, 5, 3, 0, 0}},
        {1, 1, false, {2.5f, 2.5f, 3e38f, 12, 7, 0, 0}},
    };
    for (const Case& c : cases) {
        standin::HostConfig config;
        // The two colours differ in every channel, so a swapped plane or swapped colours would
        // show in the samples.
        config.foreground = PSRGBColor{1000, 40000, 65535};
        config.background = PSRGBColor{65535, 123, 0};
        standin::Image image = standin::blankImage(29, 13, c.colourPlanes, c.alpha, c.bytesPerSample);
        standin::Host host(wisptest::realEntry(), image, config);
        // The parameter block exists only once the module has handled a call, so prepare comes
        // first. The case's values then overwrite the block in place, and the run that follows
        // renders with them.
        ASSERT_EQ(host.call(filterSelectorPrepare), noErr);
        *reinterpret_cast<NoiseParameters*>(*host.record()->parameters) = c.parameters;
        ASSERT_EQ(host.run(false), noErr);
        int wrong = 0;
        for (int r = 0; r < 13; ++r)
            for (int col = 0; col < 29; ++col)
                for (int p = 0; p < c.colourPlanes; ++p) {
                    // The colours are taken from the host's record, the same place the module gets
                    // them, and not from `config`.
                    uint32_t want = renderfixture::referenceSample(c.parameters, host.record()->foreground,
                                                                   host.record()->background, c.bytesPerSample, r, col,
                                                                   p);
                    uint32_t got = host.image().sample(r, col, p);
                    // Each mismatch is counted, but only the first three are reported, so that a
                    // broken render does not flood the log. Samples are integers, so exact
                    // comparison holds even for the NaN case.
                    if (got != want && ++wrong <= 3)
                        ADD_FAILURE() << "case scale " << c.parameters.scale << " octaves " << c.parameters.octaves
                                      << ": pixel " << r << "," << col << " plane " << p << " = " << got << ", want "
                                      << want;
                }
        EXPECT_EQ(wrong, 0);
        if (!c.alpha) continue;
        // Alpha sits right behind the colour planes, at index colourPlanes, and must come out as
        // it went in.
        for (int r = 0; r < 13; ++r)
            for (int col = 0; col < 29; ++col)
                EXPECT_EQ(host.image().sample(r, col, c.colourPlanes), image.sample(r, col, c.colourPlanes));
    }
}
