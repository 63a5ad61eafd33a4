/*
 * Runs the profile operations (create, rename, update, archive, delete and the reset of local
 * data) against a SQLite store under a temporary home. The fixtures prepare the store first; a
 * test then changes it through the db functions or plain SQL and reads the outcome back with
 * get_person_profile or queries on its own connection. Refusals are compared by error text, so
 * rewording a message breaks these tests. Refused calls are followed by checks that the stored
 * rows are unchanged. The reset tests use no fixture because they control when the store comes
 * into being.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <limits>

#include "db/people.h"
#include "db/schema.h"
#include "db/statement.h"
#include "db/temp_home.h"

namespace {

using testing_db::add_device;
using testing_db::add_person;
using testing_db::add_reading;
using testing_db::exec;
using testing_db::query_integer;

// The home is a member, so it exists before SetUp creates the store and outlives the test body. A
// fatal failure in SetUp keeps the body from running.
class People : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(db::ensure_app_db()); }

    db::Connection connection() { return testing_db::open_seeded_store(); }

    // Looks the name up over a fresh connection, so it sees what the db functions have committed.
    // The result is -1 when no row matches or the query fails, which the callers can tell from a
    // real id because those are positive.
    std::int64_t id_of(const std::string& name) {
        auto c = connection();
        auto statement = db::Statement::prepare(c, "SELECT id FROM people WHERE name = ?1", "id");
        EXPECT_TRUE(statement && statement->bind(name));
        return statement && statement->step("id").value_or(false) ? statement->integer(0) : -1;
    }

    testing_db::TempHome home_;
};

TEST_F(People, CreateTrimsAndRefusesEmptyOrClashingNames) {
    ASSERT_TRUE(db::create_person("  Alice \t"));
    // Finding the row under the bare name shows that the spaces and the tab were cut before
    // storing.
    EXPECT_GT(id_of("Alice"), 0);
    EXPECT_TRUE(db::create_person("alice")) << "names are unique case-sensitively";
    // The clash is found after trimming, and the message quotes the trimmed name. U+3000 is the
    // ideographic space, so a name made of Unicode blanks counts as empty too.
    const std::pair<std::string, std::string> refused[] = {
        {" Alice ", "A profile named 'Alice' already exists."},
        {" \u3000 ", "Profile name cannot be empty."},
    };
    for (const auto& [name, error] : refused) {
        auto created = db::create_person(name);
        ASSERT_FALSE(created) << name;
        EXPECT_EQ(created.error(), error);
    }
    auto c = connection();
    // The two rows are "Alice" and "alice"; the refused names added none.
    EXPECT_EQ(query_integer(c, "SELECT COUNT(*) FROM people"), 2);
}

TEST_F(People, CreateLeavesEveryOtherColumnToItsDefault) {
    ASSERT_TRUE(db::create_person("Alice"));
    auto profile = db::get_person_profile(id_of("Alice"));
    ASSERT_TRUE(profile) << profile.error();
    EXPECT_EQ(profile->name, "Alice");
    // These are optionals, so the test is for presence: a stored weight of 0 would count as set
    // and fail here.
    EXPECT_FALSE(profile->first_name || profile->last_name || profile->birthdate || profile->sex ||
                 profile->weight_kg || profile->height_cm || profile->notes || profile->archived_at ||
                 profile->updated_at);
    // Twenty characters is the length of a timestamp such as 2024-05-01T00:00:00Z. The value
    // itself depends on the clock, so its length is what gets compared.
    EXPECT_EQ(profile->created_at.size(), 20u);
}

TEST_F(People, RenameChecksIdAndNameAndTouchesNothingElse) {
    ASSERT_TRUE(db::create_person("Alice"));
    ASSERT_TRUE(db::create_person("Bob"));
    const auto alice = id_of("Alice");
    ASSERT_TRUE(db::rename_person(alice, " Alicia "));
    auto profile = db::get_person_profile(alice);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->name, "Alicia");
    // A rename leaves updated_at empty, unlike archive_person and update_person_profile, which
    // both set it.
    EXPECT_EQ(profile->updated_at, std::nullopt);

    // Each row has a single cause of refusal: "Carol" is a free, valid name, so the unknown id 999
    // must be what stops the last one.
    const std::tuple<std::int64_t, std::string, std::string> refused[] = {
        {alice, "Bob", "A profile named 'Bob' already exists."},
        {alice, "  ", "Profile name cannot be empty."},
        {999, "Carol", "Profile id 999 not found."},
    };
    for (const auto& [id, name, error] : refused) {
        auto renamed = db::rename_person(id, name);
        ASSERT_FALSE(renamed) << name;
        EXPECT_EQ(renamed.error(), error);
    }
}

TEST_F(People, DeleteRemovesDevicesAndSyncHistoryButNotRuns) {
    ASSERT_TRUE(db::create_person("Bob"));
    const auto bob = id_of("Bob");
    {
        // The inner scope ends this connection's life before delete_person does its work over a
        // connection of its own.
        auto c = connection();
        const auto device = add_device(c, bob, "BLEsmart_1");
        exec(c, "INSERT INTO sync_runs (trigger) VALUES ('manual')");
        // The literal run id 1 relies on the run inserted above being the first one in a fresh
        // store.
        exec(c, "INSERT INTO sync_run_devices (sync_run_id, device_id) VALUES (1, " + std::to_string(device) + ")");
    }
    ASSERT_TRUE(db::delete_person(bob));
    auto c = connection();
    EXPECT_EQ(query_integer(c, "SELECT COUNT(*) FROM people"), 0);
    EXPECT_EQ(query_integer(c, "SELECT COUNT(*) FROM devices"), 0);
    // The link between run and device goes with the device, while the run's own row survives even
    // when it has no devices left.
    EXPECT_EQ(query_integer(c, "SELECT COUNT(*) FROM sync_run_devices"), 0);
    EXPECT_EQ(query_integer(c, "SELECT COUNT(*) FROM sync_runs"), 1);
}

TEST_F(People, DeleteRefusesAPersonWithReadingsOrAnUnknownId) {
    ASSERT_TRUE(db::create_person("Bob"));
    const auto bob = id_of("Bob");
    {
        auto c = connection();
        const auto device = add_device(c, bob, "BLEsmart_1");
        // Minutes run from 08:10 to 08:21, so the twelve readings have distinct times and the
        // minute keeps two digits. The count reappears in the error text below.
        for (int i = 0; i < 12; ++i)
            add_reading(c, bob, device, "2024-05-01T08:" + std::to_string(10 + i) + ":00", 120, 80, 60);
    }
    auto refused = db::delete_person(bob);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Cannot delete 'Bob': 12 readings already exist.");
    // Bob is the sole person in the store, so an id 100 higher cannot exist.
    auto missing = db::delete_person(bob + 100);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Profile id " + std::to_string(bob + 100) + " not found.");
    auto c = connection();
    // The refusal comes before anything is removed: the device is still there along with its
    // readings.
    EXPECT_EQ(query_integer(c, "SELECT COUNT(*) FROM devices"), 1);
    EXPECT_EQ(query_integer(c, "SELECT COUNT(*) FROM readings"), 12);
}

TEST_F(People, ArchiveRenamesAndFreesTheNameOnce) {
    auto c = connection();
    // Fixed ids make the archived names predictable. The second name already contains an archive
    // marker, in mid-name and with a different id.
    exec(c, "INSERT INTO people (id, name) VALUES (7, 'Bob'), (8, 'Old [archived:3] copy')");
    ASSERT_TRUE(db::archive_person(7));
    ASSERT_TRUE(db::archive_person(8));
    auto bob = db::get_person_profile(7);
    ASSERT_TRUE(bob);
    // Archiving appends the person's id, so "Bob" with id 7 becomes "Bob [archived:7]". That
    // suffix is what lets a new "Bob" be created further down.
    EXPECT_EQ(bob->name, "Bob [archived:7]");
    ASSERT_TRUE(bob->archived_at);
    // Both columns carry the same moment, so archiving counts as an update of the row.
    EXPECT_EQ(bob->updated_at, bob->archived_at);
    // A name that already holds a marker is kept as it is and gets no second suffix, even though
    // the marker names id 3 and the row is 8.
    EXPECT_EQ(db::get_person_profile(8)->name, "Old [archived:3] copy");
    EXPECT_TRUE(db::create_person("Bob"));

    // Id 7 is archived already and 99 never existed. Both give the same error because the
    // operation looks for active profiles.
    for (std::int64_t id : {7, 99}) {
        auto again = db::archive_person(id);
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error(), "Active profile id " + std::to_string(id) + " not found.");
    }
}

TEST_F(People, ArchiveKeepsDevicesWithReadingsAndDropsTheOthers) {
    auto c = connection();
    const auto person = add_person(c, "Ann");
    // The three devices cover the three outcomes: a padded name that is trimmed, a blank name that
    // is replaced by the identifier, and a device without readings that is dropped.
    const auto with_readings = add_device(c, person, "BLEsmart_A", std::string("  Kitchen  "));
    const auto unnamed = add_device(c, person, "BLEsmart_B", std::string(" "));
    const auto unused = add_device(c, person, "BLEsmart_C");
    add_reading(c, person, with_readings, "2024-05-01T08:00:00", 120, 80, 60);
    add_reading(c, person, unnamed, "2024-05-01T08:00:00", 120, 80, 60);
    exec(c, "INSERT INTO sync_runs (trigger) VALUES ('manual')");
    exec(c, "INSERT INTO sync_run_devices (sync_run_id, device_id) VALUES (1, " + std::to_string(unused) + "), (1, " +
                std::to_string(with_readings) + ")");

    // The clock is read on both sides of the call in whole seconds. The archive stamp has to lie
    // between the two, and may equal either when the call takes less than a second.
    const auto before =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    ASSERT_TRUE(db::archive_person(person));
    const auto after =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();

    auto devices = db::Statement::prepare(c, "SELECT id, device_identifier, device_name FROM devices ORDER BY id", "d");
    ASSERT_TRUE(devices);
    std::vector<std::tuple<std::int64_t, std::string, std::string>> rows;
    // The loop ends on the last row and also on a failed step, so a read error would show up as a
    // wrong row count below.
    while (devices->step("d").value_or(false))
        rows.emplace_back(devices->integer(0), devices->text(1), devices->text(2));
    ASSERT_EQ(rows.size(), 2u);
    // Sorting by id gives the order of insertion, which is the order of these pairs. The size
    // check above must be fatal because the loop indexes rows directly.
    const std::pair<std::int64_t, std::string> expected[] = {{with_readings, "Kitchen"}, {unnamed, "BLEsmart_B"}};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& [id, identifier, name] = rows[i];
        EXPECT_EQ(id, expected[i].first);
        EXPECT_EQ(name, expected[i].second);
        // An archived identifier is the marker, the device id and the Unix time: device 1 archived
        // at 1714550400 becomes "__archived__:1:1714550400". This frees the original identifier
        // while keeping archived ones distinct.
        const std::string prefix = "__archived__:" + std::to_string(id) + ":";
        ASSERT_TRUE(identifier.starts_with(prefix)) << identifier;
        const auto seconds = std::stoll(identifier.substr(prefix.size()));
        EXPECT_GE(seconds, before);
        EXPECT_LE(seconds, after);
    }
    EXPECT_EQ(query_integer(c, "SELECT COUNT(*) FROM readings"), 2);
    // The unused device took its link to the run with it; the link of the kept device remains.
    EXPECT_EQ(query_integer(c, "SELECT COUNT(*) FROM sync_run_devices"), 1);
}

// Adds one person, "Ann", with no optional field set. The base SetUp has to be called first, since
// GoogleTest runs just this override and create_person is meant to find the store ready.
class ProfileUpdate : public People {
protected:
    void SetUp() override {
        People::SetUp();
        ASSERT_TRUE(db::create_person("Ann"));
        ann_ = id_of("Ann");
    }
    std::int64_t ann_ = 0;
};

TEST_F(ProfileUpdate, StoresNormalisedFieldsAndClearsAbsentOnes) {
    // The fields are given by position, so reordering the struct would change the meaning of this
    // line. Weight 635, height 272 and 1000 characters of notes are the largest accepted values,
    // the birthdate is a leap day, and "Female" is stored in lower case.
    db::ProfileUpdate update{" Ann B ", " Ann ", "B", "2024-02-29", "Female", 635, 272, std::string(1000, 'n')};
    ASSERT_TRUE(db::update_person_profile(ann_, update));
    auto stored = db::get_person_profile(ann_);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, "Ann B");
    EXPECT_EQ(stored->first_name, "Ann");
    EXPECT_EQ(stored->last_name, "B");
    EXPECT_EQ(stored->birthdate, "2024-02-29");
    EXPECT_EQ(stored->sex, "female");
    EXPECT_EQ(stored->weight_kg, 635);
    EXPECT_EQ(stored->height_cm, 272);
    EXPECT_EQ(stored->notes->size(), 1000u);
    ASSERT_TRUE(stored->updated_at);

    // An update replaces the whole profile instead of merging: fields left out here lose their
    // earlier values, and a blank first name is stored as none.
    ASSERT_TRUE(db::update_person_profile(ann_, db::ProfileUpdate{.name = "Ann", .first_name = "  "}));
    stored = db::get_person_profile(ann_);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, "Ann");
    EXPECT_FALSE(stored->first_name || stored->last_name || stored->birthdate || stored->sex || stored->weight_kg ||
                 stored->height_cm || stored->notes);
}

TEST_F(ProfileUpdate, RefusesInvalidFieldsInOrderAndChangesNothing) {
    ASSERT_TRUE(db::create_person("Other"));
    const auto valid = db::ProfileUpdate{.name = "Ann", .sex = "male", .weight_kg = 70, .height_cm = 170};
    // Copies the valid update and applies one change to the copy, so a case fails for the field it
    // alters and not for its neighbours.
    auto with = [&](auto change) {
        auto update = valid;
        change(update);
        return update;
    };
    // Comparisons with NaN are false, so a check that merely refuses values below or above the
    // bounds would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Lengths sit one past their limit, such as 81 for 80. "2024-02-290" has eleven characters and
    // fails on length before its form matters, while "2023-02-29" has the right length but is no
    // real date. Weight 0 is refused although 635 is accepted, so the lower bound is exclusive and
    // the upper one inclusive.
    const std::pair<db::ProfileUpdate, std::string> cases[] = {
        {with([](auto& u) { u.name = " \t"; }), "Profile name cannot be empty."},
        {with([](auto& u) { u.first_name = std::string(81, 'x'); }), "First name must be 80 characters or less."},
        {with([](auto& u) { u.last_name = std::string(81, 'x'); }), "Last name must be 80 characters or less."},
        {with([](auto& u) { u.birthdate = "2024-02-290"; }), "Birthdate must be 10 characters or less."},
        {with([](auto& u) { u.notes = std::string(1001, 'x'); }), "Notes must be 1000 characters or less."},
        {with([](auto& u) { u.sex = std::string(33, 'x'); }), "Sex must be 32 characters or less."},
        {with([](auto& u) { u.sex = "unknown"; }), "Sex must be one of: female, male, other, prefer_not_to_say."},
        {with([](auto& u) { u.weight_kg = 0; }), "Weight must be between 0 and 635 kg."},
        {with([](auto& u) { u.weight_kg = -1; }), "Weight must be between 0 and 635 kg."},
        {with([](auto& u) { u.weight_kg = 636; }), "Weight must be between 0 and 635 kg."},
        {with([nan](auto& u) { u.weight_kg = nan; }), "Weight must be between 0 and 635 kg."},
        {with([](auto& u) { u.height_cm = 272.5; }), "Height must be between 0 and 272 cm."},
        {with([inf](auto& u) { u.height_cm = inf; }), "Height must be between 0 and 272 cm."},
        {with([](auto& u) { u.birthdate = "2023-02-29"; }), "Birthdate must use YYYY-MM-DD."},
        {with([](auto& u) { u.birthdate = "9999-12-31"; }), "Birthdate cannot be in the future."},
        {with([](auto& u) { u.name = "Other"; }), "A profile named 'Other' already exists."},
        // The first failing field in the order of the checks wins.
        {with([](auto& u) { u.first_name = std::string(81, 'x'), u.sex = "x"; }),
         "First name must be 80 characters or less."},
    };
    for (const auto& [update, error] : cases) {
        auto updated = db::update_person_profile(ann_, update);
        ASSERT_FALSE(updated) << error;
        EXPECT_EQ(updated.error(), error);
    }
    // The id is looked up before the birthdate's form is checked.
    auto missing = db::update_person_profile(999, with([](auto& u) { u.birthdate = "2023-02-29"; }));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Profile id 999 not found.");

    auto stored = db::get_person_profile(ann_);
    ASSERT_TRUE(stored);
    // The refused updates carried sex "male" or a bad value, while Ann was created without one.
    // Both columns still being empty shows that no refused update was partly written.
    EXPECT_EQ(stored->sex, std::nullopt);
    EXPECT_EQ(stored->updated_at, std::nullopt);
}

TEST_F(ProfileUpdate, AcceptsTodayAndAnArchivedProfile) {
    auto c = connection();
    // SQLite's date('now') is the current day in UTC. It is the latest birthdate that is not in
    // the future.
    auto today = db::Statement::prepare(c, "SELECT date('now')", "today");
    ASSERT_TRUE(today && today->step("today").value_or(false));
    ASSERT_TRUE(db::archive_person(ann_));
    // Archiving first shows that an update finds the profile by id whether or not it is active.
    ASSERT_TRUE(db::update_person_profile(ann_, {.name = "Ann again", .birthdate = today->text(0)}));
    EXPECT_EQ(db::get_person_profile(ann_)->birthdate, today->text(0));
}

TEST_F(People, GetProfileOfAnUnknownIdFails) {
    auto profile = db::get_person_profile(42);
    ASSERT_FALSE(profile);
    EXPECT_EQ(profile.error(), "Profile id 42 not found.");
}

TEST_F(People, OperationsPassConnectionFailuresThrough) {
    // The file made by SetUp has to go first, because a folder of the same name then takes its
    // place. SQLite cannot open a folder as a database, and its own text ends up after the prefix.
    std::filesystem::remove(home_.database());
    std::filesystem::create_directories(home_.database());
    auto created = db::create_person("Ann");
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), "Failed to open database: unable to open database file");
}

TEST(ResetLocalData, RemovesTheThreeFilesAndToleratesMissingOnes) {
    testing_db::TempHome home;
    ASSERT_TRUE(db::reset_local_data()) << "nothing to remove yet";
    ASSERT_TRUE(db::ensure_app_db());
    // Each temporary stream closes at the end of its statement, so the files are on disk before
    // the reset. Their content does not matter.
    std::ofstream(home.database().string() + "-wal") << "w";
    std::ofstream(home.database().string() + "-shm") << "s";
    // This suffix is not among the three that the reset removes, so the file has to survive.
    std::ofstream(home.database().string() + "-journal") << "unrelated";
    ASSERT_TRUE(db::reset_local_data());
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_FALSE(std::filesystem::exists(home.database().string() + suffix)) << suffix;
    EXPECT_TRUE(std::filesystem::exists(home.database().string() + "-journal"));
}

TEST(ResetLocalData, KeepsTheDatabaseWhenAJournalCannotBeRemoved) {
    testing_db::TempHome home;
    // No ensure_app_db comes before this, so create_person has to set up the store by itself.
    ASSERT_TRUE(db::create_person("Ann"));
    const std::string wal = home.database().string() + "-wal";
    // Clears the path for the folder below; removing a file that does not exist is no error here.
    std::filesystem::remove(wal);
    std::filesystem::create_directories(wal + "/busy");  // a non-empty folder cannot be removed as a file
    std::ofstream(home.database().string() + "-shm") << "s";
    auto reset = db::reset_local_data();
    ASSERT_FALSE(reset);
    // Only the start is compared, since the reason after the colon comes from the system.
    EXPECT_TRUE(reset.error().starts_with("Failed to remove local data file '" + wal + "': ")) << reset.error();
    // SQLite needs this path for its own log, so the folder must be gone before the store is
    // opened again. Finding Ann then proves that the reset stopped before it deleted the database.
    std::filesystem::remove_all(wal);
    auto ann = db::find_active_person("Ann");
    EXPECT_TRUE(ann) << "the data is still there: " << ann.error();
}

}  // namespace
