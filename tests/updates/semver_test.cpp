/*
 * Checks parse_version by comparing the versions it returns with each other and by which texts it
 * accepts or refuses.
 */
#include <gtest/gtest.h>

#include "updates/semver.h"

namespace {

using updates::parse_version;

TEST(SemverTest, OrdersByPrecedence) {
    // Each version ranks strictly above the one before it.
    const char* ascending[] = {
        "0.1.5",         "0.1.6-alpha",
        "0.1.6-alpha.1", "0.1.6-alpha.beta",
        "0.1.6-beta",    "0.1.6-beta.2",
        "0.1.6-beta.11", "0.1.6-rc.1",
        "0.1.6",         "0.1.10",
        "0.2.0",         "1.0.0",
        "2.0.0",         "18446744073709551616.0.0",
    };
    // Neighbours are compared in both directions, so 14 entries make 13 pairs. The last entry
    // starts with 2^64, one past the largest unsigned 64-bit value, so such a number must neither
    // be refused nor wrap.
    for (std::size_t i = 1; i < std::size(ascending); ++i) {
        const auto lower = parse_version(ascending[i - 1]), higher = parse_version(ascending[i]);
        ASSERT_TRUE(lower && higher) << ascending[i - 1] << " " << ascending[i];
        EXPECT_LT(*lower, *higher) << ascending[i - 1] << " < " << ascending[i];
        EXPECT_GT(*higher, *lower) << ascending[i] << " > " << ascending[i - 1];
    }
    // Build metadata after the plus sign takes no part in equality.
    EXPECT_EQ(*parse_version("1.2.3+build.5"), *parse_version("1.2.3"));
    EXPECT_EQ(*parse_version("1.2.3-rc.1+a"), *parse_version("1.2.3-rc.1+b"));
}

TEST(SemverTest, RefusesWhatIsNotASemanticVersion) {
    for (const char* text : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01",
                             "1.2.3-a..b", "1.2.3+", "1.2.3+a_b", "1.2.3-ä", " 1.2.3", "1.2.3/..", "-1.2.3"})
        EXPECT_FALSE(parse_version(text)) << text;
    // Leading zeros are refused in purely numeric pre-release parts such as 01, but 0a, 00a and
    // the metadata 001 pass.
    for (const char* text : {"0.0.0", "1.2.3-0", "1.2.3-0a.00a", "1.2.3-x-y.7+z.001"})
        EXPECT_TRUE(parse_version(text)) << text;
}

}  // namespace
