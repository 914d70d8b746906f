#define NOISE_VECTORS_PATH WISP_TESTDATA_DIR "/noise-vectors.json"
#include "tests/common/NoiseTests.h"

// The lattice is built by the first noise evaluation, and a sum of no octaves evaluates none.
// Run in a fresh process, where nothing has evaluated noise yet.
TEST(NoiseLatticeDeathTest, NoOctavesLeaveTheLatticeUnbuilt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool zero = turbulence(1.5, 2.5, 3.5, 0, 2.5, 0.5) == 0.0 && turbulence(1.5, 2.5, 3.5, -4, 2.5, 0.5) == 0.0;
            bool pending = noiseLattice()->tablesPending != 0;
            noisetests::noiseAt(0.5, 0.5, 0.5);
            bool built = noiseLattice()->tablesPending == 0;
            exit(zero && pending && built ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
