/*
 * Runs the commands over the local store: setup, backup, restore, profiles, export and import.
 * Each makes a dispatcher call and turns its JSON answer into console text and an exit status.
 * Backup and restore first make their file path absolute, while export and import first resolve
 * the person's name to an id. Export also upgrades an existing store, and does so before that
 * lookup.
 */
#include "cli/store_actions.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <system_error>

#include <fmt/format.h>

#include "cli/console.h"
#include "db/people.h"
#include "db/schema.h"
#include "lib/core.h"
#include "lib/readings_csv.h"
#include "lib/readings_file_commands.h"

namespace cli {
namespace {

// Reaches back past any history a monitor can hold: the readings window is counted back from
// the person's latest reading.
constexpr std::int64_t kWholeHistoryDays = 1'000'000;

/// The commands take absolute paths; a name on varnolite's command line is relative to where it runs.
std::string absolute_path(const std::string& file) {
    // The error_code overload reports failure without throwing, for example when the current
    // directory no longer exists; the name is then passed on as typed. Run in /data, "b.db"
    // becomes "/data/b.db".
    std::error_code error;
    const auto path = std::filesystem::absolute(file, error);
    return error ? file : path.string();
}

std::string latest_text(const nlohmann::ordered_json& latest) {
    // A null stands for a profile with no reading yet. Otherwise 128, 82 and 64 come out as
    // "128/82 pulse 64" after the time.
    if (latest.is_null()) return "-";
    return fmt::format("{} {}/{} pulse {}", latest["taken_at"].get<std::string>(), latest["systolic"].dump(),
                       latest["diastolic"].dump(), latest["pulse"].dump());
}

}  // namespace

int init_database(lib::Core& core) {
    auto done = core.dispatcher().call("ensure_app_db", nlohmann::json::object());
    if (!done) return report_error(done.error());
    print_line((*done)["message"].get<std::string>());
    return kOk;
}

int backup_database(lib::Core& core, const std::string& file) {
    auto done = core.dispatcher().call("backup_store", {{"path", absolute_path(file)}});
    if (!done) return report_error(done.error());
    // The path printed is the one in the answer, not the argument as typed.
    print_line(fmt::format("Backup saved to {}", (*done)["path"].get<std::string>()));
    return kOk;
}

int restore_database(lib::Core& core, const std::string& file) {
    auto done = core.dispatcher().call("restore_store", {{"path", absolute_path(file)}});
    if (!done) return report_error(done.error());
    print_line("Backup restored.");
    // With a null there is no path to name, and get<std::string>() on it would throw.
    if (const auto& kept = (*done)["safety_copy"]; !kept.is_null())
        print_line(fmt::format("The data it replaced was kept in {}", kept.get<std::string>()));
    return kOk;
}

int list_people(lib::Core& core, bool json) {
    auto cards = core.dispatcher().call("get_home_cards", nlohmann::json::object());
    if (!cards) return report_error(cards.error());
    // Comes before the empty check, so that JSON output stays JSON when there are no profiles.
    if (json) {
        print_json(*cards);
        return kOk;
    }
    if (cards->empty()) {
        print_line("No profiles yet. Add one with: varnolite people:add NAME");
        return kOk;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& card : *cards)
        rows.push_back({card["person_id"].dump(), card["person_name"].get<std::string>(), latest_text(card["latest"]),
                        cell(card["last_sync_success_at"]), cell(card["last_error_code"])});
    print_table({"ID", "NAME", "LATEST READING", "LAST SYNC", "LAST ERROR"}, rows);
    return kOk;
}

int add_person(lib::Core& core, const std::string& name) {
    auto done = core.dispatcher().call("create_profile", {{"name", name}});
    if (!done) return report_error(done.error());
    print_line((*done)["message"].get<std::string>());
    return kOk;
}

int export_readings(lib::Core& core, const ExportRequest& request) {
    // The window brings the store up to date when it starts; this may be the first program to open it.
    if (auto upgraded = db::upgrade_existing_store(); !upgraded) return report_error(upgraded.error());
    auto person_id = db::find_active_person(request.person);
    if (!person_id) return report_error(person_id.error());
    auto readings = core.dispatcher().call(
        "get_person_readings",
        {{"personId", *person_id}, {"days", request.days.value_or(kWholeHistoryDays)}, {"limit", -1}});
    if (!readings) return report_error(readings.error());
    // The answer is newest first. It is reversed in place before the format is chosen, so JSON and
    // CSV both run oldest first.
    std::reverse(readings->begin(), readings->end());
    // CSV is the fallback: every format other than exactly "json" ends there.
    if (request.format == "json")
        print_json(*readings);
    else
        std::cout << lib::readings_csv(*readings, lib::CsvColumns::device);
    return kOk;
}

int import_readings(lib::Core& core, const ImportRequest& request) {
    auto person_id = db::find_active_person(request.person);
    if (!person_id) return report_error(person_id.error());
    // The file is read here and its text, not its path, goes into the call, so this command has no
    // need of absolute_path.
    auto text = lib::read_readings_file(request.file);
    if (!text) return report_error(fmt::format("Failed to read '{}': {}", request.file, text.error()));
    // A dry run and a real import are the same call and differ only in "commit", so the counts of
    // both come from the same command.
    auto outcome = core.dispatcher().call("import_readings_csv",
                                          {{"personId", *person_id}, {"text", *text}, {"commit", !request.dry_run}});
    if (!outcome) return report_error(outcome.error());
    const auto fresh = (*outcome)["new"].get<std::int64_t>();
    const auto duplicates = (*outcome)["duplicates"].get<std::int64_t>();
    // An import is all or nothing, so rejected lines are reported for a dry run only.
    if (!request.dry_run) {
        print_line(fmt::format("Imported {}; {} skipped.", count_text(fresh, "new reading", "new readings"),
                               count_text(duplicates, "duplicate", "duplicates")));
        return kOk;
    }
    const auto& rejected = (*outcome)["rejected"];
    // With 3 new, 1 duplicate and 2 rejected this prints "3 new readings, 1 duplicate, 2 rejected
    // lines. Nothing was stored."
    print_line(fmt::format("{}, {}, {}. Nothing was stored.", count_text(fresh, "new reading", "new readings"),
                           count_text(duplicates, "duplicate", "duplicates"),
                           count_text(static_cast<std::int64_t>(rejected.size()), "rejected line", "rejected lines")));
    for (const auto& line : rejected)
        print_line(fmt::format("Line {}: {}", line["line"].get<int>(), line["reason"].get<std::string>()));
    // Rejected lines do not fail a dry run: the status is kOk whenever the call itself succeeded.
    return kOk;
}

}  // namespace cli
