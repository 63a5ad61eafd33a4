/*
 * Answers the page's commands on stored readings and profiles: each takes its values from `args`,
 * calls the store and turns the result into JSON, passing the store's error text on. Commands that
 * only change something mostly answer through `action` with a success message. Import runs the
 * text through `parse_readings_csv` before the store sees it, and export feeds the same records
 * `get_person_readings` answers into `readings_csv`. Nothing is kept here between calls.
 */
#include "lib/store_commands.h"

#include <algorithm>
#include <optional>

#include "db/home_bp_summary.h"
#include "db/manual_readings.h"
#include "db/people.h"
#include "db/readings.h"
#include "db/readings_import.h"
#include "db/schema.h"
#include "lib/command_answers.h"
#include "lib/readings_csv.h"
#include "util/posix_file.h"
#include "util/text.h"

namespace lib {
namespace {

using nlohmann::ordered_json;

// The fields that the card and list records share. `ordered_json` keeps insertion order, so what
// the callers add comes after these.
ordered_json reading_json(const db::LatestReading& reading) {
    return {{"taken_at", reading.taken_at},
            {"systolic", reading.systolic},
            {"diastolic", reading.diastolic},
            {"pulse", or_null(reading.pulse)},
            {"device_identifier", reading.device_identifier}};
}

// A card names where its latest reading came from, after what the reading is.
ordered_json latest_json(const db::LatestReading& reading) {
    ordered_json json = reading_json(reading);
    json["source"] = reading.source;
    return json;
}

// `readings_csv` looks these records up by key, including `source` and `note`, and throws on an
// absent one, so renaming a key here breaks the export.
ordered_json person_reading_json(const db::PersonReading& reading) {
    ordered_json json = reading_json(reading);
    json["reading_id"] = reading.reading_id;
    json["source"] = reading.source;
    json["note"] = or_null(reading.note);
    return json;
}

// Shared by the list command and the export, which differ only in the limit and in what they do
// with the array.
std::expected<ordered_json, std::string> person_readings(std::int64_t person_id, std::int64_t days,
                                                         std::int64_t limit) {
    auto readings = db::get_person_readings(person_id, days, limit);
    if (!readings) return std::unexpected(readings.error());
    // Starting from an array makes a person without readings answer [] and not null.
    ordered_json list = ordered_json::array();
    for (const auto& reading : *readings) list.push_back(person_reading_json(reading));
    return list;
}

// The values are matched to the fields of `ReadingEntry` by position, so their order must follow
// that struct. A pulse is always passed here, whereas an imported row may lack one.
db::ReadingEntry reading_entry(const Args& args) {
    return {args.text("takenAt"), args.integer("systolic"), args.integer("diastolic"), args.integer("pulse"),
            args.optional_text("note")};
}

// The answer for both a trial import and a committed one. `line` is the line in the CSV text where
// the record starts, so the user can find the row again.
ordered_json import_json(const db::ImportOutcome& outcome) {
    ordered_json rejected = ordered_json::array();
    for (const auto& line : outcome.rejected) rejected.push_back({{"line", line.line}, {"reason", line.reason}});
    ordered_json readings = ordered_json::array();
    for (const auto& [line, entry] : outcome.fresh)
        readings.push_back({{"line", line},
                            {"taken_at", entry.taken_at},
                            {"systolic", entry.systolic},
                            {"diastolic", entry.diastolic},
                            {"pulse", or_null(entry.pulse)},
                            {"note", or_null(entry.note)}});
    return {{"new", outcome.new_readings},
            {"duplicates", outcome.duplicates},
            {"rejected", rejected},
            {"readings", readings}};
}

ordered_json card_json(const db::HomeCard& card) {
    // Null when the card has no average. Inside an average the pulse can be null on its own, which
    // is why it has its own count.
    ordered_json avg7 = nullptr;
    if (card.avg7)
        avg7 = {{"systolic", card.avg7->systolic},
                {"diastolic", card.avg7->diastolic},
                {"pulse", or_null(card.avg7->pulse)},
                {"count", card.avg7->count},
                {"pulse_count", card.avg7->pulse_count}};
    return {{"person_id", card.person_id},
            {"person_name", card.person_name},
            {"latest", card.latest ? latest_json(*card.latest) : ordered_json(nullptr)},
            {"avg7", avg7},
            {"last_sync_attempt_at", or_null(card.last_sync_attempt_at)},
            {"last_sync_success_at", or_null(card.last_sync_success_at)},
            {"last_error_code", or_null(card.last_error_code)}};
}

std::string_view status_name(db::insight::HomeStatus status) {
    switch (status) {
        case db::insight::HomeStatus::high:
            return "high";
        case db::insight::HomeStatus::normal:
            return "normal";
        case db::insight::HomeStatus::insufficient:
            // Leaves the switch for the return below, which also covers a value outside the enum.
            // Without a `default`, compilers can warn when a new status is not handled.
            break;
    }
    return "insufficient";
}

ordered_json means_json(const db::insight::Means& means) {
    return {{"systolic", means.systolic},
            {"diastolic", means.diastolic},
            {"pulse", or_null(means.pulse)},
            {"pulse_count", means.pulse_count}};
}

// A session without means is null, not a record with a count of zero.
ordered_json session_json(const std::optional<db::insight::SessionMeans>& session) {
    if (!session) return nullptr;
    ordered_json json{{"count", session->count}};
    // Merges the means into the same object, giving a flat record: `count` first, then `systolic`,
    // `diastolic`, `pulse` and `pulse_count`.
    json.update(means_json(session->means));
    return json;
}

}  // namespace

// The thresholds and minimums come from the constants in `db::insight` and not from `week`, so
// they are present whatever its status. The average and both sessions are null when the week has
// none.
ordered_json home_week_json(const db::insight::HomeWeek& week) {
    ordered_json days = ordered_json::array();
    for (const auto& day : week.days)
        days.push_back(
            {{"date", day.date}, {"readings", day.readings}, {"morning", day.morning}, {"evening", day.evening}});
    return {{"period_start", week.period_start},
            {"period_end", week.period_end},
            {"excluded_day", or_null(week.excluded_day)},
            {"readings_used", week.readings_used},
            {"days_used", week.days_used},
            {"outside_sessions", week.outside_sessions},
            {"average", week.average ? means_json(*week.average) : ordered_json(nullptr)},
            {"morning", session_json(week.morning)},
            {"evening", session_json(week.evening)},
            {"status", status_name(week.status)},
            {"threshold",
             {{"systolic", db::insight::kHomeThresholdSystolic}, {"diastolic", db::insight::kHomeThresholdDiastolic}}},
            {"min_readings", db::insight::kMinimumReadings},
            {"min_days", db::insight::kMinimumDays},
            {"days", days}};
}

namespace {

// Unset details are written as null, so a profile record has the same keys whatever has been
// filled in.
ordered_json profile_json(const db::PersonProfile& profile) {
    return {{"person_id", profile.person_id},
            {"name", profile.name},
            {"first_name", or_null(profile.first_name)},
            {"last_name", or_null(profile.last_name)},
            {"birthdate", or_null(profile.birthdate)},
            {"sex", or_null(profile.sex)},
            {"weight_kg", or_null(profile.weight_kg)},
            {"height_cm", or_null(profile.height_cm)},
            {"notes", or_null(profile.notes)},
            {"archived_at", or_null(profile.archived_at)},
            {"created_at", profile.created_at},
            {"updated_at", or_null(profile.updated_at)}};
}

}  // namespace

CommandResult ensure_app_db(const Args&, Services&) { return action(db::ensure_app_db(), "Database ready."); }

CommandResult reset_local_data(const Args&, Services&) {
    // Two layers: the outer one fails when the reset fails, the inner one is empty when the reset
    // left no safety copy. That is why the path below is dereferenced twice and may be null.
    auto safety_copy = db::reset_local_data();
    if (!safety_copy) return std::unexpected(safety_copy.error());
    return ordered_json{{"success", true},
                        {"message", "Local data reset."},
                        {"safety_copy", *safety_copy ? ordered_json(util::display_path(**safety_copy)) : nullptr}};
}

CommandResult get_home_cards(const Args&, Services&) {
    auto cards = db::get_home_cards();
    if (!cards) return std::unexpected(cards.error());
    // Without any cards the answer is an empty array.
    ordered_json list = ordered_json::array();
    for (const auto& card : *cards) list.push_back(card_json(card));
    return list;
}

CommandResult get_person_readings(const Args& args, Services&) {
    return person_readings(args.integer("personId"), args.integer("days"), args.integer("limit"));
}

CommandResult add_reading(const Args& args, Services&) {
    auto id = db::add_manual_reading(args.integer("personId"), reading_entry(args));
    if (!id) return std::unexpected(id.error());
    // Answers the bare id of the new reading instead of a message record.
    return *id;
}

CommandResult update_reading(const Args& args, Services&) {
    // Takes the same arguments as `add_reading`: the store receives a complete entry, not only the
    // changed fields.
    return action(db::update_manual_reading(args.integer("readingId"), reading_entry(args)), "Reading updated.");
}

CommandResult delete_reading(const Args& args, Services&) {
    return action(db::delete_manual_reading(args.integer("readingId")), "Reading deleted.");
}

CommandResult set_reading_note(const Args& args, Services&) {
    // The trimmed text only selects the message: a note of spaces answers "Note removed." The
    // store is given the note as typed.
    const auto& note = args.text("note");
    return action(db::set_reading_note(args.integer("readingId"), note),
                  util::trim(note).empty() ? "Note removed." : "Note saved.");
}

CommandResult export_readings_csv(const Args& args, Services&) {
    // Every reading of the period, not the screen's first 200.
    auto readings = person_readings(args.integer("personId"), args.integer("days"), -1);
    if (!readings) return std::unexpected(readings.error());
    // `readings_csv` keeps the order it is given, so the file runs opposite to the list that
    // `get_person_readings` answers.
    std::reverse(readings->begin(), readings->end());
    return readings_csv(*readings, CsvColumns::device_source_note);
}

CommandResult import_readings_csv(const Args& args, Services&) {
    // Only an unusable header or an empty file fails the command here. Rows that could not be read
    // travel on in the batch as rejected lines.
    auto batch = parse_readings_csv(args.text("text"));
    if (!batch) return std::unexpected(batch.error());
    // `commit` is handed to the store together with the whole batch. As no parsed batch is kept, a
    // call that commits after a trial must send the text again.
    auto outcome = db::import_readings(args.integer("personId"), *batch, args.boolean("commit"));
    if (!outcome) return std::unexpected(outcome.error());
    return import_json(*outcome);
}

CommandResult get_home_bp_summary(const Args& args, Services&) {
    // `endDate` may be absent and is passed on as such, leaving the choice of the period to the
    // store.
    auto week = db::get_home_bp_summary(args.integer("personId"), args.optional_text("endDate"));
    if (!week) return std::unexpected(week.error());
    return home_week_json(*week);
}

CommandResult create_profile(const Args& args, Services&) {
    return action(db::create_person(args.text("name")), "Profile created.");
}

CommandResult rename_profile(const Args& args, Services&) {
    return action(db::rename_person(args.integer("personId"), args.text("name")), "Profile renamed.");
}

CommandResult delete_profile(const Args& args, Services&) {
    return action(db::delete_person(args.integer("personId")), "Profile deleted.");
}

CommandResult archive_profile(const Args& args, Services&) {
    return action(db::archive_person(args.integer("personId")), "Profile archived.");
}

CommandResult get_person_profile(const Args& args, Services&) {
    // Unlike the profile commands that change something, this one answers the record itself.
    auto profile = db::get_person_profile(args.integer("personId"));
    if (!profile) return std::unexpected(profile.error());
    return profile_json(*profile);
}

CommandResult update_person_profile(const Args& args, Services&) {
    // Each field is filled in on every call, with absent arguments passed as empty optionals, so
    // the caller should send the full profile and not just what changed.
    const db::ProfileUpdate update{
        .name = args.text("name"),
        .first_name = args.optional_text("firstName"),
        .last_name = args.optional_text("lastName"),
        .birthdate = args.optional_text("birthdate"),
        .sex = args.optional_text("sex"),
        .weight_kg = args.optional_number("weightKg"),
        .height_cm = args.optional_number("heightCm"),
        .notes = args.optional_text("notes"),
    };
    return action(db::update_person_profile(args.integer("personId"), update), "Profile updated.");
}

}  // namespace lib
