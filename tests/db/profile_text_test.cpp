/*
 * Checks the two text helpers for profile fields: trimming with a length limit, and the strict
 * date form.
 */
#include <gtest/gtest.h>

#include "db/profile_text.h"

namespace {

TEST(NormalizeOptionalText, TrimsEmptiesAndCountsCharactersNotBytes) {
    EXPECT_EQ(db::normalize_optional_text(std::nullopt, "Notes", 3).value(), std::nullopt);
    EXPECT_EQ(db::normalize_optional_text(" \t ", "Notes", 3).value(), std::nullopt);
    EXPECT_EQ(db::normalize_optional_text("  abc ", "Notes", 3).value(), "abc");
    // Three two-byte characters fit a limit of three.
    EXPECT_EQ(db::normalize_optional_text("ééé", "Notes", 3).value(), "ééé");
    // Four characters in eight bytes are one too many. The label passed in opens the message.
    auto too_long = db::normalize_optional_text("éééé", "First name", 3);
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error(), "First name must be 3 characters or less.");
}

TEST(IsValidIsoDate, AcceptsRealGregorianDatesOnly) {
    // 2000 is a leap year because 400 divides it, 1900 is not. Full-width digits and "+024" are
    // refused, so each place needs an ASCII digit, even where a number parser would accept a sign.
    const std::pair<const char*, bool> cases[] = {
        {"2024-02-29", true},  {"2023-02-29", false},  {"2000-02-29", true},      {"1900-02-29", false},
        {"0000-01-01", true},  {"9999-12-31", true},   {"2024-04-31", false},     {"2024-04-30", true},
        {"2024-13-01", false}, {"2024-00-10", false},  {"2024-01-00", false},     {"2024-1-01", false},
        {"2024/01/01", false}, {"2024-01-01T", false}, {"２０２４-01-01", false}, {"2024-0a-01", false},
        {"", false},           {"+024-01-01", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(db::is_valid_iso_date(text), valid) << text;
}

}  // namespace
