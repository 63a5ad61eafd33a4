/*
 * Pins the rules a manually given reading must meet before it is stored. Times are first brought
 * to one form, then check_reading compares the entry with a given current time and returns either
 * the stored form or a list of messages. No store is needed, as these functions work on their
 * arguments alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "db/reading_rules.h"

namespace {

TEST(ReadingTime, TakesTheIsoFormsAndStoresOne) {
    // Pairs of input and stored form, with a null pointer for input that is refused. A space or a
    // T may separate date and time, and missing seconds become 00. A trailing Z is refused, so
    // stored times carry no zone.
    const std::pair<const char*, const char*> cases[] = {
        {"2024-05-01T08:30:00", "2024-05-01T08:30:00"},
        {"2024-05-01 08:30:59", "2024-05-01T08:30:59"},
        {"2024-05-01T08:30", "2024-05-01T08:30:00"},
        {"2024-05-01 23:59", "2024-05-01T23:59:00"},
        {"2024-02-29 00:00", "2024-02-29T00:00:00"},
        {"2023-02-29 00:00", nullptr},
        {"2024-05-01 24:00", nullptr},
        {"2024-05-01 08:60", nullptr},
        {"2024-05-01 08:30:60", nullptr},
        {"2024-05-01 8:30", nullptr},
        {"2024-05-01", nullptr},
        {"01.05.2024 08:30", nullptr},
        {"2024-05-01 08:30:00Z", nullptr},
        {"2024-05-01x08:30", nullptr},
        {"", nullptr},
    };
    for (const auto& [given, stored] : cases) {
        const auto time = db::normalize_reading_time(given);
        // Null needs its own branch because a std::string must not be built from a null pointer.
        if (stored == nullptr)
            EXPECT_FALSE(time) << given;
        else
            EXPECT_EQ(time, std::optional<std::string>(stored)) << given;
    }
}

// A fixed current time keeps the future check independent of the real clock.
constexpr const char* kNow = "2025-03-12T15:00:00";

// Returns the messages of a refused entry, or an empty list for an accepted one, so both outcomes
// fit one comparison.
std::vector<std::string> broken(const db::ReadingEntry& entry) {
    auto checked = db::check_reading(entry, kNow);
    return checked ? std::vector<std::string>{} : checked.error();
}

TEST(ReadingRules, RangesHoldAtTheirBoundsAndEachBreakIsNamedInFieldOrder) {
    using Broken = std::vector<std::string>;
    const std::string systolic = "Systolic must be between 60 and 260 mmHg.";
    const std::string diastolic = "Diastolic must be between 30 and 160 mmHg.";
    const std::string pulse = "Pulse must be between 30 and 220 bpm.";
    const std::string order = "Systolic must be higher than diastolic.";
    // The limits themselves are accepted; one step outside is not. 170 over 161 keeps the order
    // right, so just the diastolic range breaks. With 0 over 0 the order message is missing, as
    // the values are already out of range. 15:00 becomes 15:00:00, equal to kNow and allowed,
    // while one second later is the future.
    const struct {
        db::ReadingEntry entry;
        Broken expected;
    } cases[] = {
        {{"2025-03-12 15:00", 120, 80, 60}, {}},
        {{"2025-03-12 15:00", 60, 30, 30}, {}},
        {{"2025-03-12 15:00", 260, 160, 220}, {}},
        {{"2025-03-12 15:00", 59, 30, 60}, {systolic}},
        {{"2025-03-12 15:00", 261, 80, 60}, {systolic}},
        {{"2025-03-12 15:00", 120, 29, 60}, {diastolic}},
        {{"2025-03-12 15:00", 170, 161, 60}, {diastolic}},
        {{"2025-03-12 15:00", 120, 80, 29}, {pulse}},
        {{"2025-03-12 15:00", 120, 80, 221}, {pulse}},
        {{"2025-03-12 15:00", 90, 90, 60}, {order}},
        {{"2025-03-12 15:00", 80, 95, 60}, {order}},
        {{"2025-03-12 15:00:01", 120, 80, 60}, {"Date and time cannot be in the future."}},
        {{"12/03/2025", 0, 0, 0}, {"Date and time must use YYYY-MM-DD HH:MM.", systolic, diastolic, pulse}},
        {{"2025-03-12 15:00", 120, 80, 60, std::string(501, 'n')}, {"Note must be 500 characters or less."}},
    };
    for (const auto& c : cases) EXPECT_EQ(broken(c.entry), c.expected) << c.entry.taken_at << " " << c.entry.systolic;
}

TEST(ReadingRules, TheCheckedReadingIsTheStoredForm) {
    auto checked = db::check_reading({"2025-03-01 07:05", 120, 80, 60, "  after coffee \n"}, kNow);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->taken_at, "2025-03-01T07:05:00");
    EXPECT_EQ(checked->note, std::optional<std::string>("after coffee"));
    // A note of 500 characters counted as characters, not bytes, is kept; a blank one is none.
    EXPECT_TRUE(db::check_reading({"2025-03-01 07:05", 120, 80, 60, std::string(500, 'x')}, kNow));
    // 500 umlauts take 1000 bytes in UTF-8, so a limit counted in bytes would refuse them.
    std::string umlauts;
    for (int i = 0; i < 500; ++i) umlauts += "ü";
    EXPECT_TRUE(db::check_reading({"2025-03-01 07:05", 120, 80, 60, umlauts}, kNow));
    EXPECT_EQ(db::check_reading({"2025-03-01 07:05", 120, 80, 60, "   "}, kNow)->note, std::nullopt);
}

}  // namespace
