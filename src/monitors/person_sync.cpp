/*
 * Turns the outcome of a run into one JSON answer or one error text. With several monitors, the
 * successes are added up and the failures joined into a text; the number that synced then picks
 * between error, full success and partial success.
 */
#include "monitors/person_sync.h"

#include <fmt/format.h>

namespace monitors {
namespace {

// Closes the text with a full stop unless it has an end mark, so failures can be joined by spaces:
// "timed out" becomes "timed out.", and empty text stays empty.
std::string sentence(std::string_view text) {
    std::string whole(text);
    if (!whole.empty() && whole.back() != '.' && whole.back() != '!' && whole.back() != '?') whole += '.';
    return whole;
}

}  // namespace

std::expected<nlohmann::ordered_json, std::string> person_sync_answer(const SyncRunOutcome& outcome,
                                                                      const MonitorNames& name_of) {
    if (outcome.monitors.size() == 1) {
        const auto& only = outcome.monitors.front().result;
        if (!only) return std::unexpected(only.error());
        return to_json(*only);
    }

    SyncResult sum;
    std::size_t synced = 0;
    std::string failures;
    for (const MonitorSync& monitor : outcome.monitors) {
        if (!monitor.result) {
            if (!failures.empty()) failures += ' ';
            failures += fmt::format("'{}' failed: {}", name_of(monitor.ble_id), sentence(monitor.result.error()));
            continue;
        }
        ++synced;
        sum.records_read += monitor.result->records_read;
        sum.new_readings += monitor.result->new_readings;
        sum.skipped += monitor.result->skipped;
        sum.impossible_dates += monitor.result->impossible_dates;
    }
    // An outcome without monitors ends here too, with an empty error text.
    if (synced == 0) return std::unexpected(failures);

    // `to_json` fills in success and a single monitor's message; the lines below overwrite what
    // does not fit and keep `new_readings`.
    nlohmann::ordered_json json = to_json(sum);
    if (synced == outcome.monitors.size()) {
        json["message"] = fmt::format("Sync complete. {} monitors: {}", synced, counts_text(sum));
        return json;
    }
    // The readings kept are news to the page, yet the run is not the success "Synced" would claim.
    json["success"] = false;
    json["message"] = fmt::format("Sync incomplete. {} {} of {} monitors synced: {}", failures, synced,
                                  outcome.monitors.size(), counts_text(sum));
    return json;
}

}  // namespace monitors
