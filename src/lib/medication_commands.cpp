/*
 * Answers the page's medication commands by passing the decoded arguments to the db functions and
 * turning what comes back into JSON. The handlers leave Services unused and reach the database
 * layer directly. Answers come in three kinds: an id after adding or changing a dose, a short
 * message passed through action after other edits, and an array for the two listings. Where an id
 * or a list was expected, a failed db call goes back as its error text.
 */
#include "lib/medication_commands.h"

#include "db/medication_changes.h"
#include "db/medications.h"
#include "lib/command_answers.h"
#include "lib/store_commands.h"
#include "util/calendar_date.h"

namespace lib {
namespace {

using nlohmann::ordered_json;

// The answer is the bare number, not an object with a field.
CommandResult id_of(std::expected<std::int64_t, std::string> id) {
    if (!id) return std::unexpected(id.error());
    return *id;
}

// Shared by adding and updating, so both commands must use these argument names. An update passes
// the whole entry, not a set of changes.
db::MedicationEntry medication_entry(const Args& args) {
    return {.name = args.text("name"),
            .dose = args.text("dose"),
            .schedule = args.text("schedule"),
            .started_on = args.text("startedOn"),
            .stopped_on = args.optional_text("stoppedOn"),
            .note = args.optional_text("note")};
}

ordered_json medication_json(const db::Medication& medication) {
    const db::MedicationEntry& entry = medication.entry;
    return {{"medication_id", medication.medication_id},
            {"name", entry.name},
            {"dose", entry.dose},
            {"schedule", entry.schedule},
            {"started_on", entry.started_on},
            {"stopped_on", or_null(entry.stopped_on)},
            {"note", or_null(entry.note)}};
}

std::string_view kind_name(db::insight::ChangeKind kind) {
    switch (kind) {
        case db::insight::ChangeKind::change:
            return "change";
        case db::insight::ChangeKind::stop:
            return "stop";
        // start leaves the switch so that the return after it covers the remaining paths; a new
        // ChangeKind would also come out as "start" until given a case.
        case db::insight::ChangeKind::start:
            break;
    }
    return "start";
}

// A change may have no week after it, and "after" is then null; "before" has no such case.
ordered_json change_json(const db::ComparedChange& compared) {
    const db::insight::MedicationChange& change = compared.change;
    return {{"date", util::iso_date(change.date)},
            {"kind", kind_name(change.kind)},
            {"name", change.name},
            {"dose", change.dose},
            {"before", home_week_json(compared.before)},
            {"after", compared.after ? home_week_json(*compared.after) : ordered_json(nullptr)}};
}

}  // namespace

CommandResult add_medication(const Args& args, Services&) {
    return id_of(db::add_medication(args.integer("personId"), medication_entry(args)));
}

// Returns an id as add_medication does, not a message like the stop and update commands.
CommandResult change_medication_dose(const Args& args, Services&) {
    return id_of(db::change_medication_dose(args.integer("medicationId"), args.text("dose"), args.text("changedOn")));
}

CommandResult stop_medication(const Args& args, Services&) {
    return action(db::stop_medication(args.integer("medicationId"), args.text("stoppedOn")), "Medication stopped.");
}

CommandResult update_medication(const Args& args, Services&) {
    return action(db::update_medication(args.integer("medicationId"), medication_entry(args)), "Medication updated.");
}

CommandResult delete_medication(const Args& args, Services&) {
    return action(db::delete_medication(args.integer("medicationId")), "Medication deleted.");
}

CommandResult list_medications(const Args& args, Services&) {
    auto medications = db::list_medications(args.integer("personId"));
    if (!medications) return std::unexpected(medications.error());
    // Starting from array() makes an empty result [] and not null.
    ordered_json list = ordered_json::array();
    for (const auto& medication : *medications) list.push_back(medication_json(medication));
    return list;
}

CommandResult get_medication_changes(const Args& args, Services&) {
    auto changes = db::get_medication_changes(args.integer("personId"), args.optional_text("since"));
    if (!changes) return std::unexpected(changes.error());
    ordered_json list = ordered_json::array();
    for (const auto& change : *changes) list.push_back(change_json(change));
    return list;
}

}  // namespace lib
