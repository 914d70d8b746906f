/*
 * Checks where a dialog is placed relative to a host window and the screen, by passing plain
 * numbers to dialogPlacement and placementShift. A table of cases feeds one parameterised test,
 * and the shift has a short test of its own.
 */
#include "ui/Placement.h"

#include <gtest/gtest.h>

#include "tests/common/CaseNames.h"

namespace {

// The rows give the input as left, top, right and bottom of the reference window, button width,
// system menu flag, dialog width and height, then screen width and height.
struct PlacementCase {
    const char* name;
    PlacementInput input;
    PlacementPoint expected;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

// Screen 1280 x 1024, caption button 18 pixels wide unless stated.
const PlacementCase kCases[] = {
    // Free width 500 (half 250), free height 200 (third 66).
    {"centred, system menu: 18 left of centre", {100, 50, 900, 650, 18, true, 300, 400, 1280, 1024}, {332, 116}},
    {"centred, no system menu: 12 left of centre", {100, 50, 900, 650, 18, false, 300, 400, 1280, 1024}, {338, 116}},
    {"third of the button truncated (19 - 6)", {100, 50, 900, 650, 19, false, 300, 400, 1280, 1024}, {337, 116}},
    {"odd free sizes truncate", {0, 0, 301, 402, 18, true, 100, 100, 1280, 1024}, {82, 100}},
    {"host narrower than the dialog: its left edge minus b, negative kept",
     {5, 10, 105, 110, 18, true, 300, 400, 1280, 1024},
     {-13, 10}},
    {"right screen edge pulls it back flush", {1000, 0, 1280, 600, 18, true, 300, 400, 1280, 1024}, {980, 66}},
    {"bottom screen edge pulls it up flush", {0, 900, 1280, 1000, 18, true, 300, 400, 1280, 1024}, {472, 624}},
    {"larger than the screen: 0, 0", {0, 0, 1280, 1024, 18, true, 1500, 1100, 1280, 1024}, {0, 0}},
    {"reference in negative coordinates", {-800, -600, -200, -100, 18, true, 200, 200, 1280, 1024}, {-618, -500}},
};

class PlacementTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, PlacesAsTheRuleSays) {
    const PlacementCase& c = GetParam();
    PlacementPoint p = dialogPlacement(c.input);
    EXPECT_EQ(p.x, c.expected.x) << c.name;
    EXPECT_EQ(p.y, c.expected.y) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlacementTest, testing::ValuesIn(kCases), casenames::ByName());

TEST(PlacementShift, TwoThirdsWithoutSystemMenu) {
    EXPECT_EQ(placementShift(18, true), 18);
    EXPECT_EQ(placementShift(18, false), 12);
    // A third is cut to a whole number before it is subtracted: 20 - 6 = 14, and 2 - 0 = 2.
    EXPECT_EQ(placementShift(20, false), 14);
    EXPECT_EQ(placementShift(2, false), 2);
}

}  // namespace
