#pragma once

// Rows of `devices` that are not a monitor's live binding. A row freed from its identifier must
// stay while readings reference it, so it is archived under "__archived__:{id}:{unix seconds}";
// each person's readings entered by hand hang off one row of source 'manual' under
// "__manual__:{person id}". Lookups of live bindings skip both reserved forms with `kLiveDevice`.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "db/connection.h"

namespace db {

/// SQL condition on `device_identifier` that holds for a monitor's row that is not archived. It
/// names the column once, so that callers can qualify it with a table alias.
inline constexpr std::string_view kLiveDevice = "device_identifier NOT GLOB '__*__:*'";

/// The name shown as the device of a reading entered by hand.
inline constexpr std::string_view kManualSourceName = "Entered by hand";

enum class DeviceRelease { archived, deleted };

/// Frees a `devices` row's identifier: archives it when it has readings (keeping its trimmed
/// name, or `fallback_name` when that is blank), otherwise deletes it and its sync history.
/// Not a transaction of its own: callers that need all-or-nothing hold one.
std::expected<DeviceRelease, std::string> release_device(Connection& connection, std::int64_t device_id,
                                                         std::string_view fallback_name);

/// The id of the person's row for readings entered by hand, created on first use. Not a
/// transaction of its own: callers that need all-or-nothing hold one.
std::expected<std::int64_t, std::string> manual_source_id(Connection& connection, std::int64_t person_id);

}  // namespace db
