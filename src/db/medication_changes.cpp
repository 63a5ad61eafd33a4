/*
 * Pairs each change in a person's treatment with the home-measurement week before it and, where
 * there is one, a week after it. Stored periods become calendar dates, the insight code derives
 * the changes from them and picks the days on which the two weeks end, and each week is then read
 * from the store. The first failed read ends the whole answer, so a caller gets a complete list or
 * an error.
 */
#include "db/medication_changes.h"

#include <algorithm>

#include "db/home_bp_summary.h"
#include "db/insight/change_weeks.h"
#include "db/medications.h"
#include "db/read_pool.h"
#include "db/statement.h"
#include "util/calendar_date.h"

namespace db {
namespace {

using std::chrono::sys_days;
using std::chrono::year_month_day;

// The newest date with readings up to a day, served by the index as one MAX; '~' sorts after every
// character a stored time has after its date.
constexpr std::string_view kLatestReadingDate = R"sql(
SELECT substr(MAX(taken_at), 1, 10) FROM readings WHERE person_id = ?1 AND taken_at < (?2 || '~')
)sql";

std::expected<std::vector<insight::MedicationPeriod>, std::string> periods_of(std::int64_t person_id) {
    auto stored = list_medications(person_id);
    if (!stored) return std::unexpected(stored.error());
    std::vector<insight::MedicationPeriod> periods;
    for (const Medication& medication : *stored) {
        const MedicationEntry& entry = medication.entry;
        const auto started = util::parse_iso_date(entry.started_on);
        const auto stopped = entry.stopped_on ? util::parse_iso_date(*entry.stopped_on) : std::nullopt;
        // Dates are checked before they are stored; a store edited by hand may still hold others.
        if (!started || (entry.stopped_on && !stopped)) continue;
        periods.push_back({entry.name, entry.dose, *started, stopped});
    }
    return periods;
}

// Having no reading up to `until` is not a failure: the outer result succeeds and the optional
// inside it is empty.
std::expected<std::optional<year_month_day>, std::string> latest_reading_date(std::int64_t person_id,
                                                                              year_month_day until) {
    auto lease = borrow_store_read_only();
    if (!lease) return std::unexpected(lease.error());
    auto date = query_value<std::string>(**lease, kLatestReadingDate, "Failed to read readings", person_id,
                                         util::iso_date(until));
    if (!date) return std::unexpected(date.error());
    return util::parse_iso_date(date->value_or(""));
}

std::expected<insight::HomeWeek, std::string> week_ending(std::int64_t person_id, year_month_day end) {
    return get_home_bp_summary(person_id, util::iso_date(end));
}

// `change_weeks` gives the window of possible end days, and the newest reading up to the window's
// last day helps `after_week_end` choose among them. Without a window there is no week, and the
// store isn't asked.
std::expected<std::optional<insight::HomeWeek>, std::string> after_week(std::int64_t person_id,
                                                                        const insight::ChangeWeeks& weeks) {
    if (!weeks.after_ends) return std::optional<insight::HomeWeek>{};
    auto latest = latest_reading_date(person_id, weeks.after_ends->last);
    if (!latest) return std::unexpected(latest.error());
    auto week = week_ending(person_id, insight::after_week_end(*weeks.after_ends, *latest));
    if (!week) return std::unexpected(week.error());
    return std::optional(std::move(*week));
}

}  // namespace

std::expected<std::vector<ComparedChange>, std::string> get_medication_changes(
    std::int64_t person_id, const std::optional<std::string>& since) {
    const auto today = util::parse_iso_date(local_today());
    if (!today) return std::unexpected("Failed to read the current date.");
    const auto first = since ? util::parse_iso_date(*since) : insight::twelve_months_before(*today);
    if (!first) return std::unexpected("Since must be a real date in the form YYYY-MM-DD.");

    auto periods = periods_of(person_id);
    if (!periods) return std::unexpected(periods.error());
    const auto changes = insight::medication_changes(*periods);

    std::vector<ComparedChange> compared;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        // The cut-off is applied to finished changes, not to periods, so a period begun before
        // `first` still takes part in working out the later ones.
        if (sys_days{it->date} < sys_days{*first}) continue;
        // The next change of any of the person's medications ends what this one can show.
        const auto later = std::ranges::find_if(it, changes.end(), [&](const insight::MedicationChange& next) {
            return sys_days{next.date} > sys_days{it->date};
        });
        // Changes made on the same day don't end each other. With changes on 1 March, 1 March and
        // 20 March, both of the first two get 20 March as `next`, and the last gets none. The
        // forward search relies on `changes` being in ascending date order.
        const auto next = later == changes.end() ? std::nullopt : std::optional(later->date);
        const auto weeks = insight::change_weeks(it->date, next, *today);
        auto before = week_ending(person_id, weeks.before_end);
        if (!before) return std::unexpected(before.error());
        auto after = after_week(person_id, weeks);
        if (!after) return std::unexpected(after.error());
        compared.push_back({*it, std::move(*before), std::move(*after)});
    }
    // The loop ran oldest first; callers are promised newest first.
    std::ranges::reverse(compared);
    return compared;
}

}  // namespace db
