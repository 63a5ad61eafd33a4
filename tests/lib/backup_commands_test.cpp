// Backup and restore through the command layer, against a real store.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "db/app_meta.h"
#include "db/restore.h"
#include "db/restore_lock.h"
#include "db/schema.h"
#include "db/sync_run_owners.h"
#include "db/temp_home.h"
#include "lib/dispatcher.h"
#include "shell/fake_open_dialog.h"
#include "shell/fake_save_dialog.h"
#include "util/local_time.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_db::add_device;
using testing_db::add_person;
using testing_db::add_reading;
using testing_db::exec;
using testing_db::query_integer;

// The tail of a refused restore's error. The loop over bad files checks it alone; the sync test
// joins it to the reason.
const std::string kUnchanged = ". Your data was not changed.";

// Each test gets a temporary home of its own, with a store that holds Ann, her monitor, two
// readings and one medication. The tests change that store, restore a file over it, and compare
// what visible_data() returned before and after. The ids 1 written into the tests hold because
// these rows are the first of their tables.
class BackupCommands : public testing::Test {
protected:
    void SetUp() override {
        auto c = testing_db::open_seeded_store();
        const auto ann = add_person(c, "Ann");
        const auto device = add_device(c, ann, "BLEsmart_1");
        add_reading(c, ann, device, "2024-05-07T08:30:00", 121, 81, 61);
        add_reading(c, ann, device, "2024-05-08T08:30:00", 120, 80, 60);
        exec(c,
             "INSERT INTO medications (person_id, name, dose, schedule, started_on) "
             "VALUES (1, 'Ramipril', '5 mg', 'morning', '2024-04-01')");
    }

    /// The answer as JSON text, or "error: {text}".
    std::string call(const std::string& command, const json& args = json::object()) {
        auto result = dispatcher_.call(command, args);
        return result ? result->dump() : "error: " + result.error();
    }
    std::string path_arg(const std::string& command, const fs::path& path) {
        return call(command, {{"path", path.string()}});
    }
    /// Whether an answer is a success of `backup_store` or `restore_store`.
    static bool saved(const std::string& answer) { return answer.starts_with(R"({"saved":true)"); }
    // Matches the start of the dumped text, so the key has to come first in the answer. A
    // cancelled dialog answers with "restored":false and does not count as a restore.
    static bool restored(const std::string& answer) { return answer.starts_with(R"({"restored":true)"); }
    /// What the page would show: every card, Ann's readings and her medications.
    std::string visible_data() {
        // The answers are joined into one string, so a single comparison covers cards, readings
        // and medications. 36500 days is about a hundred years, wide enough for the readings of
        // 2024 whatever day the tests run.
        return call("get_home_cards") + call("get_person_readings", {{"personId", 1}, {"days", 36500}, {"limit", -1}}) +
               call("list_medications", {{"personId", 1}});
    }
    // Alters each part of visible_data(): a reading, Bo's card and the dose of Ramipril, so a
    // restore that brought back only some of them would show. A failed ASSERT_TRUE leaves only
    // this helper; the calling test runs on.
    void add_third_reading_and_bo() {
        auto c = testing_db::open_seeded_store();
        add_reading(c, 1, 1, "2024-05-09T08:30:00", 130, 85, 70);
        add_person(c, "Bo");
        ASSERT_TRUE(dispatcher_.call("change_medication_dose",
                                     {{"medicationId", 1}, {"dose", "10 mg"}, {"changedOn", "2024-05-09"}}));
    }
    fs::path data_folder() const { return home_.database().parent_path(); }
    // A missing folder gives an empty set, where directory_iterator would throw. The prefix leaves
    // out other backups in the folder. The journal of a safety copy would match too, so comparing
    // the set with a single path also proves that no journal lies beside it.
    std::set<std::string> safety_copies() const {
        std::set<std::string> names;
        if (!fs::exists(data_folder() / "backups")) return names;
        for (const auto& entry : fs::directory_iterator(data_folder() / "backups"))
            if (entry.path().filename().string().starts_with("moravelle-before-restore-"))
                names.insert(entry.path().string());
        return names;
    }

    // Members are built in this order and destroyed in reverse: the home is there before the
    // dispatcher, and the dialogs outlive the dispatcher, which is given plain pointers to them.
    testing_db::TempHome home_;
    shell_test::FakeSaveDialog save_dialog_;
    shell_test::FakeOpenDialog open_dialog_;
    lib::Dispatcher dispatcher_{lib::Services{.save_dialog = &save_dialog_, .open_dialog = &open_dialog_}, 1};
};

TEST_F(BackupCommands, RestoringAGoodCopyShowsItsReadingsAndKeepsTheReplacedDataAside) {
    const fs::path backup = home_.root() / "ann.sqlite";
    ASSERT_EQ(path_arg("backup_store", backup), R"({"saved":true,"path":")" + backup.string() + R"("})");
    const std::string backed_up = visible_data();
    add_third_reading_and_bo();
    const std::string replaced = visible_data();
    // Without this difference the comparison after the restore would pass even if the restore had
    // done nothing.
    ASSERT_NE(backed_up, replaced);

    const std::string text = path_arg("restore_store", backup);
    ASSERT_TRUE(restored(text)) << text;
    const auto answer = json::parse(text);
    EXPECT_EQ(answer["restored"], true);
    EXPECT_EQ(answer["path"], backup.string());
    EXPECT_EQ(visible_data(), backed_up);
    EXPECT_EQ(safety_copies(), std::set<std::string>{answer["safety_copy"].get<std::string>()});

    // The safety copy is a backup like any other: the replaced data comes back from it.
    ASSERT_TRUE(restored(path_arg("restore_store", answer["safety_copy"].get<std::string>())));
    EXPECT_EQ(visible_data(), replaced);
}

TEST_F(BackupCommands, ARestoreTellsHowFarItHasCome) {
    const fs::path backup = home_.root() / "ann.sqlite";
    ASSERT_TRUE(saved(path_arg("backup_store", backup)));
    std::vector<int> heard;
    const auto restored = db::restore_store(backup, [&](int percent) { heard.push_back(percent); });
    ASSERT_TRUE(restored) << restored.error();
    // Three reports are the least that show a step between the first and the last. is_sorted
    // accepts repeats, so 20, 20, 100 would pass, while 50, 20, 100 would not.
    ASSERT_GE(heard.size(), 3U);
    EXPECT_TRUE(std::ranges::is_sorted(heard));
    EXPECT_GT(heard.front(), 0);
    EXPECT_EQ(heard.back(), 100);
    EXPECT_EQ(call("get_restore_progress"), R"({"percent":null})") << "nothing runs now";
}

TEST_F(BackupCommands, ADamagedStoreIsReplacedAndKeptAsItsFilesWere) {
    const fs::path backup = home_.root() / "ann.sqlite";
    ASSERT_TRUE(saved(path_arg("backup_store", backup)));
    const std::string backed_up = visible_data();
    const std::string damage(8192, 'x');
    // The stream is a temporary that closes at the end of its statement, so the damage is on disk
    // before the next command opens the store. The 8192 bytes of 'x' lack the header that SQLite
    // expects at the start of a database file.
    std::ofstream(home_.database(), std::ios::binary | std::ios::trunc) << damage;
    std::ofstream(fs::path(home_.database()) += "-wal", std::ios::binary | std::ios::trunc) << "stale journal";
    ASSERT_TRUE(call("get_home_cards").starts_with("error: ")) << "the store is unreadable";

    const std::string text = path_arg("restore_store", backup);
    ASSERT_TRUE(restored(text)) << text;
    EXPECT_EQ(visible_data(), backed_up);
    const fs::path safety_copy = json::parse(text)["safety_copy"].get<std::string>();
    std::ifstream kept(safety_copy, std::ios::binary);
    // The copy is compared byte for byte: SQLite cannot read this store, so its files are kept as
    // they are, the journal under the safety copy's name plus "-wal".
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), damage) << "nothing of the damaged store is lost";
    EXPECT_TRUE(fs::exists(fs::path(safety_copy) += "-wal"));
}

TEST_F(BackupCommands, AMissingStoreIsRestoredWithNothingToKeepAside) {
    const fs::path backup = home_.root() / "ann.sqlite";
    ASSERT_TRUE(saved(path_arg("backup_store", backup)));
    const std::string backed_up = visible_data();
    ASSERT_EQ(json::parse(call("reset_local_data"))["success"], true);
    ASSERT_FALSE(fs::exists(home_.database()));

    const std::string text = path_arg("restore_store", backup);
    ASSERT_TRUE(restored(text)) << text;
    EXPECT_EQ(json::parse(text)["safety_copy"], nullptr);
    EXPECT_EQ(visible_data(), backed_up);
}

TEST_F(BackupCommands, AStoreCopiedByHandBringsTheChangesStillInItsJournal) {
    const fs::path copy = home_.root() / "copied.sqlite";
    const fs::path copy_journal = fs::path(copy) += "-wal";
    {
        auto c = testing_db::open_seeded_store();
        // The truncating checkpoint moves everything so far into the main file and empties the
        // journal. With automatic checkpoints off, the reading added next stays in the journal
        // alone, and a copy of the main file by itself would lack it.
        exec(c, "PRAGMA wal_autocheckpoint = 0; PRAGMA wal_checkpoint(TRUNCATE);");
        add_reading(c, 1, 1, "2024-05-09T08:30:00", 130, 85, 70);
        // Copied while `c` is still open: closing the last connection to a store in WAL mode
        // checkpoints the journal and deletes it, and there would be no journal left to copy.
        fs::copy_file(home_.database(), copy);
        fs::copy_file(fs::path(home_.database()) += "-wal", copy_journal);
    }
    const std::string with_third = visible_data();
    {
        // Takes the third reading out of the store, so that after the restore it can only have
        // come from the copied files.
        auto c = testing_db::open_seeded_store();
        exec(c, "DELETE FROM readings WHERE taken_at = '2024-05-09T08:30:00'");
    }
    ASSERT_NE(visible_data(), with_third);
    // Opening the copy in place and closing it again would fold the journal into the main file and
    // remove it. An unchanged size shows that this did not happen.
    const auto journal_size = fs::file_size(copy_journal);

    const std::string text = path_arg("restore_store", copy);
    ASSERT_TRUE(restored(text)) << text;
    EXPECT_EQ(visible_data(), with_third);
    EXPECT_EQ(fs::file_size(copy_journal), journal_size) << "the chosen files are only read";
}

// The cases share one store, and `before` is taken once, so a case that changed anything would
// also fail the comparisons after it.
TEST_F(BackupCommands, AFileThatIsNotAGoodBackupChangesNothing) {
    const fs::path good = home_.root() / "good.sqlite";
    ASSERT_TRUE(saved(path_arg("backup_store", good)));

    std::ofstream(home_.root() / "notes.txt") << "taken_at,systolic\n2024-05-07T08:30:00,120\n";
    fs::copy_file(good, home_.root() / "truncated.sqlite");
    // Half the file keeps the SQLite header but lacks pages that belong to the database, so it is
    // reported as damaged and not, like the notes, as something other than a backup.
    fs::resize_file(home_.root() / "truncated.sqlite", fs::file_size(good) / 2);
    fs::copy_file(good, home_.root() / "newer.sqlite");
    {
        auto newer = db::open_other_database(home_.root() / "newer.sqlite", "open");
        ASSERT_TRUE(newer);
        // One above the highest schema this build reads, the smallest step that must be refused.
        // The version has to be judged before the tables are looked for, or the rename below would
        // lead to a different error.
        ASSERT_TRUE(db::write_app_meta(*newer, "schema_version", std::to_string(db::kStoreSchemaVersion + 1)));
        // A newer version may rename what this one looks for.
        exec(*newer, "ALTER TABLE sync_run_devices RENAME TO run_monitors");
    }
    {
        // SQLite takes an empty file for an empty database. It then gets a people table but no
        // app_meta, so a familiar table name alone does not make a backup.
        std::ofstream(home_.root() / "other.sqlite").flush();
        auto empty = db::open_other_database(home_.root() / "other.sqlite", "open");
        ASSERT_TRUE(empty);
        exec(*empty, "CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT)");
    }
    fs::copy_file(good, home_.root() / "walled.sqlite");
    // A directory under the journal's name cannot be read as a file, whoever runs the test; taking
    // away the read permission would not stop root.
    fs::create_directory(home_.root() / "walled.sqlite-wal");
    const std::string before = visible_data();

    // Each pair holds a file and the start of its reason. For the truncated file the text stops at
    // the bracket, which leaves the detail behind it open. The relative name "good.sqlite" is
    // refused for its form, although a good backup of that name lies in the temporary home.
    const std::pair<fs::path, std::string> cases[] = {
        {home_.root() / "walled.sqlite", "cannot read 'walled.sqlite-wal' beside it: Is a directory"},
        {home_.root() / "notes.txt", "'notes.txt' is not a Moravelle backup"},
        {home_.root() / "truncated.sqlite", "'truncated.sqlite' is damaged ("},
        {home_.root() / "newer.sqlite",
         "'newer.sqlite' was made by a newer version of Moravelle (schema " +
             std::to_string(db::kStoreSchemaVersion + 1) + "; this version reads up to schema " +
             std::to_string(db::kStoreSchemaVersion) + "). Update Moravelle, then restore it"},
        {home_.root() / "other.sqlite", "'other.sqlite' is not a Moravelle backup (it has no app_meta table)"},
        {home_.root() / "absent.sqlite", "cannot read 'absent.sqlite': No such file or directory"},
        {home_.database(), "'moravelle.sqlite' is the current data itself, not a backup"},
        {"good.sqlite", "'good.sqlite' is not an absolute path"},
    };
    for (const auto& [file, reason] : cases) {
        const std::string answer = path_arg("restore_store", file);
        EXPECT_TRUE(answer.starts_with("error: Cannot restore the backup: " + reason)) << answer;
        EXPECT_TRUE(answer.ends_with(kUnchanged)) << answer;
        EXPECT_EQ(visible_data(), before) << file;
    }
    EXPECT_TRUE(safety_copies().empty());
    // The private copy each check read is gone, with its journal.
    for (const auto& entry : fs::directory_iterator(data_folder()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".moravelle.sqlite.")) << entry.path();
}

TEST_F(BackupCommands, ABackupFromAnEarlierVersionIsMigratedOnTheWayIn) {
    const fs::path old = home_.root() / "old.sqlite";
    {
        std::ofstream(old).flush();
        auto c = db::open_other_database(old, "open");
        ASSERT_TRUE(c);
        // The first release's people table, no paired-monitor table, no schema version, and pages
        // of another size than the store's.
        exec(*c, R"sql(
PRAGMA page_size = 8192;
CREATE TABLE app_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE people (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, created_at TEXT NOT NULL DEFAULT '');
CREATE TABLE devices (id INTEGER PRIMARY KEY AUTOINCREMENT, person_id INTEGER NOT NULL, device_identifier TEXT NOT NULL UNIQUE,
  device_name TEXT, last_sync_attempt_at TEXT, last_sync_success_at TEXT, last_error_code TEXT, last_error_message TEXT,
  created_at TEXT NOT NULL DEFAULT '');
CREATE TABLE readings (id INTEGER PRIMARY KEY AUTOINCREMENT, person_id INTEGER NOT NULL, device_id INTEGER NOT NULL,
  taken_at TEXT NOT NULL, systolic INTEGER NOT NULL, diastolic INTEGER NOT NULL, pulse INTEGER NOT NULL,
  created_at TEXT NOT NULL DEFAULT '', UNIQUE(device_id, taken_at));
CREATE TABLE sync_runs (id INTEGER PRIMARY KEY AUTOINCREMENT, started_at TEXT, ended_at TEXT, trigger TEXT NOT NULL,
  overall_status TEXT NOT NULL DEFAULT 'running', devices_targeted_count INTEGER NOT NULL DEFAULT 0,
  devices_success_count INTEGER NOT NULL DEFAULT 0, new_readings_count INTEGER NOT NULL DEFAULT 0, duration_ms INTEGER);
CREATE TABLE sync_run_devices (id INTEGER PRIMARY KEY AUTOINCREMENT, sync_run_id INTEGER NOT NULL, device_id INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'running', started_at TEXT, ended_at TEXT, error_step TEXT, error_code TEXT, error_message TEXT,
  new_readings INTEGER NOT NULL DEFAULT 0);
INSERT INTO people (name) VALUES ('Cy');
INSERT INTO devices (person_id, device_identifier) VALUES (1, 'BLEsmart_9');
INSERT INTO readings (person_id, device_id, taken_at, systolic, diastolic, pulse) VALUES (1, 1, '2023-01-02T07:00:00', 140, 90, 72);
)sql");
    }
    const std::string answer = path_arg("restore_store", old);
    ASSERT_TRUE(restored(answer)) << answer;
    // The reading of January 2023 is expected within 7 days, so the window is not counted back
    // from today. The old table has no source or note column; the answer gives "monitor" and null
    // for them.
    EXPECT_EQ(call("get_person_readings", {{"personId", 1}, {"days", 7}, {"limit", -1}}),
              R"([{"taken_at":"2023-01-02T07:00:00","systolic":140,"diastolic":90,"pulse":72,)"
              R"("device_identifier":"BLEsmart_9","reading_id":1,"source":"monitor","note":null}])");
    // Read without a schema step of its own: the restore left the store at this build's schema.
    auto c = db::open_store_read_only();
    ASSERT_TRUE(c);
    // The old file has neither this column nor the paired-monitor table nor medications. Counting
    // the rows of a missing table would fail, so the 0 for medications proves that the table was
    // created, and that Ann's Ramipril went with the replaced store.
    EXPECT_EQ(query_integer(*c, "SELECT COUNT(*) FROM pragma_table_info('people') WHERE name = 'updated_at'"), 1);
    EXPECT_EQ(query_integer(*c, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'omron_paired_devices'"), 1);
    EXPECT_EQ(query_integer(*c, "SELECT COUNT(*) FROM medications"), 0);
    EXPECT_EQ(db::store_schema_version(*c), db::kStoreSchemaVersion);
}

TEST_F(BackupCommands, NoRestoreWhileASyncRunsAndNoRunOfTheBackupStaysOpen) {
    std::int64_t run = 0;
    {
        auto c = testing_db::open_seeded_store();
        exec(c, "INSERT INTO sync_runs (trigger, overall_status) VALUES ('manual', 'running')");
        run = c.last_insert_rowid();
        ASSERT_TRUE(db::claim_sync_run(c, run, "claim"));
    }
    // Taken mid-run: the backup holds the run as running.
    const fs::path backup = home_.root() / "mid-sync.sqlite";
    ASSERT_TRUE(saved(path_arg("backup_store", backup)));
    const std::string sync_running =
        "error: Cannot restore the backup: a sync is running; try again when it has finished" + kUnchanged;
    EXPECT_EQ(path_arg("restore_store", backup), sync_running);
    {
        // Releases the claim and closes the run in the current store only. The backup taken above
        // still says 'running', which the last checks of this test need.
        auto c = testing_db::open_seeded_store();
        ASSERT_TRUE(db::release_sync_run(c, run, "release"));
        exec(c, "UPDATE sync_runs SET overall_status = 'success' WHERE id = " + std::to_string(run));
    }
    {
        // A sync of another process that has read whom its monitor belongs to, before its run row exists.
        const auto syncing = db::RestoreLock::for_sync();
        // The lock is held until the end of this block. The store's only run is finished by now,
        // so the same refusal has to come from the lock.
        ASSERT_TRUE(syncing);
        const std::string before = visible_data();
        EXPECT_EQ(path_arg("restore_store", backup), sync_running);
        EXPECT_EQ(visible_data(), before);
    }

    ASSERT_TRUE(restored(path_arg("restore_store", backup)));
    auto c = testing_db::open_seeded_store();
    EXPECT_EQ(query_integer(c, "SELECT COUNT(*) FROM sync_runs WHERE overall_status = 'running'"), 0)
        << "nothing will finish the backup's run in the restored store";
    EXPECT_TRUE(restored(path_arg("restore_store", backup))) << "so it blocks no later restore";
}

TEST_F(BackupCommands, NoSaveIsWrittenOverTheStoreOrItsJournalsEvenWhenConfirmed) {
    const std::string before = visible_data();
    const fs::path store = home_.database();
    fs::create_symlink(store, home_.root() / "link.sqlite");
    const fs::path targets[] = {store, fs::path(store) += "-wal", fs::path(store) += "-shm",
                                data_folder() / "." / "moravelle.sqlite", home_.root() / "link.sqlite"};
    for (const fs::path& target : targets) {
        // The fake returns the path as a dialog would after the user agreed to overwrite it, so
        // that agreement does not lift the refusal. Both save commands are tried, since CSV text
        // written there would destroy the store just as a backup would.
        save_dialog_.answer = target;
        const std::string refused = "'" + target.string() + "' is Moravelle's own data file; choose another name";
        EXPECT_EQ(call("backup_store"), "error: Failed to write backup: " + refused);
        EXPECT_EQ(call("save_readings_csv", {{"defaultFileName", "r.csv"}, {"text", "x"}}),
                  "error: Failed to save CSV file: " + refused);
        EXPECT_EQ(visible_data(), before) << target;
    }
}

TEST_F(BackupCommands, WithoutAPathTheWindowsDialogsChooseTheFile) {
    // The chosen name has no extension, so the command adds ".sqlite" and would write to a file
    // the dialog never asked about. As that file exists, the backup is refused and not written
    // over it.
    const fs::path chosen = home_.root() / "chosen";
    std::ofstream(chosen.string() + ".sqlite") << "not confirmed by the user";
    std::ofstream(home_.root() / "confirmed.sqlite") << "confirmed by the user";

    save_dialog_.answer = chosen;
    EXPECT_EQ(call("backup_store"), "error: Failed to write backup: '" + chosen.string() + ".sqlite' already exists");
    // Here the name already ends in ".sqlite": the confirmed path is the path written, and the
    // existing file is replaced.
    save_dialog_.answer = home_.root() / "confirmed.sqlite";
    EXPECT_EQ(call("backup_store"),
              R"({"saved":true,"path":")" + (home_.root() / "confirmed.sqlite").string() + R"("})");
    ASSERT_EQ(save_dialog_.requests.size(), 2U);
    // A reference into the vector of requests. It is used only before the next dialog is opened,
    // because a new entry may move the elements.
    const auto& request = save_dialog_.requests[0];
    EXPECT_EQ(request.title, "Back Up Moravelle Data");
    EXPECT_EQ(request.filter_name, "Moravelle backup");
    EXPECT_EQ(request.filter_extension, "sqlite");
    EXPECT_EQ(request.suggested_name, "moravelle-backup-" + util::local_time_text("%Y-%m-%d") + ".sqlite");
    // An empty answer is a cancelled dialog. It comes back as a success with "saved":false, not as
    // an error.
    save_dialog_.answer.reset();
    EXPECT_EQ(call("backup_store"), R"({"saved":false,"path":null})");

    add_third_reading_and_bo();
    open_dialog_.answer.reset();
    EXPECT_EQ(call("restore_store"), R"({"restored":false,"path":null,"safety_copy":null})");
    open_dialog_.answer = home_.root() / "confirmed.sqlite";
    EXPECT_TRUE(restored(call("restore_store")));
    EXPECT_EQ(json::parse(call("get_home_cards")).size(), 1U);
    ASSERT_EQ(open_dialog_.requests.size(), 2U);
    EXPECT_EQ(open_dialog_.requests[0].title, "Restore Moravelle Data from a Backup");
    EXPECT_EQ(open_dialog_.requests[0].filter_extension, "sqlite");
    EXPECT_EQ(open_dialog_.requests[0].folder, data_folder() / "backups") << "the automatic backups are there";

    // Without dialogs a command that gets no path cannot ask for one, so both must fail with the
    // same advice.
    lib::Dispatcher headless({}, 1);
    const std::string no_dialog = "Choosing files is not available in the dev server: give the file's path.";
    for (const char* command : {"backup_store", "restore_store"}) {
        auto answer = headless.call(command, json::object());
        ASSERT_FALSE(answer) << command;
        EXPECT_EQ(answer.error(), no_dialog);
    }
}

}  // namespace
