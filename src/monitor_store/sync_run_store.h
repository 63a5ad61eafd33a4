#pragma once

// The database side of a synchronisation run: its `sync_runs` / `sync_run_devices` rows
// and the bookkeeping of each monitor's outcome. Each call opens its own connection.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "monitor_store/bp_record.h"

namespace monitor_store {

enum class SyncTrigger { manual, scheduled };

/// "success" when every targeted monitor synced, "failed" when none did, else "partial_success".
std::string_view overall_status(std::size_t succeeded, std::size_t targeted);

/// Creates the run row ('running', `targeted` monitors) and one 'pending' row per device; the run id.
/// `targeted` also counts monitors that could not take part, so they count against the run's status.
std::expected<std::int64_t, std::string> create_sync_run(SyncTrigger trigger, std::size_t targeted,
                                                         std::span<const std::int64_t> device_ids);

/// A device's turn begins: its row becomes 'running'.
std::expected<void, std::string> start_sync_run_device(std::int64_t run_id, std::int64_t device_id);

/// Written into the run row by the monitor that ends the run, inside that monitor's transaction.
struct RunEnd {
    std::string_view overall_status;
    std::int64_t duration_ms = 0;
};

struct SyncSuccess {
    std::int64_t run_id = 0;
    std::int64_t device_id = 0;
    std::int64_t person_id = 0;
    std::string_view ble_id;
    std::optional<RunEnd> run_end;
};

/// In one transaction: files the records as readings (`file_records`), adds them to the run's
/// totals and marks the device and the paired monitor. The number inserted; on any failure
/// nothing of it remains.
std::expected<std::uint64_t, std::string> finalize_sync_success(const SyncSuccess& run,
                                                                std::span<const BpRecord> records);

struct SyncFailure {
    std::int64_t run_id = 0;
    std::int64_t device_id = 0;
    std::int64_t person_id = 0;
    std::string_view stage;  // "fetch" or "insert"
    std::string_view code;
    std::string_view message;
    std::optional<RunEnd> run_end;
};

/// In one transaction: stores what the monitor handed over before it failed, as a success
/// would, and marks the device failed with the failure and that count. The number inserted.
std::expected<std::uint64_t, std::string> finalize_sync_failure(const SyncFailure& run,
                                                                std::span<const BpRecord> received = {});

}  // namespace monitor_store
