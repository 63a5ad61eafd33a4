// varnolite end to end: the real program in a child process, on virtual monitors and a
// temporary home, as a user's shell or a timer runs it.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "archive_reader.h"
#include "db/people.h"
#include "db/temp_home.h"
#include "lib/app_settings.h"
#include "lib/dispatcher.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

// A status of -1 means the program did not start or was ended by a signal; no exit code can be
// negative, so the two don't mix.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Binary mode keeps the \r\n of the CSV output as written. A file that can't be opened reads as
// empty text.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The archive reader takes bytes, so each char is converted to an unsigned one.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    const std::string text = read_file(path);
    return {text.begin(), text.end()};
}

// The monitor that answers properly; it holds three readings.
constexpr const char* kGood = "D4:36:39:00:00:0A";
// The monitor that refuses every authentication, so its one reading must not reach the store.
constexpr const char* kRefusing = "D4:36:39:00:00:0B";
// A space, a comma and double quotes in one identifier make the shell hint, the CSV export and the
// plain output each show their own quoting.
constexpr const char* kHall = "Hall, \"upstairs\"";
// The apostrophe adds what SQL and a shell need escaped, on top of the comma and quotes.
constexpr const char* kDee = "O'Hara, \"Dee\"";

// Each varnolite() call is a process of its own, so what one command leaves for the next is what
// it wrote to disk under the temporary home. count() then looks at that store from the test's
// process.
class VarnoliteTest : public ::testing::Test {
protected:
    // Writes the scenario that each child process loads. It relies on home_ and scenario_ being
    // initialised before the constructor body runs.
    VarnoliteTest() {
        // Both monitors use the key built into the application.
        const std::string key(lib::settings::builtin_pairing_key_hex);
        const auto reading = [](const char* taken_at, int systolic, int diastolic, int pulse) {
            return nlohmann::json{
                {"taken_at", taken_at}, {"systolic", systolic}, {"diastolic", diastolic}, {"pulse", pulse}};
        };
        // The good monitor holds its readings out of order, 1, 3 and 2 December, so that the
        // export test can tell sorting from mere copying.
        const nlohmann::json scenario{
            {"monitors",
             {{{"ble_id", kGood},
               {"name", "BLEsmart_0000000A"},
               {"pairing_mode", true},
               {"key", key},
               {"user1",
                {reading("2026-12-01T07:30:00", 128, 82, 64), reading("2026-12-03T20:05:00", 142, 91, 70),
                 reading("2026-12-02T07:31:00", 131, 85, 66)}}},
              // Answers every authentication with a refusal, as a monitor reset since pairing does.
              {{"ble_id", kRefusing},
               {"name", "BLEsmart_0000000B"},
               {"pairing_mode", true},
               {"key", key},
               {"user1", {reading("2026-12-05T08:00:00", 120, 80, 60)}},
               {"faults", {{"auth_answer", "810f"}}}}}}};
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a child can read it.
        std::ofstream(scenario_) << scenario.dump();
    }

    /// Runs varnolite with `args`; its output streams go to files so that neither can block it.
    Outcome varnolite(const std::vector<std::string>& args) {
        // Copies the environment except for the two variables set below. With a name present
        // twice, it would be open which value the child sees.
        std::vector<std::string> env_text;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            if (!text.starts_with("MORAVELLE_BLE_BACKEND=") && !text.starts_with("MORAVELLE_SIM_SCENARIO="))
                env_text.emplace_back(text);
        }
        env_text.emplace_back("MORAVELLE_BLE_BACKEND=sim");
        env_text.push_back("MORAVELLE_SIM_SCENARIO=" + scenario_.string());
        // These pointers lead into the strings of env_text, so env_text must be complete by now
        // and must stay unchanged until the child has been spawned.
        std::vector<char*> env;
        env.reserve(env_text.size() + 1);
        for (auto& entry : env_text) env.push_back(entry.data());
        // posix_spawn finds the end of the list by this null pointer; the same holds for argv
        // below.
        env.push_back(nullptr);

        // The first argument is also the file to run. posix_spawn does not search PATH, so
        // VARNOLITE_PROGRAM has to be a path.
        std::vector<std::string> argv_text{VARNOLITE_PROGRAM};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        argv.reserve(argv_text.size() + 1);
        for (auto& arg : argv_text) argv.push_back(arg.data());
        argv.push_back(nullptr);

        const auto out_path = home_.root() / "stdout";
        const auto err_path = home_.root() / "stderr";
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        // Standard input is empty, so a command that asks for input gets end of file and can't
        // hang the test.
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        // O_TRUNC matters because each run reuses the two files: without it, a shorter output
        // would end in the rest of a longer earlier one.
        posix_spawn_file_actions_addopen(&files, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&files);
        // posix_spawn returns the error number itself, not -1. The default Outcome carries status
        // -1, which no test expects.
        if (spawned != 0) return {};
        int wait_status = 0;
        // The output files are read after this wait, when the child has ended and its output is
        // complete.
        waitpid(pid, &wait_status, 0);
        return {WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1, read_file(out_path), read_file(err_path)};
    }

    /// Runs a command that must succeed and returns its standard output.
    std::string succeed(const std::vector<std::string>& args) {
        const Outcome outcome = varnolite(args);
        // EXPECT rather than ASSERT, since the function returns a value. The test goes on after a
        // failure, with the command's error text in the report. The command name comes from
        // args.front(), so args must not be empty.
        EXPECT_EQ(outcome.status, 0) << args.front() << ": " << outcome.err;
        return outcome.out;
    }

    /// Two people, each with a paired monitor: Dee's by its identifier, Ann's by its Bluetooth id.
    void pair_and_bind() {
        // The order counts: the store must exist before people are added, and a monitor must be
        // paired before it can be bound.
        succeed({"db:init"});
        succeed({"people:add", "Ann"});
        succeed({"people:add", kDee});
        // The hint repeats the identifier in single quotes, so that it can be pasted into a shell
        // despite its space and double quotes.
        EXPECT_EQ(succeed({"pair", "--ble-id", kGood, "--identifier", kHall, "--model", "HEM-7600T"}),
                  "Pairing successful. Key saved.\n"
                  "Bind it with: varnolite devices:bind --person NAME --identifier 'Hall, \"upstairs\"'\n");
        // Pairing succeeds even with this monitor, because its fault concerns authentication; the
        // refusal first shows in a sync.
        succeed({"pair", "--ble-id", kRefusing, "--identifier", "BLEsmart_0000000B", "--model", "HEM-7600T"});
        EXPECT_EQ(succeed({"devices:bind", "--person", kDee, "--identifier", kHall}),
                  "Bound 'Hall, \"upstairs\"' to O'Hara, \"Dee\".\n");
        // Given the Bluetooth id, the command finds the device and answers with its identifier.
        EXPECT_EQ(succeed({"devices:bind", "--person", "Ann", "--identifier", kRefusing}),
                  "Bound 'BLEsmart_0000000B' to Ann.\n");
    }

    // Opens a connection for each query, so the test holds none open while a child process works
    // on the store.
    std::int64_t count(const std::string& sql) {
        auto connection = testing_db::open_seeded_store();
        return testing_db::query_integer(connection, sql);
    }

    // Must stay above scenario_, whose initialiser calls home_.root(); members are initialised in
    // the order of their declaration.
    testing_db::TempHome home_;
    std::filesystem::path scenario_ = home_.root() / "scenario.json";
};

TEST_F(VarnoliteTest, DbInitMakesTheFileTheApplicationUses) {
    EXPECT_EQ(succeed({"db:init"}), "Database ready.\n");
    EXPECT_TRUE(std::filesystem::exists(home_.database()));
    EXPECT_EQ(succeed({"people:add", "Ann"}), "Profile created.\n");

    // The application's own command on the same home finds the file and the person in it.
    lib::Dispatcher application(lib::Services{});
    ASSERT_TRUE(application.call("ensure_app_db", nlohmann::json::object()));
    // Ann came from the child process and Bo comes from this one, so the two cards below show that
    // both work on the same file.
    ASSERT_TRUE(db::create_person("Bo"));
    auto cards = application.call("get_home_cards", nlohmann::json::object());
    ASSERT_TRUE(cards) << cards.error();
    ASSERT_EQ(cards->size(), 2u);
    // --json prints the very records the page gets, members in their order.
    EXPECT_EQ(nlohmann::ordered_json::parse(succeed({"people:list", "--json"})).dump(), cards->dump());
    // The table's layout is left open here; it has to contain the person added outside varnolite.
    EXPECT_NE(succeed({"people:list"}).find("Bo"), std::string::npos);
}

TEST_F(VarnoliteTest, BindsByEitherIdentifierFormAndRefusesWhatItCannot) {
    pair_and_bind();
    auto devices = nlohmann::json::parse(succeed({"devices:list", "--json"}));
    ASSERT_EQ(devices.size(), 2u);
    // Matches people to devices by Bluetooth id, so the order of the list does not matter.
    for (const auto& device : devices)
        EXPECT_EQ(device["bound_person_name"], device["ble_id"] == kGood ? kDee : "Ann") << device.dump();

    // Each expected text is the application's error followed by varnolite's own next step,
    // compared in full.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } refusals[] = {
        {{"devices:bind", "--person", "Ann", "--identifier", "BLEsmart_FFFF"},
         "No pairing key found for 'BLEsmart_FFFF'. Pair the device first from the Devices screen.\n"
         "Pair it with: varnolite pair --ble-id BLE_ID (varnolite scan lists them)\n"},
        {{"devices:bind", "--person", "Nobody", "--identifier", kHall},
         "Profile 'Nobody' not found.\nSee the profiles with: varnolite people:list\n"},
        {{"sync", "--person", "Nobody"}, "Profile 'Nobody' not found.\nSee the profiles with: varnolite people:list\n"},
    };
    for (const auto& refusal : refusals) {
        const Outcome outcome = varnolite(refusal.args);
        EXPECT_EQ(outcome.status, 1) << refusal.error;
        EXPECT_EQ(outcome.err, refusal.error);
    }

    // Person 1 is Ann, the first one pair_and_bind() adds. Archiving renames her to "Ann
    // [archived:1]", so the command below must use that name to find her at all.
    ASSERT_TRUE(db::archive_person(1));
    const Outcome archived = varnolite({"devices:bind", "--person", "Ann [archived:1]", "--identifier", kRefusing});
    EXPECT_EQ(archived.status, 1);
    EXPECT_EQ(archived.err,
              "Profile 'Ann [archived:1]' is archived.\n"
              "Archived profiles take no new monitors. See the active ones with: varnolite people:list\n");
}

TEST_F(VarnoliteTest, SyncAllKeepsTheGoodMonitorsReadingsWhenAnotherFails) {
    pair_and_bind();
    const Outcome all = varnolite({"sync", "--all"});
    // One failed monitor is enough for exit status 1, although the other one's readings were
    // stored.
    EXPECT_EQ(all.status, 1);
    // Standard output holds results; the failed monitor appears there just in the count "1 of 2"
    // and is explained on standard error.
    EXPECT_EQ(all.out,
              "Hall, \"upstairs\": Sync complete. 3 records read, 3 new readings inserted.\n"
              "Sync run partial_success: 1 of 2 monitors synced, 3 new readings.\n");
    // Progress as plain lines (standard error is not a terminal here), and the failure.
    EXPECT_NE(all.err.find("Syncing 'Hall, \"upstairs\"' ("), std::string::npos) << all.err;
    // The search leaves out the running number before " of 2", so the test does not depend on
    // which monitor comes first.
    EXPECT_NE(all.err.find(" of 2)...\n"), std::string::npos) << all.err;
    // The bytes 81, 0f are the answer set as this monitor's fault in the scenario.
    EXPECT_NE(all.err.find("BLEsmart_0000000B: Authentication rejected (response: [81, 0f]). Re-pair the device.\n"),
              std::string::npos)
        << all.err;

    // All conditions must hold for one and the same row: two monitors targeted, one successful,
    // three new readings, and a run that was closed.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_runs WHERE trigger = 'manual' AND overall_status = 'partial_success' "
                    "AND devices_targeted_count = 2 AND devices_success_count = 1 AND new_readings_count = 3 "
                    "AND ended_at IS NOT NULL"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_run_devices WHERE status = 'success'"), 1);
    // A refused authentication is recorded under the step 'fetch'.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_run_devices WHERE status = 'failure' AND error_step = 'fetch'"), 1);
    // The doubled apostrophe is SQL's way of writing the one in O'Hara.
    EXPECT_EQ(count("SELECT COUNT(*) FROM readings r JOIN people p ON p.id = r.person_id "
                    "WHERE p.name = 'O''Hara, \"Dee\"'"),
              3);

    // The monitor hands over the same three records again, and all are recognised as stored
    // already: 3 read, 0 inserted.
    EXPECT_EQ(succeed({"sync", "--person", kDee, "--scheduled"}),
              "Sync complete. 3 records read, 0 new readings inserted.\n");
    // --scheduled changes the recorded trigger, and --person narrows the run to Dee's one monitor.
    // Ann's refusing monitor is not asked, so the run is a full success.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_runs WHERE trigger = 'scheduled' AND overall_status = 'success' AND "
                    "devices_targeted_count = 1"),
              1);
}

TEST_F(VarnoliteTest, ExportWritesQuotedCsvOldestFirstAndJson) {
    pair_and_bind();
    succeed({"sync", "--person", kDee});
    // Sorted by time, although the monitor gave 3 December before 2 December. Lines end in \r\n,
    // and the device name is quoted with its inner quotes doubled.
    EXPECT_EQ(succeed({"readings:export", "--person", kDee}),
              "taken_at,systolic,diastolic,pulse,device\r\n"
              "2026-12-01T07:30:00,128,82,64,\"Hall, \"\"upstairs\"\"\"\r\n"
              "2026-12-02T07:31:00,131,85,66,\"Hall, \"\"upstairs\"\"\"\r\n"
              "2026-12-03T20:05:00,142,91,70,\"Hall, \"\"upstairs\"\"\"\r\n");
    // Two days cover 3 December, the newest reading, and 2 December; the reading of 1 December
    // drops out.
    auto recent =
        nlohmann::json::parse(succeed({"readings:export", "--person", kDee, "--days", "2", "--format", "json"}));
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0]["taken_at"], "2026-12-02T07:31:00");
    // JSON carries the identifier as it is, without the CSV's extra quotes.
    EXPECT_EQ(recent[1]["device_identifier"], kHall);
    // Ann's monitor was not synced here. A person without readings gets the header line and exit
    // status 0, not an error.
    EXPECT_EQ(succeed({"readings:export", "--person", "Ann"}), "taken_at,systolic,diastolic,pulse,device\r\n");
}

TEST_F(VarnoliteTest, MedicationsAreAddedChangedStoppedListedAndExported) {
    succeed({"db:init"});
    succeed({"people:add", kDee});
    // The comma and quotes in the note are there for the CSV export further down.
    EXPECT_EQ(succeed({"meds:add", "--person", kDee, "--name", "Ramipril", "--dose", "5 mg", "--schedule", "morning",
                       "--started", "2025-01-05", "--note", "with food, \"at breakfast\""}),
              "Medication added (id 1).\n");
    // A new dose is a new row: period 1 ends on 2025-02-28, the day before the change, and period
    // 2 takes over name, schedule and note.
    EXPECT_EQ(succeed({"meds:change", "--id", "1", "--dose", "10 mg", "--on", "2025-03-01"}),
              "Dose changed (new id 2).\n");
    EXPECT_EQ(succeed({"meds:stop", "--id", "2", "--on", "2025-06-30"}), "Medication stopped.\n");
    // The list puts the newest period first, while the export below starts with the oldest.
    EXPECT_EQ(succeed({"meds:list", "--person", kDee}),
              "ID  NAME      DOSE   WHEN TAKEN  STARTED     STOPPED     NOTE\n"
              "2   Ramipril  10 mg  morning     2025-03-01  2025-06-30  with food, \"at breakfast\"\n"
              "1   Ramipril  5 mg   morning     2025-01-05  2025-02-28  with food, \"at breakfast\"\n");
    const auto listed = nlohmann::json::parse(succeed({"meds:list", "--person", kDee, "--json"}));
    ASSERT_EQ(listed.size(), 2u);
    // Index 1 is the older period, whose end came from meds:change and not from a stop command.
    EXPECT_EQ(listed[1]["stopped_on"], "2025-02-28");
    EXPECT_EQ(succeed({"meds:export", "--person", kDee}),
              "name,dose,schedule,started_on,stopped_on,note\r\n"
              "Ramipril,5 mg,morning,2025-01-05,2025-02-28,\"with food, \"\"at breakfast\"\"\"\r\n"
              "Ramipril,10 mg,morning,2025-03-01,2025-06-30,\"with food, \"\"at breakfast\"\"\"\r\n");

    // Stopping twice must not move the end: the answer names the stored date, 2025-06-30, not the
    // new one.
    const Outcome again = varnolite({"meds:stop", "--id", "2", "--on", "2025-07-01"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err,
              "Ramipril was already stopped on 2025-06-30.\n"
              "See the periods and their ids with: varnolite meds:list --person NAME\n");
    // Lower-case "ramipril" still counts as the same medicine, and 2025-06-01 falls inside period
    // 2, which runs to 2025-06-30.
    const Outcome overlap = varnolite({"meds:add", "--person", kDee, "--name", "ramipril", "--dose", "1 mg",
                                       "--schedule", "both", "--started", "2025-06-01"});
    EXPECT_EQ(overlap.status, 1);
    EXPECT_TRUE(overlap.err.starts_with("Dates overlap another period of Ramipril (2025-03-01 to 2025-06-30).\n"))
        << overlap.err;
    // Two rows, one from meds:add and one from meds:change; the refused commands added none.
    EXPECT_EQ(count("SELECT COUNT(*) FROM medications"), 2);
}

TEST_F(VarnoliteTest, ImportChecksAFileFirstAndStoresItAllOrNothing) {
    succeed({"db:init"});
    succeed({"people:add", "Ann"});
    const auto file = home_.root() / "ann.csv";
    std::ofstream(file) << "Date;Time;SYS;DIA;Pulse\n2026-01-05;07:30;128;82;64\n2026-01-05;20:00;300;82;64\n"
                           "2026-01-06;07:45;131;85;66\n";
    // A dry run exits with 0 even when it rejects lines, because reporting them is its job.
    EXPECT_EQ(succeed({"readings:import", "--person", "Ann", file.string(), "--dry-run"}),
              "2 new readings, 0 duplicates, 1 rejected line. Nothing was stored.\n"
              "Line 3: Systolic must be between 60 and 260 mmHg.\n");
    // The same file without --dry-run: one bad line stops the import, and the two good readings
    // are not stored either.
    const Outcome refused = varnolite({"readings:import", "--person", "Ann", file.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "Nothing was imported. Line 3: Systolic must be between 60 and 260 mmHg.\n"
              "Correct that line of the file, then import it again; --dry-run lists every rejected line.\n");
    EXPECT_EQ(count("SELECT COUNT(*) FROM readings"), 0);

    // Opening the file again empties it, so this version has just the two valid lines.
    std::ofstream(file) << "Date;Time;SYS;DIA;Pulse\n2026-01-05;07:30;128;82;64\n2026-01-06;07:45;131;85;66\n";
    EXPECT_EQ(succeed({"readings:import", "--person", "Ann", file.string()}),
              "Imported 2 new readings; 0 duplicates skipped.\n");
    // Importing twice is harmless: both readings are recognised, and the command still succeeds.
    EXPECT_EQ(succeed({"readings:import", "--person", "Ann", file.string()}),
              "Imported 0 new readings; 2 duplicates skipped.\n");
    // The export keeps its columns; the readings entered by hand name their source as their device.
    EXPECT_EQ(succeed({"readings:export", "--person", "Ann"}),
              "taken_at,systolic,diastolic,pulse,device\r\n"
              "2026-01-05T07:30:00,128,82,64,Entered by hand\r\n"
              "2026-01-06T07:45:00,131,85,66,Entered by hand\r\n");
    // A file that does not exist counts as a usage error, status 2, unlike a file whose content is
    // refused, status 1.
    EXPECT_EQ(varnolite({"readings:import", "--person", "Ann", (home_.root() / "none.csv").string()}).status, 2);
}

TEST_F(VarnoliteTest, BackupAndRestoreAsTheApplicationDoes) {
    pair_and_bind();
    succeed({"sync", "--person", kDee});
    const std::string backup = (home_.root() / "before-bo.sqlite").string();
    // Taken while Bo does not exist yet, so his presence later tells the live store from the
    // backup.
    EXPECT_EQ(succeed({"db:backup", backup}), "Backup saved to " + backup + "\n");
    // An existing file is refused, not overwritten, so a second backup can't replace the first.
    const Outcome again = varnolite({"db:backup", backup});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err,
              "Failed to write backup: '" + backup +
                  "' already exists\nGive a new file in a folder you can write to: varnolite db:backup FILE\n");

    succeed({"people:add", "Bo"});
    // The scenario file is used here because it exists and is plainly not a database.
    const Outcome text = varnolite({"db:restore", (home_.root() / "scenario.json").string()});
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.err,
              "Cannot restore the backup: 'scenario.json' is not a Moravelle backup. Your data was not changed.\n"
              "Choose a file Moravelle wrote as a backup; it keeps its own in ~/.local/share/Moravelle/backups.\n");
    // Bo was added after the backup; finding him shows that the refused restore left the store
    // alone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM people WHERE name = 'Bo'"), 1);

    const std::string restored = succeed({"db:restore", backup});
    // Compares the path up to "moravelle-before-restore-" and leaves open how the file name ends.
    const std::string kept_prefix = "Backup restored.\nThe data it replaced was kept in " +
                                    (home_.database().parent_path() / "backups" / "moravelle-before-restore-").string();
    EXPECT_TRUE(restored.starts_with(kept_prefix)) << restored;
    // Bo is gone and the three synced readings are back: the store was replaced as a whole, not
    // merged.
    EXPECT_EQ(count("SELECT COUNT(*) FROM people WHERE name = 'Bo'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM readings"), 3);

    // A new computer, where db:init never ran: the restore makes the store.
    std::filesystem::remove_all(home_.database().parent_path());
    // No line about kept data this time, since there was no store to set aside.
    EXPECT_EQ(succeed({"db:restore", backup}), "Backup restored.\n");
    EXPECT_EQ(count("SELECT COUNT(*) FROM readings"), 3);
}

TEST_F(VarnoliteTest, SummaryPrintsTheHomeWeekInWordsOrAsJson) {
    succeed({"db:init"});
    succeed({"people:add", kDee});
    {
        // The block closes this connection before varnolite opens the same store in its own
        // process.
        auto store = testing_db::open_seeded_store();
        const auto device = testing_db::add_device(store, 1, "BP7250");
        // The first day, with high values on purpose: if it were counted, the averages below would
        // rise visibly.
        testing_db::add_reading(store, 1, device, "2024-05-02T07:00:00", 180, 110, 90);
        // Six days with a morning and an evening reading give 12 readings, with means (134 + 139)
        // / 2 = 136.5 and (84 + 87) / 2 = 85.5. The date is built with a fixed "0", so day must
        // stay below 10.
        for (int day = 3; day <= 8; ++day) {
            const std::string date = "2024-05-0" + std::to_string(day);
            testing_db::add_reading(store, 1, device, date + "T07:00:00", 134, 84, 66);
            // The last evening's monitor measured no pulse: left out of the pulse's means only.
            testing_db::add_reading(store, 1, device, date + "T19:00:00", 139, 87, day == 8 ? 0 : 74);
        }
        // At noon: no session of the protocol's, so it counts in no figure.
        testing_db::add_reading(store, 1, device, "2024-05-05T12:00:00", 200, 120, 90);
    }
    // The week ends on the day of the newest reading, 8 May, and so starts on 2 May. Pulse: six
    // mornings of 66 and five evenings of 74 make 766 / 11 = 69.6. 136.5/85.5 reaches the
    // threshold of 135/85.
    EXPECT_EQ(succeed({"summary", "--person", kDee}),
              "Home blood pressure of O'Hara, \"Dee\"\n"
              "Period: 2024-05-02 - 2024-05-08\n"
              "12 readings on 6 days, first day left out (2024-05-02)\n"
              "1 reading outside the morning and evening sessions is not counted\n"
              "Home average: 136.5/85.5 mmHg, pulse 69.6 bpm of 11 readings with a pulse\n"
              "Morning (04:00–11:59): 134/84 mmHg, pulse 66 bpm, 6 readings\n"
              "Evening (18:00–23:59): 139/87 mmHg, pulse 74 bpm of 5 readings with a pulse, 6 readings\n"
              "Status: At or above the home threshold (135/85)\n"
              "Talk to your doctor about these readings.\n"
              "Home threshold: 135/85 mmHg (systolic or diastolic at or above it)\n"
              "Averages follow the home-measurement protocol: first day left out, morning 04:00–11:59, evening "
              "18:00–23:59.\n");

    // The week to 5 May starts on 29 April, but the day left out is 2 May, the first with
    // readings. 3 to 5 May leave 3 x 2 = 6 readings, too few for a status.
    const auto earlier = nlohmann::json::parse(succeed({"summary", "--person", kDee, "--end", "2024-05-05", "--json"}));
    EXPECT_EQ(earlier["period_start"], "2024-04-29");
    EXPECT_EQ(earlier["readings_used"], 6);
    EXPECT_EQ(earlier["status"], "insufficient");
    // A week without readings is a valid answer with exit status 0, and all 12 readings are
    // reported as still needed.
    const std::string empty_week = succeed({"summary", "--person", kDee, "--end", "2024-04-01"});
    EXPECT_NE(empty_week.find("Period: 2024-03-26 - 2024-04-01\n"
                              "No readings in this week\n"
                              "Home average: no readings\n"
                              "Morning (04:00–11:59): no readings\n"
                              "Evening (18:00–23:59): no readings\n"
                              "Status: Not enough readings yet\n"
                              "12 more readings needed\n"),
              std::string::npos)
        << empty_week;

    // 30 February has the right form but is no real date, so checking the pattern alone would let
    // it pass.
    for (const auto& [args, error] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"summary", "--person", kDee, "--end", "2024-02-30"},
              "End date must be a real date in the form YYYY-MM-DD.\n"},
             {{"summary", "--person", "Zed"},
              "Profile 'Zed' not found.\nSee the profiles with: varnolite people:list\n"}}) {
        const Outcome outcome = varnolite(args);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, error);
        // A failed summary prints nothing on standard output, so a script reading it can't take
        // half a report for a whole one.
        EXPECT_TRUE(outcome.out.empty());
    }
}

TEST_F(VarnoliteTest, FailuresExitOneWithTheApplicationsTexts) {
    succeed({"db:init"});
    succeed({"people:add", "Ann"});
    const Outcome unbound = varnolite({"sync", "--person", "Ann"});
    EXPECT_EQ(unbound.status, 1);
    EXPECT_EQ(unbound.err,
              "No device is bound for Ann. Bind one first in the Devices screen.\n"
              "Bind one with: varnolite devices:bind --person NAME --identifier ID (varnolite devices:list lists "
              "them)\n");
    // The spaces around the name are removed before the comparison; otherwise a second Ann that
    // looks the same could be created.
    const Outcome twice = varnolite({"people:add", " Ann "});
    EXPECT_EQ(twice.status, 1);
    EXPECT_EQ(twice.err,
              "A profile named 'Ann' already exists.\nChoose another name; varnolite people:list shows the names in "
              "use.\n");
    // With --all, having nothing to sync is a success, whereas naming a person without a monitor,
    // as above, is an error.
    EXPECT_EQ(succeed({"sync", "--all"}), "No bound, enabled monitors to sync.\n");
    // Neither the failed sync for Ann nor the empty one for all leaves a run in the history.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_runs"), 0);
}

TEST_F(VarnoliteTest, EveryCommandButDbInitFailsUntilTheStoreExists) {
    // The arguments are complete, so each command gets past the usage check and fails on the
    // missing store. db:restore and diagnose are not listed, because other tests run them without
    // a store.
    const std::vector<std::vector<std::string>> commands{
        {"people:list"},
        {"people:add", "Ann"},
        {"devices:list"},
        {"devices:bind", "--person", "Ann", "--identifier", kGood},
        {"scan", "--seconds", "1"},
        {"pair", "--ble-id", kGood, "--identifier", "BLEsmart_0000000A", "--model", "HEM-7600T"},
        {"sync", "--all", "--scheduled"},
        {"sync", "--person", "Ann"},
        {"time:set", "--ble-id", kGood},
        {"readings:export", "--person", "Ann"},
        {"summary", "--person", "Ann"},
        {"meds:list", "--person", "Ann"},
    };
    for (const auto& args : commands) {
        const Outcome outcome = varnolite(args);
        EXPECT_EQ(outcome.status, 1) << args.front();
        // One line alone: this error already names the command to run, so no next step follows.
        EXPECT_EQ(outcome.err, "DB_NOT_FOUND: Run 'varnolite db:init' first\n") << args.front();
        EXPECT_TRUE(outcome.out.empty()) << args.front() << ": " << outcome.out;
    }
    // Nothing was made on the way: not the store, not even the data folder.
    EXPECT_FALSE(std::filesystem::exists(home_.database().parent_path()));
}

TEST_F(VarnoliteTest, DiagnoseWritesAPrivateArchiveEvenWithoutAStore) {
    const auto archive = home_.root() / "diagnostics.tar.gz";
    // No db:init has run: a broken or missing store is a case in which diagnostics are wanted, so
    // the command must still succeed.
    const Outcome early = varnolite({"diagnose", "--out", archive.string()});
    EXPECT_EQ(early.status, 0) << early.err;
    EXPECT_NE(early.out.find("The archive holds:\n  summary.json: "), std::string::npos) << early.out;
    EXPECT_NE(early.out.find("Not included: readings, names, notes and pairing keys."), std::string::npos);
    EXPECT_NE(early.out.find("Diagnostics saved to " + archive.string() + "\n"), std::string::npos) << early.out;
    // Readable and writable by the owner alone.
    EXPECT_EQ(std::filesystem::status(archive).permissions(), std::filesystem::perms(0600));
    auto files = testing_diagnose::read_tar_gz(read_bytes(archive));
    // Entries lie inside a top folder, so the file is found by the end of its path.
    const auto summary =
        std::ranges::find_if(files, [](const auto& file) { return file.first.ends_with("/summary.json"); });
    ASSERT_NE(summary, files.end());
    EXPECT_EQ(nlohmann::json::parse(summary->second)["store"], "DB_NOT_FOUND");
    // Reporting on a missing store must not create one.
    EXPECT_FALSE(std::filesystem::exists(home_.database()));

    pair_and_bind();
    succeed({"sync", "--person", kDee});
    // Writes to the same path again; unlike db:backup, diagnose replaces its earlier file.
    const Outcome dumped = varnolite({"diagnose", "--out", archive.string(), "--dump", kGood});
    EXPECT_EQ(dumped.status, 0) << dumped.err;
    EXPECT_NE(dumped.out.find("  logs/varnolite.log: The diagnostics log of varnolite ("), std::string::npos)
        << dumped.out;
    EXPECT_NE(dumped.out.find("  char-dump.json: "), std::string::npos) << dumped.out;
    files = testing_diagnose::read_tar_gz(read_bytes(archive));
    std::vector<std::string> names;
    for (const auto& [name, content] : files) {
        // Cuts off the top folder up to the first slash, which keeps inner folders:
        // "x/logs/varnolite.log" becomes "logs/varnolite.log".
        names.push_back(name.substr(name.find('/') + 1));
        // Both texts are in the store by now, a person's name and the time of a synced reading, so
        // a leak into any file of the archive would show here.
        EXPECT_EQ(content.find("Dee"), std::string::npos) << name;
        EXPECT_EQ(content.find("2026-12-01T07:30:00"), std::string::npos) << name;
    }
    // An exact list, so a file newly added to the archive fails here until someone has considered
    // what it reveals.
    EXPECT_EQ(names, (std::vector<std::string>{"char-dump.json", "logs/varnolite.log", "summary.json"}));

    // The failed dump gives status 1, but the archive is saved all the same, without
    // char-dump.json.
    const Outcome unknown = varnolite({"diagnose", "--out", archive.string(), "--dump", "D4:36:39:00:00:FF"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.out.find("Diagnostics saved to"), std::string::npos) << "the archive is written without the dump";
    EXPECT_EQ(unknown.err,
              "The characteristic dump of 'D4:36:39:00:00:FF' failed, so the archive holds none: Device "
              "'D4:36:39:00:00:FF' not found. Make sure it is in range and advertising.\n");

    // The missing folder is not created; the command fails and passes on the system's own error
    // text.
    const Outcome nowhere = varnolite({"diagnose", "--out", (home_.root() / "missing" / "d.tar.gz").string()});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.err,
              "Failed to save diagnostics: No such file or directory\n"
              "Give a folder you can write to: varnolite diagnose --out FILE\n");
}

TEST_F(VarnoliteTest, UsageErrorsExitTwoWithAMessage) {
    // The rows cover no command, an unknown command or option, missing arguments, --person
    // together with --all, and values out of range or of the wrong kind, such as 0 days.
    const std::vector<std::vector<std::string>> usage_errors{
        {},
        {"people:remove"},
        {"people:add"},
        {"people:list", "--verbose"},
        {"sync"},
        {"sync", "--person", "Ann", "--all"},
        {"devices:bind", "--person", "Ann"},
        {"readings:export", "--person"},
        {"readings:export", "--person", "Ann", "--format", "xml"},
        {"readings:export", "--person", "Ann", "--days", "0"},
        {"scan", "--seconds", "many"},
        {"db:backup"},
        {"db:restore"},
        {"summary"},
    };
    for (const auto& args : usage_errors) {
        const Outcome outcome = varnolite(args);
        // front() on an empty vector is undefined, and the first row is empty.
        const std::string call = args.empty() ? "(nothing)" : args.front();
        // Status 2 lets a script tell a wrong call from a command that ran and failed with 1.
        EXPECT_EQ(outcome.status, 2) << call;
        EXPECT_TRUE(outcome.out.empty()) << call;
        EXPECT_NE(outcome.err.find("Run with --help for more information."), std::string::npos) << outcome.err;
    }
    // Arguments are checked before any work starts, so no wrong call creates the store.
    EXPECT_FALSE(std::filesystem::exists(home_.database()));
}

TEST_F(VarnoliteTest, HelpAndVersionAnswerWithoutDoingAnything) {
    EXPECT_EQ(succeed({"--version"}), "varnolite " + std::string(lib::settings::version) + "\n");
    const std::string help = succeed({"--help"});
    // Each command has to appear in the general help and in its own help text.
    for (const char* command :
         {"db:init", "db:backup", "db:restore", "people:list", "people:add", "devices:list", "devices:bind", "scan",
          "pair", "sync", "time:set", "readings:export", "readings:import", "summary", "diagnose"}) {
        EXPECT_NE(help.find(command), std::string::npos) << command;
        const std::string command_help = succeed({command, "--help"});
        EXPECT_NE(command_help.find(command), std::string::npos) << command_help;
    }
    EXPECT_NE(succeed({"sync", "--help"}).find("--scheduled"), std::string::npos);
    // No db:init ran in this test, so help and version work without a store and leave no data
    // folder behind.
    EXPECT_FALSE(std::filesystem::exists(home_.database().parent_path()));
}

}  // namespace
