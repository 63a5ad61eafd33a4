// The diagnostics archive of a real session: two people, two monitors, a pairing, a sync, a
// clock setting and a failed run, all with the diagnostics log on, through the real core.

#include "diagnose/bundle.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <glib.h>
#include <gtest/gtest.h>

#include "archive_reader.h"
#include "db/location.h"
#include "db/people.h"
#include "lib/app_settings.h"
#include "lib/diagnostics_commands.h"
#include "lib/dispatcher.h"
#include "omron/protocol/pairing_key.h"
#include "shell/fake_save_dialog.h"
#include "support/sim_link_fixture.h"
#include "util/hex.h"
#include "util/log_file.h"

namespace {

using nlohmann::json;
using testing_link::slot;

// The values are unusual on purpose of the search: a common word could turn up in the archive by
// chance and look like a leak.
constexpr const char* kZephKey = "a1b2c3d4e5f60718293a4b5c6d7e8f90";
constexpr const char* kZeph = "Zephyrine Quill";
constexpr const char* kBart = "Bartholomew Vance";
constexpr const char* kNote = "Takes lisinopril in the morning";
constexpr const char* kMedication = "Zestoretic";
constexpr const char* kDose = "17.5 mg";

/// Every way the code writes key bytes: stored hex, both cases, spaced as diagnostic lines show
/// bytes, the bracketed list of error texts, and Base64.
std::vector<std::string> encodings_of_key(const std::string& hex) {
    // Dereferenced unchecked, so hex must be a valid key.
    const auto key = *omron::protocol::parse_hex_key(hex);
    const std::string spaced = util::bytes_to_hex(key);
    const auto upper = [](std::string text) {
        // toupper is undefined for negative values, hence the cast through unsigned char.
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    const std::unique_ptr<gchar, decltype(&g_free)> base64(g_base64_encode(key.data(), key.size()), g_free);
    // Seven forms in all; the last is the raw key bytes themselves, which may hold unprintable
    // characters.
    return {hex,
            upper(hex),
            spaced,
            upper(spaced),
            util::bytes_to_list(key),
            base64.get(),
            std::string(key.begin(), key.end())};
}

// Gives each test a simulated link, a temporary home, an open log and a dispatcher wired to a fake
// save dialog. run_session fills the store and the log with known private values, and secrets
// lists those values in the forms in which they could leak.
class DiagnosticsArchive : public testing_link::SimLinkTest {
protected:
    DiagnosticsArchive() {
        auto log = util::LogFile::open(*db::logs_folder(), "moravelle");
        EXPECT_TRUE(log) << log.error();
        if (log) log_ = std::move(*log);
    }

    // Calls a command that is expected to succeed. A failure is recorded without ending the test
    // and yields null. The answer passes through text to become this file's json type.
    json ok(std::string_view command, const json& args = json::object()) {
        auto result = dispatcher_.call(command, args);
        EXPECT_TRUE(result) << command << ": " << (result ? "" : result.error());
        return result ? json::parse(result->dump()) : json();
    }

    /// Zephyrine pairs, binds, syncs and sets the clock of her monitor; Bartholomew's monitor
    /// refuses its key, so his run fails.
    void run_session() {
        // One reading sits in each of the monitor's two user memories, so the sync below brings in
        // two new readings.
        add_monitor("AA:01", [this](auto& c) {
            c.pairing_mode = true;
            c.user1[0] = zeph_slot_;
            c.user2[0] = slot("2026-11-03T21:12:48", 151, 97, 83);
        });
        auto connection = database();
        const std::int64_t zeph = testing_db::add_person(connection, kZeph);
        // The first name, last name and note are stored separately, so the redaction has to handle
        // parts of the name too. The note is put into the SQL text as it stands and must not
        // contain a single quote.
        testing_db::exec(connection, "UPDATE people SET first_name = 'Zephyrine', last_name = 'Quill', notes = '" +
                                         std::string(kNote) + "' WHERE id = " + std::to_string(zeph));
        ok("add_medication", {{"personId", zeph},
                              {"name", kMedication},
                              {"dose", kDose},
                              {"schedule", "morning"},
                              {"startedOn", "2025-10-01"},
                              {"note", kNote}});
        ok("pair_omron_device", {{"bleId", "AA:01"},
                                 {"deviceIdentifier", "BLEsmart_0000ABCD"},
                                 {"model", "HEM-7600T"},
                                 {"keyHex", kZephKey}});
        // The order matters: the monitor is paired before it is bound, and bound before its
        // readings are synced to Zephyrine.
        ok("bind_omron_device_to_person", {{"bleId", "AA:01"}, {"personId", zeph}});
        ok("sync_omron_device", {{"bleId", "AA:01"}});
        ok("sync_omron_device_time", {{"bleId", "AA:01"}});

        // The monitor answers the authentication with the bytes 81 0f, which show up again in the
        // log line and in the error text the tests look for.
        add_bound_monitor("AA:02", kBart, [](auto& c) { c.faults.auth_answer = ble::Bytes{0x81, 0x0f}; });
        // This failing run comes after the good one, so it is the newest in the summary.
        EXPECT_FALSE(dispatcher_.call("sync_omron_device", {{"bleId", "AA:02"}}));
    }

    /// Each text that must not leave the computer, with what it is.
    std::vector<std::pair<std::string, std::string>> secrets() const {
        std::vector<std::pair<std::string, std::string>> found;
        // Two keys in seven encodings each give 14 entries, since both monitors' keys have to stay
        // out.
        for (const auto& hex : {std::string(kZephKey), std::string(kKeyHex)})
            for (const auto& encoding : encodings_of_key(hex)) found.emplace_back(encoding, "key " + hex);
        for (const char* name : {kZeph, "Zephyrine", "Quill", kBart, kNote}) found.emplace_back(name, "name or note");
        for (const char* medication : {kMedication, kDose}) found.emplace_back(medication, "medication");
        for (const char* taken_at : {"2026-11-02T07:41:09", "2026-11-03T21:12:48"})
            found.emplace_back(taken_at, "reading time");
        // A record slot as a diagnostic line would show the bytes it came in.
        found.emplace_back(util::bytes_to_hex(zeph_slot_), "reading bytes");
        // The temporary home's path stands for the user's home folder, which would reveal an
        // account name.
        found.emplace_back(home_.root().string(), "home folder");
        return found;
    }

    // The checks are non-fatal, so one run reports each secret found in the content instead of
    // stopping at the first.
    void expect_none_in(const std::string& where, const std::string& content) const {
        for (const auto& [secret, what] : secrets())
            EXPECT_EQ(content.find(secret), std::string::npos) << what << " found in " << where;
    }

    // Kept as a member so that the monitor's memory and the search for leaked bytes use the same
    // slot.
    const ble::sim::Slot zeph_slot_ = slot("2026-11-02T07:41:09", 143, 91, 77);
    std::unique_ptr<util::LogFile> log_;
    shell_test::FakeSaveDialog dialog_;
    // Holds pointers to the link and the dialog, so it is declared after the dialog and destroyed
    // before it.
    lib::Dispatcher dispatcher_{lib::Services{.link = link_.get(), .save_dialog = &dialog_}, 2};
};

TEST_F(DiagnosticsArchive, TheSessionsLogHoldsNoKeyInAnyEncoding) {
    run_session();
    // Closes the log before its files are read back.
    log_.reset();
    std::string text;
    // The text of each log file is joined, so a key is found whichever file it was written to.
    for (const auto& file : util::log_files(*db::logs_folder())) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        text += content.str();
    }
    // The session was logged: a log without these lines would prove nothing.
    for (const char* line : {"pair state=program_key_resp", "connect_and_unlock state=authenticate_send",
                             "command response payload=<", "authenticate_resp payload=81 0f"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The keys are searched for in the raw log, before the archive's redaction could hide them:
    // they must not be logged at all.
    for (const auto& hex : {std::string(kZephKey), std::string(kKeyHex)})
        for (const auto& encoding : encodings_of_key(hex))
            EXPECT_EQ(text.find(encoding), std::string::npos) << "key " << hex << " as " << encoding;
}

TEST_F(DiagnosticsArchive, HoldsTheSummaryAndTheLogAndNothingPrivate) {
    run_session();
    // Without a monitor id no characteristic dump is asked for.
    auto archive = lib::make_diagnostics(*link_, std::nullopt);
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_TRUE(archive->file_name.starts_with("moravelle-diagnostics-")) << archive->file_name;
    // Files in the archive lie in a folder named like the archive without its ending, so
    // "x.tar.gz" holds "x/summary.json".
    const std::string folder = archive->file_name.substr(0, archive->file_name.size() - std::string(".tar.gz").size());

    const auto files = testing_diagnose::read_tar_gz(archive->bytes);
    std::vector<std::string> names;
    for (const auto& [name, content] : files) {
        names.push_back(name);
        // The path is searched together with the content, since a file name could give away a
        // secret as well.
        expect_none_in(name, name + content);
    }
    // The map sorts by path, so logs comes before summary.json. Comparing the whole list also
    // proves that no other file slipped in.
    EXPECT_EQ(names, (std::vector<std::string>{folder + "/logs/moravelle.log", folder + "/summary.json"}));

    const json summary = json::parse(files.at(folder + "/summary.json"));
    EXPECT_EQ(summary["application"]["version"], lib::settings::version);
    EXPECT_TRUE(summary["application"]["build"].contains("revision"));
    EXPECT_EQ(summary["system"]["kernel"]["name"], "Linux");
    EXPECT_TRUE(summary["system"]["desktop_session"].contains("XDG_SESSION_TYPE"));
    EXPECT_EQ(summary["bluetooth"]["backend"], "sim");
    // The simulated backend has no BlueZ behind it, so these members say so instead of being left
    // out.
    EXPECT_EQ(summary["bluetooth"]["bluez_version"], "unavailable");
    EXPECT_EQ(summary["bluetooth"]["adapters"], "unavailable");
    // Both readings come from Zephyrine's monitor; Bartholomew's run failed before it could add
    // one.
    EXPECT_EQ(summary["store"], (json{{"people", 2}, {"readings", 2}, {"medications", 1}}));

    const json& monitors = summary["paired_monitors"];
    ASSERT_EQ(monitors.size(), 2u);
    for (const json& monitor : monitors) {
        EXPECT_EQ(monitor["model"], "HEM-7600T");
        EXPECT_FALSE(monitor.contains("pairing_key"));
        // Names become numbered aliases that agree across the summary: Zephyrine, added first, is
        // person 1 here and in the sync runs below.
        EXPECT_EQ(monitor["bound_person_name"], monitor["ble_id"] == "AA:01" ? "person 1" : "person 2");
    }
    // The monitors may come in either order, so this picks the index of AA:01, the one that
    // synced.
    EXPECT_EQ(monitors[monitors[0]["ble_id"] == "AA:01" ? 0 : 1]["last_seen_at"].is_string(), true);

    const json& runs = summary["sync_runs"];
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0]["overall_status"], "failed");  // newest first
    const json& failed = runs[0]["devices"][0];
    EXPECT_EQ(failed["person"], "person 2");
    EXPECT_EQ(failed["status"], "failure");
    EXPECT_EQ(failed["error_step"], "fetch");
    EXPECT_EQ(failed["error_code"], "UNKNOWN_ERROR");
    // The bytes the monitor answered with are kept in the message, as they are needed for support
    // and give away nothing private.
    EXPECT_EQ(failed["error_message"], "Authentication rejected (response: [81, 0f]). Re-pair the device.");
    EXPECT_TRUE(runs[0]["duration_ms"].is_number());
    EXPECT_EQ(runs[1]["overall_status"], "success");
    EXPECT_EQ(runs[1]["devices"][0]["new_readings"], 2);
    EXPECT_EQ(runs[1]["devices"][0]["person"], "person 1");
}

// A dump that cannot be made must not cost the user the rest of the archive.
TEST_F(DiagnosticsArchive, AddsTheCharacteristicDumpOrSaysWhyItIsMissing) {
    add_monitor("AA:01");
    auto with_dump = lib::make_diagnostics(*link_, "AA:01");
    ASSERT_TRUE(with_dump) << with_dump.error();
    EXPECT_FALSE(with_dump->dump_error);
    auto files = testing_diagnose::read_tar_gz(with_dump->bytes);
    const std::string folder = with_dump->file_name.substr(0, with_dump->file_name.find(".tar.gz"));
    ASSERT_TRUE(files.contains(folder + "/char-dump.json"));
    EXPECT_EQ(json::parse(files.at(folder + "/char-dump.json"))["ble_id"], "AA:01");
    // The summary names the dump file, so a reader of the summary alone knows that a dump was
    // taken.
    EXPECT_EQ(json::parse(files.at(folder + "/summary.json"))["char_dump"],
              (json{{"ble_id", "AA:01"}, {"result", "char-dump.json"}}));
    // No monitor has this id, so the call still succeeds and carries the reason in dump_error.
    auto without = lib::make_diagnostics(*link_, "AA:99");
    ASSERT_TRUE(without) << without.error();
    ASSERT_TRUE(without->dump_error);
    EXPECT_EQ(*without->dump_error, "Device 'AA:99' not found. Make sure it is in range and advertising.");
    files = testing_diagnose::read_tar_gz(without->bytes);
    EXPECT_FALSE(files.contains(folder + "/char-dump.json"));
}

TEST_F(DiagnosticsArchive, WithoutAStoreTheSummarySaysSoAndTheArchiveIsStillMade) {
    // Removes the store, so the summary has to report the error code in place of counts and leave
    // its lists empty.
    ASSERT_TRUE(db::reset_local_data());
    auto archive = lib::make_diagnostics(*link_, std::nullopt);
    ASSERT_TRUE(archive) << archive.error();
    const auto files = testing_diagnose::read_tar_gz(archive->bytes);
    const std::string folder = archive->file_name.substr(0, archive->file_name.find(".tar.gz"));
    const json summary = json::parse(files.at(folder + "/summary.json"));
    EXPECT_EQ(summary["store"], "DB_NOT_FOUND");
    EXPECT_EQ(summary["paired_monitors"], json::array());
    EXPECT_EQ(summary["sync_runs"], json::array());
    EXPECT_FALSE(db::file_exists(home_.database())) << "making diagnostics creates no store";
}

TEST_F(DiagnosticsArchive, ContentsListTheFilesTheArchiveHolds) {
    run_session();
    auto contents = dispatcher_.call("diagnostics_contents", json::object());
    ASSERT_TRUE(contents) << contents.error();
    std::vector<std::string> names;
    for (const auto& item : (*contents)["files"]) names.push_back(item["name"]);
    // The names are given without the archive's folder and in the command's own order, with the
    // summary first, unlike the sorted paths of the unpacked archive.
    EXPECT_EQ(names, (std::vector<std::string>{"summary.json", "logs/moravelle.log"}));
    EXPECT_NE((*contents)["files"][1]["description"].get<std::string>().find("the Moravelle window"),
              std::string::npos);
    EXPECT_EQ((*contents)["not_included"], diagnose::kNotIncluded);
}

TEST_F(DiagnosticsArchive, SaveWritesAPrivateFileWhereTheUserChose) {
    // The chosen name has no ending, and the command adds one: "for-support" is written as
    // "for-support.tar.gz".
    dialog_.answer = home_.root() / "for-support";
    auto saved = dispatcher_.call("save_diagnostics", json::object());
    ASSERT_TRUE(saved) << saved.error();
    const auto written = home_.root() / "for-support.tar.gz";
    EXPECT_EQ((*saved)["path"], written.string());
    ASSERT_EQ(dialog_.requests.size(), 1u);
    EXPECT_TRUE(dialog_.requests[0].suggested_name.starts_with("moravelle-diagnostics-"));
    EXPECT_EQ(dialog_.requests[0].filter_extension, "tar.gz");
    struct stat info {};
    ASSERT_EQ(::stat(written.c_str(), &info), 0);
    // The mask drops the file type and keeps the permission bits, including setuid, setgid and
    // sticky, so the mode must be exactly 0600.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // An empty answer is a cancelled dialog, which counts as a normal result with no path and not
    // as an error.
    dialog_.answer.reset();
    EXPECT_EQ(dispatcher_.call("save_diagnostics", json::object())->dump(), R"({"saved":false,"path":null})");

    // Without a save dialog the save command is refused, but the archive can still be fetched as
    // Base64 text.
    lib::Dispatcher headless(lib::Services{.link = link_.get()}, 1);
    const auto refused = headless.call("save_diagnostics", json::object());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Saving files is not available in the dev server.");
    auto download = headless.call("diagnostics_archive", json::object());
    ASSERT_TRUE(download) << download.error();
    EXPECT_TRUE((*download)["file_name"].get<std::string>().ends_with(".tar.gz"));
    gsize size = 0;
    const std::unique_ptr<guchar, decltype(&g_free)> bytes(
        g_base64_decode((*download)["bytes_base64"].get<std::string>().c_str(), &size), g_free);
    // The decoded bytes are passed as a pointer range, and must unpack to at least one file.
    EXPECT_FALSE(testing_diagnose::read_tar_gz({bytes.get(), bytes.get() + size}).empty());
}

}  // namespace
