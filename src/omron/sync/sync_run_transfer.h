#pragma once

// Reading a monitor's whole record memory over an authenticated connection.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ble/central.h"
#include "monitor_store/bp_record.h"
#include "monitor_store/sync_progress.h"
#include "omron/protocol/pairing_key.h"

namespace monitor_link {
class Link;
}  // namespace monitor_link

namespace omron {

/// Judges a response frame; an error text counts as a failed attempt.
using ResponseCheck = std::function<std::expected<void, std::string>(const ble::Bytes& frame)>;

/// Up to 1 + `retries` exchanges, a retry pause apart; the last failure comes back as
/// "{label}: {error}".
std::expected<ble::Bytes, std::string> send_command_with_retry(monitor_link::Link& link, ble::Peripheral& peripheral,
                                                               std::string_view label,
                                                               std::span<const std::uint8_t> frame,
                                                               std::chrono::milliseconds timeout, std::uint8_t retries,
                                                               const ResponseCheck& check = {});

/// Opens the transmission (with one reset retry), reads the settings block and both user
/// areas, and decodes every valid record: user 1's first, each in slot order. Does not end
/// the transmission. Reports the settings read and every record block to `progress`.
std::expected<monitor_store::MonitorRecords, std::string> read_monitor_records(
    monitor_link::Link& link, ble::Peripheral& peripheral, const monitor_store::SyncProgressSink& progress = {});

/// Connects to the monitor `ble_id`, unlocks it with `key` and reads its records in one session
/// that has ended (transmission and link) when this returns.
std::expected<monitor_store::MonitorRecords, std::string> fetch_records(
    monitor_link::Link& link, std::string_view ble_id, const protocol::PairingKey& key,
    const monitor_store::SyncProgressSink& progress = {});

}  // namespace omron
