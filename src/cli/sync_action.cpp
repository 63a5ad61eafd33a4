/*
 * Turns a sync request into a list of Bluetooth ids, passes the list to monitors::sync_devices and
 * prints results as they come in. The ids and display names are settled first, and an empty list
 * ends the run with kOk before any monitor is contacted. During the run the observer callbacks
 * share the progress line, the current heading and two totals with the enclosing function. Those
 * totals then give the closing summary and the exit status.
 */
#include "cli/sync_action.h"

#include <iostream>
#include <map>

#include <fmt/format.h>

#include "cli/console.h"
#include "cli/progress_line.h"
#include "db/people.h"
#include "lib/core.h"
#include "monitor_store/paired_registry.h"
#include "monitors/sync_run.h"

namespace cli {
namespace {

struct Targets {
    std::vector<std::string> ble_ids;
    // std::less<> lets a string_view be looked up without building a string for it.
    std::map<std::string, std::string, std::less<>> names;  // display name by Bluetooth id
};

// Names are gathered for every paired device, but ids only for those the run will cover. With
// three paired monitors, one disabled and another bound to nobody, a run without a person gets one
// id and three names.
std::expected<Targets, std::string> find_targets(const SyncRequest& request) {
    auto devices = monitor_store::list_paired_devices();
    if (!devices) return std::unexpected(devices.error());
    Targets targets;
    for (const monitor_store::PairedDevice& device : *devices) {
        targets.names[device.ble_id] = device.device_identifier;
        if (!request.person && !device.is_disabled && device.bound_person_id) targets.ble_ids.push_back(device.ble_id);
    }
    // The loop above added no ids when a person was given, so this lookup supplies the whole list.
    if (request.person) {
        auto person_id = db::find_active_person(*request.person);
        if (!person_id) return std::unexpected(person_id.error());
        auto ble_ids = monitor_store::resolve_ble_ids_for_person(*person_id);
        if (!ble_ids) return std::unexpected(ble_ids.error());
        targets.ble_ids = std::move(*ble_ids);
    }
    return targets;
}

}  // namespace

int sync(lib::Core& core, const SyncRequest& request) {
    auto targets = find_targets(request);
    if (!targets) return report_error(targets.error());
    if (targets->ble_ids.empty()) {
        print_line("No bound, enabled monitors to sync.");
        return kOk;
    }
    const auto name_of = [&](std::string_view ble_id) {
        auto found = targets->names.find(ble_id);
        return found == targets->names.end() ? std::string(ble_id) : found->second;
    };

    // A run of one monitor answers as the application does; a run over several names each monitor.
    const bool one_monitor = targets->ble_ids.size() == 1 && request.person.has_value();
    // Asking for a person with one monitor prints the bare text. A run without a person that
    // happens to find a single monitor still prefixes its name and prints the closing summary.
    const auto labelled = [&](std::string_view ble_id, const std::string& text) {
        return one_monitor ? text : fmt::format("{}: {}", name_of(ble_id), text);
    };
    std::size_t synced = 0;
    std::uint64_t new_readings = 0;
    ProgressLine progress;
    std::string turn;  // "Syncing 'X' (n of m)", the monitor whose stages are shown
    // The callbacks hold references to the locals above, so the observer must not be kept beyond
    // this call.
    const monitors::SyncRunObserver observer{
        .started =
            [&](std::size_t position, std::size_t count, std::string_view ble_id) {
                turn = fmt::format("Syncing '{}' ({} of {})", name_of(ble_id), position, count);
                progress.show(turn + "...");
            },
        .finished =
            [&](const monitors::MonitorSync& monitor) {
                progress.clear();
                // A failed monitor leaves both totals alone, and that gap is what turns the exit
                // status into kFailed below.
                if (!monitor.result) {
                    report_error(labelled(monitor.ble_id, monitor.result.error()));
                    return;
                }
                ++synced;
                new_readings += monitor.result->new_readings;
                print_line(labelled(monitor.ble_id, monitors::to_json(*monitor.result)["message"].get<std::string>()));
            },
        .progress =
            [&](const monitor_store::SyncProgress& stage) {
                progress.show(turn + ": " + monitor_store::progress_text(stage));
            },
    };
    const auto outcome = monitors::sync_devices(
        core.link(), targets->ble_ids,
        request.scheduled ? monitor_store::SyncTrigger::scheduled : monitor_store::SyncTrigger::manual, observer);

    if (!one_monitor)
        print_line(fmt::format("Sync run {}: {} of {} monitors synced, {} new readings.", outcome.overall_status,
                               synced, outcome.monitors.size(), new_readings));
    return synced == outcome.monitors.size() ? kOk : kFailed;
}

}  // namespace cli
