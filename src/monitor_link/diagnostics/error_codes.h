#pragma once

#include <string_view>

namespace monitor_link::diagnostics {

/// Upper-case codes that error texts carry and the page turns into advice.
namespace code {
inline constexpr std::string_view ble_powered_off = "BLE_POWERED_OFF";
inline constexpr std::string_view device_not_found = "DEVICE_NOT_FOUND";
inline constexpr std::string_view connect_timeout = "CONNECT_TIMEOUT";
inline constexpr std::string_view read_timeout = "READ_TIMEOUT";
/// The monitor refuses the link for want of a bond it has dropped (paired with a phone since).
inline constexpr std::string_view bond_forgotten = "BOND_FORGOTTEN";
inline constexpr std::string_view db_write_error = "DB_WRITE_ERROR";
inline constexpr std::string_view db_not_found = "DB_NOT_FOUND";
inline constexpr std::string_view unknown_error = "UNKNOWN_ERROR";
}  // namespace code

/// The code for a monitor-link failure text; never fails (UNKNOWN_ERROR when nothing matches).
std::string_view classify_ble_error(std::string_view error);

}  // namespace monitor_link::diagnostics
