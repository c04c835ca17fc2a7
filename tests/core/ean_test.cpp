// The label composer's check digit, against published EAN-13 numbers and the
// padding rule for texts that are not twelve digits.
#include "core/ean.h"

#include <QString>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

TEST(PaddedEan13CheckDigit, KnownValues)
{
    const struct {
        const char *text;
        int expected;
    } cases[] = {
        /* 0 */ {"590123412345", 7},  // 5901234123457, the GS1 example
        /* 1 */ {"400638133393", 1},  // 4006381333931
        /* 2 */ {"270000101250", 4},  // a weighed label: "27", code 00001, 1250 g
        /* 3 */ {"5901234123457", 7}, // a thirteenth character is ignored
        /* 4 */ {"2712345", 0},       // short: read as 271234500000
        /* 5 */ {"", 0},              // all twelve positions missing
        /* 6 */ {"27000A101250", 4},  // a non-digit counts as 0, as in 270000101250
        /* 7 */ {"000000000000", 0},
        /* 8 */ {"000000000001", 7},  // the twelfth position weighs 3
        /* 9 */ {"100000000000", 9},  // the first weighs 1
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(paddedEan13CheckDigit(QString::fromUtf8(cases[i].text)), cases[i].expected) << "row " << i;
}

} // namespace
