/*
 * Checks that the store's folder ends up with mode 0700 and its database, -wal and -shm files with
 * 0600, both when they are new and when they had wider modes. An open connection keeps the side
 * files present while their modes are read. The second test also captures the log to show that
 * narrowing is reported once per path.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <filesystem>
#include <string>

#include "db/location.h"
#include "db/schema.h"
#include "db/temp_home.h"
#include "util/logging.h"

namespace {

namespace fs = std::filesystem;

// The mask keeps the permission and special bits and drops the file type. A path that cannot be
// read gives 0, which matches none of the expected modes.
unsigned mode(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

/// The store's folder and its three files.
struct StoreFiles {
    fs::path folder, database, wal, shm;
};

StoreFiles files_of(const testing_db::TempHome& home) {
    const fs::path database = home.database();
    return {database.parent_path(), database, db::wal_path(database), db::shm_path(database)};
}

TEST(PrivateFiles, NewStoreIsPrivateWhateverTheUmask) {
    testing_db::TempHome home;
    // The umask belongs to the whole process, so the old value is put back once the files exist.
    const mode_t saved = ::umask(0);  // nothing narrows the modes on the store's behalf
    ASSERT_TRUE(db::ensure_app_db());
    auto open = testing_db::open_seeded_store();  // keeps -wal and -shm in place
    testing_db::add_person(open, "Ann");
    ::umask(saved);

    const StoreFiles files = files_of(home);
    EXPECT_EQ(mode(files.folder), 0700u);
    for (const fs::path& file : {files.database, files.wal, files.shm}) EXPECT_EQ(mode(file), 0600u) << file;
}

TEST(PrivateFiles, WiderModesOfAnEarlierVersionAreNarrowedOnceWithALogRecord) {
    testing_db::TempHome home;
    const StoreFiles files = files_of(home);
    ASSERT_TRUE(db::ensure_app_db());
    auto open = testing_db::open_seeded_store();
    fs::permissions(files.folder, static_cast<fs::perms>(0755));
    for (const fs::path& file : {files.database, files.wal, files.shm})
        fs::permissions(file, static_cast<fs::perms>(0644));

    // Sixteen slots leave room beyond the four expected records, so a surplus record would show up
    // in the comparison.
    auto records = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    // Level and message with an empty line ending, so the records can be compared as exact
    // strings.
    records->set_formatter(std::make_unique<spdlog::pattern_formatter>("%l %v", spdlog::pattern_time_type::local, ""));
    auto log = util::logger(util::kLibTarget);
    const auto saved_level = log->level();
    // The logger is about to be opened up to info. Giving its present sinks the old level keeps
    // their output as it was.
    for (auto& sink : log->sinks()) sink->set_level(saved_level);
    log->sinks().push_back(records);
    log->set_level(spdlog::level::info);
    ASSERT_TRUE(db::ensure_app_db());
    // The second call finds the modes already narrow and must add no record to the four.
    ASSERT_TRUE(db::ensure_app_db());
    // The logger is shared and outlives this test, so the added sink and the level are both
    // undone.
    std::erase(log->sinks(), records);
    log->set_level(saved_level);

    EXPECT_EQ(mode(files.folder), 0700u);
    for (const fs::path& file : {files.database, files.wal, files.shm}) EXPECT_EQ(mode(file), 0600u) << file;
    EXPECT_EQ(records->last_formatted(),
              (std::vector<std::string>{"warning Made " + files.folder.string() + " private: mode 0755 -> 0700",
                                        "warning Made " + files.database.string() + " private: mode 0644 -> 0600",
                                        "warning Made " + files.wal.string() + " private: mode 0644 -> 0600",
                                        "warning Made " + files.shm.string() + " private: mode 0644 -> 0600"}));
}

}  // namespace
