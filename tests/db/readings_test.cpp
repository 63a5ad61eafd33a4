/*
 * Covers the two read queries: the home cards, one per active person, and the list of one person's
 * readings. Rows are written over the fixture's connection, then the queries read them back
 * through the db functions. Both queries measure their window back from the person's newest
 * reading, not from today, so the fixed dates in the tests stay valid. A missing store has its own
 * error, and reading must not create one.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "db/people.h"
#include "db/readings.h"
#include "db/schema.h"
#include "db/temp_home.h"
#include "support/error_of.h"

namespace {

using testing_support::error_of;

using testing_db::add_device;
using testing_db::add_person;
using testing_db::add_reading;
using testing_db::exec;

class Readings : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(db::ensure_app_db()); }

    // Reduces the readings to their times, in the order returned, so one comparison covers both
    // selection and sorting.
    static std::vector<std::string> times(const std::vector<db::PersonReading>& readings) {
        std::vector<std::string> result;
        result.reserve(readings.size());
        for (const auto& reading : readings) result.push_back(reading.taken_at);
        return result;
    }

    testing_db::TempHome home_;
    // Declared after the home because members are built in order: the home must be in place when
    // this connection opens, and it is destroyed after the connection. This opening also happens
    // before SetUp runs.
    db::Connection c_ = testing_db::open_seeded_store();
};

TEST(ReadingsWithoutDatabase, BothQueriesFailWithDbNotFoundAndCreateNothing) {
    testing_db::TempHome home;
    auto cards = db::get_home_cards();
    ASSERT_FALSE(cards);
    EXPECT_EQ(cards.error(), "DB_NOT_FOUND");
    auto readings = db::get_person_readings(1, 7, 200);
    ASSERT_FALSE(readings);
    EXPECT_EQ(readings.error(), "DB_NOT_FOUND");
    EXPECT_FALSE(std::filesystem::exists(home.database()));

    // The same error is due when a store existed and was deleted, not just when there never was
    // one.
    ASSERT_TRUE(db::ensure_app_db());
    ASSERT_TRUE(db::reset_local_data());
    EXPECT_EQ(error_of(db::get_home_cards()), "DB_NOT_FOUND");
}

TEST_F(Readings, CardsListActivePeopleByteWiseWithNullsWhenEmpty) {
    add_person(c_, "adam");
    add_person(c_, "Zoe");
    add_person(c_, "Bea");
    // Id 3 is Bea, the third person added to a fresh store.
    ASSERT_TRUE(db::archive_person(3));
    auto cards = db::get_home_cards();
    ASSERT_TRUE(cards) << cards.error();
    ASSERT_EQ(cards->size(), 2u);
    // Upper-case Z has a lower byte value than lower-case a, so "Zoe" comes before "adam".
    EXPECT_EQ((*cards)[0].person_name, "Zoe");
    EXPECT_EQ((*cards)[0].person_id, 2);
    EXPECT_EQ((*cards)[1].person_name, "adam");
    for (const auto& card : *cards) {
        EXPECT_FALSE(card.latest || card.avg7 || card.last_sync_attempt_at || card.last_sync_success_at ||
                     card.last_error_code);
    }
}

TEST_F(Readings, CardShowsLatestReadingAndSevenCalendarDayAverages) {
    const auto ann = add_person(c_, "Ann");
    const auto cuff = add_device(c_, ann, "BLEsmart_1", std::string(""));
    const auto named = add_device(c_, ann, "BLEsmart_2", std::string("Bedroom"));
    add_reading(c_, ann, cuff, "2024-04-30T23:59:59", 200, 200, 200);  // the day before the window
    add_reading(c_, ann, cuff, "2024-05-01T07:00:00", 120, 80, 60);    // boundary date, earlier time
    add_reading(c_, ann, named, "2024-05-04T12:00:00", 121, 81, 61);
    add_reading(c_, ann, cuff, "2024-05-08T08:30:00", 121, 82, 62);
    auto cards = db::get_home_cards();
    ASSERT_TRUE(cards) << cards.error();
    ASSERT_EQ(cards->size(), 1u);
    const auto& card = cards->front();
    ASSERT_TRUE(card.latest);
    EXPECT_EQ(card.latest->taken_at, "2024-05-08T08:30:00");
    EXPECT_EQ(card.latest->systolic, 121);
    EXPECT_EQ(card.latest->diastolic, 82);
    EXPECT_EQ(card.latest->pulse, 62);
    EXPECT_EQ(card.latest->device_identifier, "BLEsmart_1");  // empty name falls back to the identifier
    ASSERT_TRUE(card.avg7);
    // The window starts seven dates before the latest reading, on 2024-05-01, and takes that whole
    // day. Systolic is (120 + 121 + 121) / 3 = 120.67, rounded to one decimal. The 200s of April
    // 30 would lift it far above that.
    EXPECT_DOUBLE_EQ(card.avg7->systolic, 120.7);
    EXPECT_DOUBLE_EQ(card.avg7->diastolic, 81.0);
    EXPECT_EQ(card.avg7->pulse, 61.0);
    EXPECT_EQ(std::tuple(card.avg7->count, card.avg7->pulse_count), std::tuple(3, 3));

    // A stored pulse of 0 is none: shown as none and left out of the pulse's mean only.
    add_reading(c_, ann, named, "2024-05-09T06:00:00", 130, 90, 0);
    auto later = db::get_home_cards();
    ASSERT_TRUE(later);
    const auto& moved = later->front();
    EXPECT_EQ(moved.latest->device_identifier, "Bedroom");
    EXPECT_EQ(moved.latest->pulse, std::nullopt);
    // Readings from May 4, 8 and 9 remain. Systolic is (121 + 121 + 130) / 3 = 124, while the
    // pulse uses just two values: (61 + 62) / 2 = 61.5.
    EXPECT_EQ(std::tuple(moved.avg7->count, moved.avg7->pulse_count), std::tuple(3, 2))
        << "the window moved to start on 2024-05-02";
    EXPECT_EQ(moved.avg7->pulse, 61.5);
    EXPECT_DOUBLE_EQ(moved.avg7->systolic, 124.0);
}

TEST_F(Readings, CardsTakeSyncStateFromTheMostRecentlyAttemptedDevice) {
    const auto ann = add_person(c_, "Ann");
    const auto bob = add_person(c_, "Bob");
    add_device(c_, ann, "never");
    add_device(c_, ann, "old");
    add_device(c_, ann, "new");
    add_device(c_, bob, "bob-never");
    // The older attempt failed and the newer one succeeded. An empty error code on Ann's card
    // therefore shows that the three sync fields come from one device and are not mixed. The
    // device that was never tried must not win over either.
    exec(c_,
         "UPDATE devices SET last_sync_attempt_at = '2024-05-01T00:00:00Z', last_error_code = 'READ_TIMEOUT' "
         "WHERE device_identifier = 'old';"
         "UPDATE devices SET last_sync_attempt_at = '2024-05-02T00:00:00Z', "
         "last_sync_success_at = '2024-05-02T00:00:05Z' WHERE device_identifier = 'new'");
    auto cards = db::get_home_cards();
    ASSERT_TRUE(cards);
    ASSERT_EQ(cards->size(), 2u);
    EXPECT_EQ((*cards)[0].last_sync_attempt_at, "2024-05-02T00:00:00Z");
    EXPECT_EQ((*cards)[0].last_sync_success_at, "2024-05-02T00:00:05Z");
    EXPECT_EQ((*cards)[0].last_error_code, std::nullopt);
    EXPECT_EQ((*cards)[1].last_sync_attempt_at, std::nullopt);
}

TEST_F(Readings, PersonReadingsKeepTheJulianDayWindowNewestFirst) {
    const auto ann = add_person(c_, "Ann");
    const auto other = add_person(c_, "Other");
    const auto cuff = add_device(c_, ann, "BLEsmart_1", std::string("Hall"));
    const auto other_cuff = add_device(c_, other, "BLEsmart_2");
    for (const char* at : {"2024-05-08T08:30:00", "2024-05-08T08:30:00Z", "2024-05-01T08:30:00", "2024-05-01T08:29:59",
                           "2024-05-07T08:30:01", "2024-04-01T00:00:00",
                           // 2024-05-01T10:00:00 in UTC: inside seven days although its date is not
                           "2024-04-30T20:00:00-14:00"})
        add_reading(c_, ann, cuff, at, 120, 80, 60);
    // A later reading of someone else must neither appear in Ann's list nor move the end of her
    // window.
    add_reading(c_, other, other_cuff, "2024-06-01T00:00:00", 1, 1, 1);

    struct Case {
        std::int64_t days, limit;
        std::vector<std::string> expected;
    };
    // The window ends at 2024-05-08T08:30:00 and is measured to the second: 08:30:00 seven days
    // earlier is in, 08:29:59 is out. Sorting goes by the stored text, so the reading with the
    // -14:00 offset is listed below 08:29:59 although it is the later moment, and of two equal
    // moments the one with Z comes first. A limit of -1 means no limit, 0 gives nothing, and
    // negative days match nothing.
    const Case cases[] = {
        {7,
         200,
         {"2024-05-08T08:30:00Z", "2024-05-08T08:30:00", "2024-05-07T08:30:01", "2024-05-01T08:30:00",
          "2024-04-30T20:00:00-14:00"}},
        {0, 200, {"2024-05-08T08:30:00Z", "2024-05-08T08:30:00"}},
        {7, 1, {"2024-05-08T08:30:00Z"}},
        {7,
         -1,
         {"2024-05-08T08:30:00Z", "2024-05-08T08:30:00", "2024-05-07T08:30:01", "2024-05-01T08:30:00",
          "2024-04-30T20:00:00-14:00"}},
        {7, 0, {}},
        {-1, 200, {}},
        {365,
         200,
         {"2024-05-08T08:30:00Z", "2024-05-08T08:30:00", "2024-05-07T08:30:01", "2024-05-01T08:30:00",
          "2024-05-01T08:29:59", "2024-04-30T20:00:00-14:00", "2024-04-01T00:00:00"}},
    };
    for (const auto& c : cases) {
        auto readings = db::get_person_readings(ann, c.days, c.limit);
        ASSERT_TRUE(readings) << readings.error();
        EXPECT_EQ(times(*readings), c.expected) << "days " << c.days << " limit " << c.limit;
    }
    auto first = db::get_person_readings(ann, 0, 1);
    ASSERT_TRUE(first && first->size() == 1);
    EXPECT_EQ(first->front().device_identifier, "Hall");
    // An unknown person gives an empty list, not an error.
    EXPECT_EQ(db::get_person_readings(999, 7, 200).value().size(), 0u);
}

TEST_F(Readings, QueriesFailWithTheLibraryTextOnABrokenSchema) {
    // Renaming a column that both queries use makes them fail while being prepared, and SQLite's
    // message has to reach the caller behind the prefix. The aliases ld and d in the expected
    // texts come from the queries, so renaming them there changes these strings.
    exec(c_, "ALTER TABLE devices RENAME COLUMN device_name TO label");
    auto cards = db::get_home_cards();
    ASSERT_FALSE(cards);
    EXPECT_EQ(cards.error(), "SQL prepare error: no such column: ld.device_name");
    auto readings = db::get_person_readings(1, 7, 200);
    ASSERT_FALSE(readings);
    EXPECT_EQ(readings.error(), "SQL prepare error: no such column: d.device_name");
}

}  // namespace
