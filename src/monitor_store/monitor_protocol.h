#pragma once

#include <optional>
#include <string_view>

namespace monitor_store {

/// What a monitor speaks: the maker's own protocol, or the Bluetooth SIG's standard Blood
/// Pressure Profile.
enum class MonitorProtocol { omron, standard };

/// "omron" or "standard": the word stored with a paired monitor and shown to the page.
std::string_view protocol_name(MonitorProtocol protocol);

/// The protocol a stored word names; none for any other word.
std::optional<MonitorProtocol> protocol_from_name(std::string_view name);

}  // namespace monitor_store
