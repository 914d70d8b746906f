#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>

#include "ui/EditText.h"

// The edit boxes' texts are the C runtime's "%d" and "%.2f" bytes.
TEST(EditText, IntegersAsPrintfWritesThem) {
    for (int v : {0, 1, -1, 9, 10, -10, 99, 100, 1000, -1000, 32767, -32768, INT_MAX, INT_MIN}) {
        char want[32], got[16];
        snprintf(want, sizeof want, "%d", v);
        formatInteger(v, got);
        EXPECT_STREQ(got, want);
    }
}

TEST(EditText, HundredthsAsPrintfWritesTheQuotient) {
    // Every position of the dialog's float sliders (0..1000 hundredths) and far beyond, and the
    // ends of the int range.
    for (int p = -100000; p <= 100000; ++p) {
        char want[40], got[16];
        snprintf(want, sizeof want, "%.2f", (double)p / 100);
        formatHundredths(p, got);
        ASSERT_STREQ(got, want) << p;
    }
    for (int p : {INT_MAX, INT_MIN, INT_MIN + 1}) {
        char want[40], got[16];
        snprintf(want, sizeof want, "%.2f", (double)p / 100);
        formatHundredths(p, got);
        EXPECT_STREQ(got, want) << p;
    }
}
