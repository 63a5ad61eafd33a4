/*
 * Exercises manual backups, the automatic daily backup, the safety copy taken before a reset, and
 * the cleanup of leftover partial files, using real files under a temporary home. The fixture
 * seeds a store with one person and two readings, so an intact copy is recognised by a count of 2.
 * Automatic backups happen as a side effect of opening the store, which is why tests call
 * ensure_app_db or create_person and then look at the folder and the saved record. That record,
 * not the file names, decides what may be deleted and whether today's attempt was already made.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "db/automatic_backups.h"
#include "db/backup.h"
#include "db/backup_folder.h"
#include "db/people.h"
#include "db/restore_lock.h"
#include "db/schema.h"
#include "db/statement.h"
#include "db/temp_home.h"
#include "support/error_of.h"
#include "util/local_time.h"

namespace {

namespace fs = std::filesystem;
using testing_db::add_device;
using testing_db::add_person;
using testing_db::add_reading;
using testing_db::query_integer;
using testing_support::error_of;

// Gives the permission bits without the file type. A path that cannot be examined yields 0, so a
// missing file fails the comparisons with 0600 and 0700 instead of passing unnoticed.
unsigned mode_of(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

/// Opens a copy on its own and counts its readings after SQLite's integrity check passed.
std::int64_t readings_in_intact_copy(const fs::path& copy) {
    // Failing to open and failing the integrity check both give -1, which no row count can equal,
    // so callers need a single comparison.
    auto connection = db::open_other_database(copy, "open copy");
    if (!connection) return -1;
    auto report = db::query_value<std::string>(*connection, "PRAGMA integrity_check", "check");
    if (!report || *report != "ok") return -1;
    return query_integer(*connection, "SELECT COUNT(*) FROM readings");
}

// Lists one level only, including names that start with a dot, so a stray temporary file shows up
// in a comparison of sets.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// The member home_ is constructed before SetUp runs, so the temporary home is in place when the
// seeded store is opened.
class Backups : public testing::Test {
protected:
    void SetUp() override {
        auto c = testing_db::open_seeded_store();
        const auto person = add_person(c, "Ann");
        const auto device = add_device(c, person, "BLEsmart_1");
        add_reading(c, person, device, "2024-05-07T08:30:00", 121, 81, 61);
        add_reading(c, person, device, "2024-05-08T08:30:00", 120, 80, 60);
    }

    fs::path backups() const { return home_.root() / "data" / "Moravelle" / "backups"; }
    fs::path todays_backup() const {
        return backups() / ("moravelle-" + util::local_time_text("%Y-%m-%d") + ".sqlite");
    }

    testing_db::TempHome home_;
};

TEST_F(Backups, ABackupIsAPrivateIntactCopyAndNeverReplacesAFileUnasked) {
    const fs::path target = home_.root() / "backup.sqlite";
    ASSERT_EQ(error_of(db::backup_store(target, db::ExistingFile::keep)), std::nullopt);
    EXPECT_EQ(readings_in_intact_copy(target), 2);
    EXPECT_EQ(mode_of(target), 0600U);

    const fs::path kept = home_.root() / "notes.txt";
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // backup looks at the file.
    std::ofstream(kept) << "mine";
    EXPECT_EQ(error_of(db::backup_store(kept, db::ExistingFile::keep)),
              "Failed to write backup: '" + kept.string() + "' already exists");
    // Seeing the first byte of "mine" shows that the refused backup did not truncate the file.
    EXPECT_EQ(std::ifstream(kept).rdbuf()->sgetc(), 'm');
    ASSERT_EQ(error_of(db::backup_store(kept, db::ExistingFile::replace)), std::nullopt);
    EXPECT_EQ(readings_in_intact_copy(kept), 2);

    EXPECT_EQ(error_of(db::backup_store("backup.sqlite", db::ExistingFile::keep)),
              "Failed to write backup: 'backup.sqlite' is not an absolute path");
    EXPECT_EQ(error_of(db::backup_store(home_.root() / "missing" / "b.sqlite", db::ExistingFile::keep)),
              "Failed to write backup: No such file or directory");
    // Nothing half-written is left behind by the failures.
    EXPECT_EQ(names_in(home_.root()), (std::set<std::string>{"backup.sqlite", "data", "notes.txt"}));
}

TEST_F(Backups, TheFirstWriteOfADayLeavesOnePrivateAutomaticBackup) {
    ASSERT_FALSE(fs::exists(backups())) << "the set-up's connection opened an empty store";
    ASSERT_TRUE(db::ensure_app_db());
    ASSERT_TRUE(fs::exists(todays_backup()));
    EXPECT_EQ(mode_of(backups()), 0700U);
    EXPECT_EQ(mode_of(todays_backup()), 0600U);
    EXPECT_EQ(readings_in_intact_copy(todays_backup()), 2);

    struct stat before {};
    ::stat(todays_backup().c_str(), &before);
    ASSERT_TRUE(db::create_person("Bo"));
    struct stat after {};
    ::stat(todays_backup().c_str(), &after);
    // A new copy renamed over the old one would normally have another inode number, so an equal
    // number shows that create_person left today's file in place.
    EXPECT_EQ(before.st_ino, after.st_ino) << "at most one a day";
}

TEST(DailyBackup, AStoreWithoutProfilesIsNotCopied) {
    testing_db::TempHome home;
    ASSERT_TRUE(db::ensure_app_db());
    // The second call meets a store that already exists but still has no profiles, so existence
    // alone must not trigger a copy.
    ASSERT_TRUE(db::ensure_app_db());
    EXPECT_FALSE(fs::exists(home.root() / "data" / "Moravelle" / "backups"));
}

TEST_F(Backups, OnlyTheNewestSevenRecordedAutomaticBackupsAreKept) {
    fs::create_directories(backups());
    // The user's own copy named like an automatic one is not in the product's record.
    const std::set<std::string> others{"moravelle-before-reset-2020-01-01-120000.sqlite", "my-copy.sqlite",
                                       "moravelle-2020-01-1.sqlite", "moravelle-2020-01-02.sqlite"};
    for (const auto& name : others) std::ofstream(backups() / name) << "x";
    db::AutomaticBackups record;
    for (int day = 1; day <= 8; ++day) {
        const std::string name = "moravelle-2020-01-0" + std::to_string(day) + ".sqlite";
        // Day 2 is already among the user's files, so it stays out of the record. That leaves
        // seven recorded names: days 1 and 3 to 8.
        if (others.contains(name)) continue;
        std::ofstream(backups() / name) << "x";
        record.files.push_back(name);
    }
    ASSERT_TRUE(db::write_automatic_backups(record));

    // Today's backup becomes the eighth recorded file, so the oldest, day 1, is removed. Days 3 to
    // 8 plus today make seven, while unrecorded day 2 survives although it is older than those
    // kept.
    ASSERT_TRUE(db::ensure_app_db());

    std::set<std::string> expected = others;
    for (int day = 3; day <= 8; ++day) expected.insert("moravelle-2020-01-0" + std::to_string(day) + ".sqlite");
    expected.insert(todays_backup().filename().string());
    EXPECT_EQ(names_in(backups()), expected);
    const auto kept = db::read_automatic_backups();
    EXPECT_EQ(kept.files.size(), db::kKeptDailyBackups);
    // The record runs from oldest to newest, with a new backup appended at the end.
    EXPECT_EQ(kept.files.back(), todays_backup().filename().string());
    EXPECT_EQ(kept.last_made_on, util::local_time_text("%Y-%m-%d"));
}

TEST_F(Backups, AFailedAutomaticBackupIsRecordedAndTriedOnlyOnceADay) {
    // A file where the folder should be.
    std::ofstream(backups()) << "in the way";
    ASSERT_TRUE(db::ensure_app_db()) << "the failure never fails the caller";
    const auto failed = db::read_automatic_backups();
    EXPECT_EQ(failed.failed_on, util::local_time_text("%Y-%m-%d"));
    ASSERT_TRUE(failed.failure);
    EXPECT_TRUE(failed.failure->ends_with("Not a directory")) << *failed.failure;

    // With the obstacle gone a retry could succeed, so the absence of a backup shows that none was
    // attempted.
    fs::remove(backups());
    ASSERT_TRUE(db::create_person("Bo"));
    EXPECT_FALSE(fs::exists(todays_backup())) << "not retried on every connection";

    // The next day's attempt succeeds and clears the failure.
    db::AutomaticBackups yesterday = failed;
    // Moving the recorded failure to an earlier date stands in for waiting a day, since the check
    // compares dates.
    yesterday.failed_on = "2000-01-01";
    ASSERT_TRUE(db::write_automatic_backups(yesterday));
    ASSERT_TRUE(db::ensure_app_db());
    EXPECT_TRUE(fs::exists(todays_backup()));
    const auto made = db::read_automatic_backups();
    EXPECT_EQ(made.failure, std::nullopt);
    EXPECT_EQ(made.last_made_on, util::local_time_text("%Y-%m-%d"));
}

TEST_F(Backups, AResetKeepsASafetyCopyFirst) {
    ASSERT_TRUE(db::reset_local_data());
    // The original is gone after the reset, so the two readings found below can only come from the
    // copy.
    EXPECT_FALSE(fs::exists(home_.database()));
    std::vector<fs::path> safety;
    for (const auto& entry : fs::directory_iterator(backups()))
        if (entry.path().filename().string().starts_with("moravelle-before-reset-")) safety.push_back(entry.path());
    ASSERT_EQ(safety.size(), 1U);
    EXPECT_EQ(readings_in_intact_copy(safety[0]), 2);
    EXPECT_EQ(mode_of(safety[0]), 0600U);
}

TEST_F(Backups, ADamagedStoreIsStillResetAndKeptAsItsFilesWere) {
    {
        // The inner block closes the stream, so all 8192 bytes are written before the reset
        // starts. A run of 'x' has no SQLite header, so the store cannot be copied as a database.
        std::ofstream damaged(home_.database(), std::ios::binary | std::ios::trunc);
        damaged << std::string(8192, 'x');
    }
    ASSERT_EQ(error_of(db::reset_local_data()), std::nullopt);
    EXPECT_FALSE(fs::exists(home_.database()));
    bool kept = false;
    for (const auto& entry : fs::directory_iterator(backups()))
        if (entry.path().filename().string().starts_with("moravelle-before-reset-"))
            kept = fs::file_size(entry.path()) == 8192;
    EXPECT_TRUE(kept);
}

TEST_F(Backups, WhatAnInterruptedBackupOrRestoreLeftIsRemovedAtStart) {
    const fs::path data = home_.database().parent_path();
    fs::create_directories(backups());
    const std::set<std::string> leftovers{".moravelle.sqlite.0123abcd.part", ".moravelle.sqlite.0123abcd.part-wal",
                                          ".moravelle.sqlite.0123abcd.part-journal"};
    // These names come close to the pattern without matching it: the last has "xyz" where the
    // leftovers have eight hexadecimal digits, and the others lack the store's name.
    const std::set<std::string> mine{".notes.part", "draft.part", ".moravelle.sqlite.xyz.part"};
    for (const auto& name : leftovers) std::ofstream(data / name) << "a full copy";
    for (const auto& name : mine) std::ofstream(data / name) << "mine";
    std::ofstream(backups() / ".moravelle-2020-01-01.sqlite.89abcdef.part") << "a full copy";

    {
        // A sync may be writing such a file right now.
        const auto syncing = db::RestoreLock::for_sync();
        ASSERT_TRUE(syncing);
        ASSERT_TRUE(db::ensure_app_db());
        EXPECT_TRUE(fs::exists(data / ".moravelle.sqlite.0123abcd.part"));
    }
    // The sync lock was released at the end of the block, so this otherwise identical call may now
    // clean up.
    ASSERT_TRUE(db::ensure_app_db());
    for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(data / name)) << name;
    for (const auto& name : mine) EXPECT_TRUE(fs::exists(data / name)) << name;
    EXPECT_FALSE(fs::exists(backups() / ".moravelle-2020-01-01.sqlite.89abcdef.part"));
    // The live store shares a folder with the leftovers, so its two readings confirm that the
    // cleanup spared it.
    auto store = db::open_store_read_only();
    ASSERT_TRUE(store);
    EXPECT_EQ(query_integer(*store, "SELECT COUNT(*) FROM readings"), 2);
}

}  // namespace
