#include "tests/common/TurbulenceRowTests.h"

TEST(TurbulenceRow, ProcessorsWithAvx2UseIt) {
    EXPECT_EQ(activeTurbulenceKernel(), turbulenceKernelAvailable(kTurbulenceAvx2) ? kTurbulenceAvx2 : kTurbulenceSse2);
}
