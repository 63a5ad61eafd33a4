#pragma once

// What a person's run answers: the person's monitors are read one after another as one run,
// and the person hears one result for all of them.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "monitors/sync_run.h"

namespace monitors {

/// The name a person knows a monitor by, from its Bluetooth id.
using MonitorNames = std::function<std::string(std::string_view ble_id)>;

/// One monitor answers as its own run does. Several answer one result that sums them; when some
/// failed, it names each that did, keeps `new_readings` of the others and says `success` false;
/// when none synced, the error names each monitor's failure.
std::expected<nlohmann::ordered_json, std::string> person_sync_answer(const SyncRunOutcome& outcome,
                                                                      const MonitorNames& name_of);

}  // namespace monitors
