#pragma once

// The database side of a synchronisation run: its `sync_runs` / `sync_run_devices` rows
// and the final bookkeeping. Each call opens its own connection.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "omron/protocol/record.h"

namespace omron {

/// Creates the run row and its device row ('running'); the run id.
std::expected<std::int64_t, std::string> create_sync_run(std::int64_t device_id);

struct SyncSuccess {
    std::int64_t run_id = 0;
    std::int64_t device_id = 0;
    std::int64_t person_id = 0;
    std::string_view ble_id;
    std::int64_t duration_ms = 0;
};

/// In one transaction: inserts the readings (a device's reading at a time it already has is
/// skipped) and marks the run, the device and the paired monitor. The number inserted; on any
/// failure nothing of it remains.
std::expected<std::uint64_t, std::string> finalize_sync_success(const SyncSuccess& run,
                                                                std::span<const protocol::BpRecord> records);

struct SyncFailure {
    std::int64_t run_id = 0;
    std::int64_t device_id = 0;
    std::string_view stage;  // "fetch" or "insert"
    std::string_view code;
    std::string_view message;
    std::int64_t duration_ms = 0;
};

std::expected<void, std::string> finalize_sync_failure(const SyncFailure& run);

}  // namespace omron
