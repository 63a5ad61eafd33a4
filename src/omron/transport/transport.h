#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "ble/central.h"

namespace monitor_link {
class Link;
}  // namespace monitor_link

namespace omron {

/// Subscribes the RX channels and the unlock characteristic where they notify.
std::expected<void, std::string> subscribe_notifications(monitor_link::Link& link, ble::Peripheral& peripheral);

/// Writes with a diagnostic line; a message carrying the pairing key shows only its opcode.
std::expected<void, std::string> write_with_log(monitor_link::Link& link, ble::Peripheral& peripheral,
                                                const ble::Characteristic& characteristic,
                                                std::span<const std::uint8_t> bytes, ble::WriteType type,
                                                std::string_view label);

/// Writes an unlock message and returns the first answer on the unlock characteristic
/// at least as long as `expected_prefix`, matching or not; the caller judges it.
std::expected<ble::Bytes, std::string> unlock_write_and_wait(monitor_link::Link& link, ble::Peripheral& peripheral,
                                                             const ble::Characteristic& unlock,
                                                             std::span<const std::uint8_t> message,
                                                             std::string_view label,
                                                             std::span<const std::uint8_t> expected_prefix,
                                                             std::chrono::milliseconds timeout, ble::WriteType type);

/// Writes one command frame and returns the reassembled, checksum-verified response frame.
std::expected<ble::Bytes, std::string> send_command_and_receive(monitor_link::Link& link, ble::Peripheral& peripheral,
                                                                std::span<const std::uint8_t> frame,
                                                                std::chrono::milliseconds timeout);

}  // namespace omron
