// The noise engine as the module compiles it, held to the same vectors as the native build.
#define NOISE_VECTORS_PATH WISP_TESTDATA_DIR "/noise-vectors.json"
#include "tests/common/NoiseTests.h"
