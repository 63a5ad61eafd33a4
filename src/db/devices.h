#pragma once

// Rows of `devices` freed from their identifier. A row with readings must stay (the readings
// reference it), so it is archived under "__archived__:{id}:{unix seconds}"; lookups of live
// bindings skip archived rows with `kLiveDevice`.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "db/connection.h"

namespace db {

/// SQL condition on `device_identifier` that holds for a row that is not archived.
inline constexpr std::string_view kLiveDevice = "device_identifier NOT LIKE '__archived__:%'";

enum class DeviceRelease { archived, deleted };

/// Frees a `devices` row's identifier: archives it when it has readings (keeping its trimmed
/// name, or `fallback_name` when that is blank), otherwise deletes it and its sync history.
/// Not a transaction of its own: callers that need all-or-nothing hold one.
std::expected<DeviceRelease, std::string> release_device(Connection& connection, std::int64_t device_id,
                                                         std::string_view fallback_name);

}  // namespace db
