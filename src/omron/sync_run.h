#pragma once

// One synchronisation run: a paired, bound monitor's whole record memory read and filed as
// readings of the person it is bound to, with the run recorded in `sync_runs`.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "omron/sync_progress.h"

namespace omron {

class Link;

struct SyncResult {
    std::uint64_t records_read = 0;
    std::uint64_t new_readings = 0;
};

nlohmann::ordered_json to_json(const SyncResult& result);

/// Every failure after the run rows exist is recorded against the run and the device; the
/// returned text is the one that ended the run. `progress`, when given, hears each stage.
std::expected<SyncResult, std::string> sync_device(Link& link, std::string_view ble_id,
                                                   const SyncProgressSink& progress = {});

}  // namespace omron
