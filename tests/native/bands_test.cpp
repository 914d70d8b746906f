// Bands of rows for regions beyond the memory budget: how many rows a band may have, and that a
// region rendered band by band gives the bytes of the whole region at once, with one progress
// from 0 to the whole.
#include <gtest/gtest.h>

#include <vector>

#include "noise/NoiseRow.h"
#include "render/Bands.h"
#include "render/Renderer.h"
#include "tests/common/RenderFixture.h"

using renderfixture::calls;
using renderfixture::Fixture;

namespace {

TEST(Bands, BudgetIsMaxSpaceOrOneGibibyte) {
    EXPECT_EQ(renderBudget(0), (uint64_t)1 << 30);
    EXPECT_EQ(renderBudget(-7), (uint64_t)1 << 30);
    EXPECT_EQ(renderBudget(100 << 20), (uint64_t)100 << 20);
}

TEST(Bands, RowsWithinTheBudget) {
    const uint64_t scratch = turbulenceRowScratchBytes(1000);
    // 1000 RGB 8-bit pixels a row: 3 in, 3 out, 1 mask, 4 noise bytes each.
    const uint64_t row = 1000 * (3 + 3 + 1 + 4);
    struct Case {
        const char* label;
        int64_t height;
        uint64_t budget;
        int64_t rows;
    } cases[] = {
        {"the whole region fits", 500, 1 << 30, 500},
        {"exactly 7 rows", 500, scratch + 7 * row, 7},
        {"a byte short of 7 rows", 500, scratch + 7 * row - 1, 6},
        {"less than one row: one row all the same", 500, row / 2, 1},
        {"nothing to render", 0, 1 << 30, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bandRows(1000, c.height, 3, 1, true, 1, c.budget), c.rows) << c.label;
        if (c.rows > 0) {
            EXPECT_LE(requestBytes(1000, c.rows, 3, 1, true, 1), c.budget > row ? c.budget : row + scratch);
        }
    }
    EXPECT_EQ(requestBytes(1000, 7, 3, 1, true, 1), scratch + 7 * row);
    // Every thread has its row of scratch.
    EXPECT_EQ(requestBytes(1000, 7, 3, 1, true, 4), 4 * scratch + 7 * row);
}

// Sizes whose products pass 2^32 and 2^31 are worked out in 64 bits.
TEST(Bands, LargeDocumentsInSixtyFourBits) {
    const int64_t side = 2000000;
    const uint64_t scratch = turbulenceRowScratchBytes((int)side);
    const uint64_t row = (uint64_t)side * (2 * 4 * 2 + 1 + 4);  // RGB48 with transparency and a mask
    EXPECT_EQ(requestBytes(side, side, 4, 2, true, 1), (uint64_t)side * row + scratch);
    EXPECT_EQ(bandRows(side, side, 4, 2, true, 1, (uint64_t)1 << 30), (int64_t)((((uint64_t)1 << 30) - scratch) / row));
    const uint64_t big = (uint64_t)40000 * 40000 * (3 + 3 + 4);  // 16 GB: the whole 40000 x 40000 at once
    const uint64_t scratch40000 = turbulenceRowScratchBytes(40000);
    EXPECT_EQ(bandRows(40000, 40000, 3, 1, false, 1, big + scratch40000), 40000);
    EXPECT_EQ(bandRows(40000, 40000, 3, 1, false, 1, big + scratch40000 - 1), 39999);
}

struct BandCase {
    const char* label;
    int width, height, planes, bps, rowsPerBand;
    HostKind host;
};

class BandedRender : public testing::TestWithParam<BandCase> {};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.label; }

// The region in bands of `rowsPerBand` rows of the same buffers, each placed at its first row,
// gives the bytes of the region at once, and both the arithmetic's (the plain scalar
// turbulence) at every pixel; the progress runs from 0 to the whole once, ending at total + 1.
TEST_P(BandedRender, GivesTheBytesOfTheWholeRegion) {
    const BandCase& c = GetParam();
    HostKind saved = hostKind;
    hostKind = c.host;
    Fixture whole(c.width, c.height, c.planes, c.bps, 2), banded(c.width, c.height, c.planes, c.bps, 2);
    for (Fixture* f : {&whole, &banded}) {
        f->parameters = NoiseParameters{1.7f, 2.9f, 0.6f, 6, 37, -411, 85};
        f->record.foreground = PSRGBColor{1000, 40000, 65535};
        f->record.background = PSRGBColor{65535, 123, 0};
        for (int r = 0; r < c.height; ++r)
            for (int col = 0; col < c.width; ++col)
                for (int p = 0; p < c.planes; ++p) f->setIn(r, col, p, (uint32_t)(r * 7 + col * 3 + p) & 0xFF);
    }
    double d = 1.0;
    if (c.host == kHostAfterEffects) {
        // A full-resolution layer of twice the width first: these renders are its half proxy.
        whole.record.wholeSize.h = (int16)(2 * c.width);
        proxyFactor(&whole.globals);
        whole.record.wholeSize.h = banded.record.wholeSize.h = (int16)c.width;
        d = 0.5;
    }
    renderRegion(&whole.globals, true);
    const std::vector<std::pair<int32, int32>> wholeProgress = calls().progress;

    calls() = renderfixture::Calls();
    const int32 total = c.height * (c.planes + 1);
    for (int top = 0; top < c.height; top += c.rowsPerBand) {
        int bottom = top + c.rowsPerBand < c.height ? top + c.rowsPerBand : c.height;
        RenderPlacement placement;
        placement.firstRow = top;
        ProgressSpan span = {top * (c.planes + 1), total, bottom == c.height};
        renderRegionAt(&banded.globals, VRect{top, 0, bottom, c.width}, placement, true, &span);
    }
    EXPECT_EQ(banded.result, 0);
    EXPECT_EQ(banded.out, whole.out);
    int wrong = 0;
    for (int r = 0; r < c.height; ++r)
        for (int col = 0; col < c.width; ++col)
            for (int p = 0; p < c.planes && p < 3; ++p)
                if (banded.outSample(r, col, p) !=
                        renderfixture::referenceSample(banded.parameters, banded.record.foreground,
                                                       banded.record.background, c.bps, r, col, p, d) &&
                    ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << r << "," << col << " plane " << p;
    EXPECT_EQ(wrong, 0);

    const std::vector<std::pair<int32, int32>>& progress = calls().progress;
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), (std::pair<int32, int32>{0, total}));
    EXPECT_EQ(progress.back(), (std::pair<int32, int32>{total + 1, total}));
    EXPECT_EQ(wholeProgress.back(), progress.back());
    for (size_t i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(progress[i].second, total);
        if (i > 0) {
            EXPECT_GE(progress[i].first, progress[i - 1].first) << "report " << i;
        }
        if (i + 1 < progress.size()) {
            EXPECT_LE(progress[i].first, total) << "report " << i;
        }
    }
    hostKind = saved;
}

const BandCase kBandCases[] = {
    {"RGB 8-bit in bands of 5 rows", 37, 23, 3, 1, 5, kHostOther},
    {"RGB48 with transparency in bands of 1 row", 19, 9, 4, 2, 1, kHostOther},
    {"gray 8-bit in two bands of 200 rows", 41, 301, 1, 1, 200, kHostPhotoshop},
    {"After Effects' half proxy in bands of 4 rows", 30, 17, 3, 1, 4, kHostAfterEffects},
};
INSTANTIATE_TEST_SUITE_P(Cases, BandedRender, testing::ValuesIn(kBandCases));

}  // namespace
