/*
 * Prints a person's home blood pressure summary for one week. A single dispatcher call delivers
 * the averages, counts and status, and the code here puts them into words; its only arithmetic is
 * how many readings or days are still missing. The text helpers nest: a session's text contains
 * the means, which contain the pulse. A null average, session, pulse or excluded day becomes a
 * phrase, because reading a number or string from null would throw.
 */
#include "cli/summary_action.h"

#include <vector>

#include <fmt/format.h>

#include "cli/console.h"
#include "db/people.h"
#include "lib/core.h"

namespace cli {
namespace {

using nlohmann::ordered_json;

// The lines follow the report's "Home blood pressure" block, with dates as stored.

/// Whole numbers without decimals, others with their one, as the application shows averages.
std::string figure(const ordered_json& value) { return fmt::format("{}", value.get<double>()); }

/// The pulse's mean says of how many readings it is when some of the `count` had none.
std::string pulse_text(const ordered_json& means, std::int64_t count) {
    if (means["pulse"].is_null()) return "no pulse measured";
    const auto with_pulse = means["pulse_count"].get<std::int64_t>();
    if (with_pulse == count) return fmt::format("pulse {} bpm", figure(means["pulse"]));
    // With a mean of 71.5 and a pulse in 10 of 12 readings this gives "pulse 71.5 bpm of 10
    // readings with a pulse".
    return fmt::format("pulse {} bpm of {} with a pulse", figure(means["pulse"]),
                       count_text(with_pulse, "reading", "readings"));
}

// The count is passed in because the week keeps it under "readings_used" and a session under
// "count".
std::string means_text(const ordered_json& means, std::int64_t count) {
    if (means.is_null()) return "no readings";
    return fmt::format("{}/{} mmHg, {}", figure(means["systolic"]), figure(means["diastolic"]),
                       pulse_text(means, count));
}

std::string session_text(const ordered_json& session) {
    if (session.is_null()) return "no readings";
    const auto count = session["count"].get<std::int64_t>();
    // A session holds its means beside its count, so the same object serves as the means.
    return fmt::format("{}, {}", means_text(session, count), count_text(count, "reading", "readings"));
}

std::string used_text(const ordered_json& week) {
    // A null excluded day is taken as the sign that the week has no readings.
    if (week["excluded_day"].is_null()) return "No readings in this week";
    return fmt::format("{} on {}, first day left out ({})",
                       count_text(week["readings_used"].get<std::int64_t>(), "reading", "readings"),
                       count_text(week["days_used"].get<std::int64_t>(), "day", "days"),
                       week["excluded_day"].get<std::string>());
}

/// The status in words, then what follows from it (nothing for a week below the threshold).
std::vector<std::string> status_lines(const ordered_json& week, const std::string& threshold) {
    const auto status = week["status"].get<std::string>();
    if (status == "high")
        return {fmt::format("Status: At or above the home threshold ({})", threshold),
                "Talk to your doctor about these readings."};
    if (status == "normal") return {fmt::format("Status: Below the home threshold ({})", threshold)};
    // Reached for any status other than "high" and "normal". Missing readings are reported ahead
    // of missing days, one shortage at a time: a minimum of 12 with 9 used asks for 3 more
    // readings.
    const std::int64_t missing = week["min_readings"].get<std::int64_t>() - week["readings_used"].get<std::int64_t>();
    if (missing > 0)
        return {"Status: Not enough readings yet", count_text(missing, "more reading", "more readings") + " needed"};
    // Enough readings are in by now, so the shortage is put down to days: a minimum of 3 with 2
    // used asks for 1 more day.
    const std::int64_t days = week["min_days"].get<std::int64_t>() - week["days_used"].get<std::int64_t>();
    return {"Status: Not enough readings yet", "Readings on " + count_text(days, "more day", "more days") + " needed"};
}

}  // namespace

int print_home_summary(lib::Core& core, const SummaryRequest& request) {
    auto person_id = db::find_active_person(request.person);
    if (!person_id) return report_error(person_id.error());
    nlohmann::json args{{"personId", *person_id}};
    // Without an end date the key is left out, and the command chooses the week.
    if (request.end_date) args["endDate"] = *request.end_date;
    auto week = core.dispatcher().call("get_home_bp_summary", args);
    if (!week) return report_error(week.error());
    if (request.json) {
        print_json(*week);
        return kOk;
    }
    // Through a const reference operator[] cannot add a missing key, so each key read from here on
    // has to be in the answer.
    const auto& w = *week;
    const std::string threshold =
        fmt::format("{}/{}", w["threshold"]["systolic"].dump(), w["threshold"]["diastolic"].dump());
    print_line(fmt::format("Home blood pressure of {}", request.person));
    print_line(
        fmt::format("Period: {} - {}", w["period_start"].get<std::string>(), w["period_end"].get<std::string>()));
    print_line(used_text(w));
    // The line is left out at zero. One and many are spelled out separately because the verb
    // changes along with the noun.
    if (const auto outside = w["outside_sessions"].get<std::int64_t>(); outside > 0)
        print_line(outside == 1
                       ? "1 reading outside the morning and evening sessions is not counted"
                       : fmt::format("{} readings outside the morning and evening sessions are not counted", outside));
    print_line("Home average: " + means_text(w["average"], w["readings_used"].get<std::int64_t>()));
    print_line("Morning (04:00–11:59): " + session_text(w["morning"]));
    print_line("Evening (18:00–23:59): " + session_text(w["evening"]));
    // Prints one line for a normal week and two for a high or incomplete one.
    for (const auto& line : status_lines(w, threshold)) print_line(line);
    print_line(fmt::format("Home threshold: {} mmHg (systolic or diastolic at or above it)", threshold));
    print_line(
        "Averages follow the home-measurement protocol: first day left out, morning 04:00–11:59, evening 18:00–23:59.");
    return kOk;
}

}  // namespace cli
