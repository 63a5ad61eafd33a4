#include "cli/store_actions.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <system_error>

#include <fmt/format.h>

#include "cli/console.h"
#include "cli/csv.h"
#include "db/people.h"
#include "lib/core.h"

namespace cli {
namespace {

// Reaches back past any history a monitor can hold: the readings window is counted back from
// the person's latest reading.
constexpr std::int64_t kWholeHistoryDays = 1'000'000;

/// The commands take absolute paths; a name on varnolite's command line is relative to where it runs.
std::string absolute_path(const std::string& file) {
    std::error_code error;
    const auto path = std::filesystem::absolute(file, error);
    return error ? file : path.string();
}

std::string latest_text(const nlohmann::ordered_json& latest) {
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
    print_line(fmt::format("Backup saved to {}", (*done)["path"].get<std::string>()));
    return kOk;
}

int restore_database(lib::Core& core, const std::string& file) {
    auto done = core.dispatcher().call("restore_store", {{"path", absolute_path(file)}});
    if (!done) return report_error(done.error());
    print_line("Backup restored.");
    if (const auto& kept = (*done)["safety_copy"]; !kept.is_null())
        print_line(fmt::format("The data it replaced was kept in {}", kept.get<std::string>()));
    return kOk;
}

int list_people(lib::Core& core, bool json) {
    auto cards = core.dispatcher().call("get_home_cards", nlohmann::json::object());
    if (!cards) return report_error(cards.error());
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
    auto person_id = db::find_active_person(request.person);
    if (!person_id) return report_error(person_id.error());
    auto readings = core.dispatcher().call(
        "get_person_readings",
        {{"personId", *person_id}, {"days", request.days.value_or(kWholeHistoryDays)}, {"limit", -1}});
    if (!readings) return report_error(readings.error());
    std::reverse(readings->begin(), readings->end());
    if (request.format == "json")
        print_json(*readings);
    else
        std::cout << readings_csv(*readings);
    return kOk;
}

}  // namespace cli
