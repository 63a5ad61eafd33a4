/*
 * Carries out the medication commands by turning their arguments into JSON calls on the core's
 * dispatcher and printing the answers. Listing and exporting share a helper that resolves a
 * person's name to an id and fetches the periods. Adding resolves the name itself, while changing
 * a dose and stopping work from a period id and need no person. A failed lookup or call ends the
 * command through report_error, whose value becomes the exit status.
 */
#include "cli/medication_actions.h"

#include <iostream>
#include <ranges>
#include <vector>

#include <fmt/format.h>

#include "cli/console.h"
#include "db/medication_rules.h"
#include "db/people.h"
#include "lib/core.h"
#include "lib/readings_csv.h"

namespace cli {
namespace {

using nlohmann::ordered_json;

// A name that does not resolve and a call that fails come back as the same kind of error string,
// so callers need a single check.
std::expected<ordered_json, std::string> periods_of(lib::Core& core, const std::string& person) {
    auto person_id = db::find_active_person(person);
    if (!person_id) return std::unexpected(person_id.error());
    return core.dispatcher().call("list_medications", {{"personId", *person_id}});
}

}  // namespace

int list_medications(lib::Core& core, const std::string& person, bool json) {
    auto periods = periods_of(core, person);
    if (!periods) return report_error(periods.error());
    // Answered before the empty check, so a script reading JSON gets an empty list and not the
    // hint sentence.
    if (json) {
        print_json(*periods);
        return kOk;
    }
    if (periods->empty()) {
        print_line(fmt::format("No medications recorded for {}. Add one with: varnolite meds:add", person));
        return kOk;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& period : *periods)
        rows.push_back({period["medication_id"].dump(), cell(period["name"]), cell(period["dose"]),
                        cell(period["schedule"]), cell(period["started_on"]), cell(period["stopped_on"]),
                        cell(period["note"])});
    print_table({"ID", "NAME", "DOSE", "WHEN TAKEN", "STARTED", "STOPPED", "NOTE"}, rows);
    return kOk;
}

int add_medication(lib::Core& core, const NewMedication& medication) {
    auto person_id = db::find_active_person(medication.person);
    if (!person_id) return report_error(person_id.error());
    nlohmann::json args{{"personId", *person_id},
                        {"name", medication.name},
                        {"dose", medication.dose},
                        {"schedule", medication.schedule},
                        {"startedOn", medication.started_on.value_or(db::local_today())}};
    // Without a note the key is left out of the call, not sent as null.
    if (medication.note) args["note"] = *medication.note;
    auto id = core.dispatcher().call("add_medication", args);
    if (!id) return report_error(id.error());
    print_line(fmt::format("Medication added (id {}).", id->dump()));
    return kOk;
}

int change_medication_dose(lib::Core& core, std::int64_t medication_id, const std::string& dose,
                           const std::optional<std::string>& changed_on) {
    auto id = core.dispatcher().call(
        "change_medication_dose",
        {{"medicationId", medication_id}, {"dose", dose}, {"changedOn", changed_on.value_or(db::local_today())}});
    if (!id) return report_error(id.error());
    // Later commands on the new dose need this id, since the old one names the period that was
    // ended.
    print_line(fmt::format("Dose changed (new id {}).", id->dump()));
    return kOk;
}

int stop_medication(lib::Core& core, std::int64_t medication_id, const std::optional<std::string>& stopped_on) {
    auto done = core.dispatcher().call(
        "stop_medication", {{"medicationId", medication_id}, {"stoppedOn", stopped_on.value_or(db::local_today())}});
    if (!done) return report_error(done.error());
    print_line((*done)["message"].get<std::string>());
    return kOk;
}

int export_medications(lib::Core& core, const std::string& person) {
    auto periods = periods_of(core, person);
    if (!periods) return report_error(periods.error());
    std::string csv = "name,dose,schedule,started_on,stopped_on,note\r\n";
    // The periods arrive newest start first, the order the list prints; the view walks them
    // backwards without copying.
    for (const auto& period : *periods | std::views::reverse) {
        const auto field = [&](const char* key) {
            // A null value becomes an empty field, because get<std::string>() on null throws. A
            // period with neither a stop date nor a note therefore ends in two commas and still
            // has six columns.
            const auto& value = period[key];
            return lib::csv_field(value.is_null() ? "" : value.get<std::string>());
        };
        csv += fmt::format("{},{},{},{},{},{}\r\n", field("name"), field("dose"), field("schedule"),
                           field("started_on"), field("stopped_on"), field("note"));
    }
    std::cout << csv;
    return kOk;
}

}  // namespace cli
