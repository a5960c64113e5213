// The date's own description: UTC, whole seconds, across the range a date picker offers.

#include "NSDate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(NSDateTest, DescriptionIsUTCWithWholeSeconds)
{
    // Seconds count from the start of 2001 in UTC. The 0.75 row shows the fraction being dropped
    // rather than rounded up, and the -1 row that the count runs backwards across the year
    // boundary.
    struct Case {
        NSTimeInterval sinceReferenceDate;
        const char* expected;
    } cases[] = {
        {0, "2001-01-01 00:00:00 +0000"},
        {-1, "2000-12-31 23:59:59 +0000"},
        {0.75, "2001-01-01 00:00:00 +0000"},
        {-978307200.0, "1970-01-01 00:00:00 +0000"},
        {63113904000.0 + 86399, "4001-01-01 23:59:59 +0000"},
        {-63113904000.0, "0001-01-01 00:00:00 +0000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NSDate(c.sinceReferenceDate).description(), c.expected) << c.sinceReferenceDate;
}

TEST(NSDateTest, DescriptionOfAnInvalidDateSaysSo)
{
    // 1e300 is finite but far beyond any calendar, so testing for NaN and infinity alone is not
    // enough.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300})
        EXPECT_EQ(NSDate(bad).description(), "(invalid date)");
}
