#pragma once

// Setting a paired monitor's clock to the computer's local time, by the protocol it speaks.

#include <expected>
#include <string>
#include <string_view>

namespace monitor_link {
class Link;
}  // namespace monitor_link

namespace monitors {

/// The answer is the user's success message; the monitor need not be bound to a person.
std::expected<std::string, std::string> sync_device_time(monitor_link::Link& link, std::string_view ble_id);

}  // namespace monitors
