/*
 * Looks up the paired record for the Bluetooth id and hands it, with the link, to the clock
 * routine of the protocol stored in that record. A failed lookup or a failed routine returns its
 * error text unchanged.
 */
#include "monitors/clock.h"

#include "monitor_store/paired_registry.h"
#include "omron/clock/clock_sync.h"
#include "standard_bp/clock.h"

namespace monitors {

std::expected<std::string, std::string> sync_device_time(monitor_link::Link& link, std::string_view ble_id) {
    auto record = monitor_store::load_paired_record_by_ble_id(ble_id);
    if (!record) return std::unexpected(record.error());
    const auto set = record->protocol == monitor_store::MonitorProtocol::standard
                         ? standard_bp::set_clock(link, *record)
                         : omron::sync_device_time(link, *record);
    if (!set) return std::unexpected(set.error());
    return "Device clock synced with current system time.";
}

}  // namespace monitors
