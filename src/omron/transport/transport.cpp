/*
 * Carries messages to the monitor and turns its notifications back into answers. Subscriptions
 * come first; after that, unlock messages and command frames follow the same pattern: open the
 * notification stream, write, then read against one fixed deadline. An unlock answer is a single
 * notification on the unlock characteristic, while a command's response arrives as packets on the
 * RX channels and is reassembled before its checksum is tested. Both exchanges write through
 * write_with_log, and neither retries.
 */
#include "omron/transport/transport.h"

#include <fmt/format.h>

#include "monitor_link/characteristics.h"
#include "monitor_link/connection.h"
#include "monitor_link/diagnostics/property_names.h"
#include "monitor_link/link.h"
#include "omron/protocol/frames.h"
#include "omron/protocol/pairing_key.h"
#include "omron/protocol/record_memory.h"
#include "omron/protocol/response_assembly.h"
#include "omron/protocol/unlock_messages.h"
#include "omron/transport/omron_service.h"
#include "util/hex.h"

namespace omron {

using monitor_link::is_notifiable;
using monitor_link::Link;
using monitor_link::link_debug;
using monitor_link::seconds_text;
using monitor_link::write_type_name;
namespace {

using monitor_link::diagnostics::props_text;
using util::bytes_to_hex;

// The index in uuid::rx is the channel number, so the order of that array matters: its second uuid
// gives 1. A uuid outside it, such as the unlock characteristic's, gives nothing. The comparison
// is exact, so letter case counts.
std::optional<std::size_t> rx_channel(std::string_view char_uuid) {
    for (std::size_t i = 0; i < uuid::rx.size(); ++i)
        if (uuid::rx[i] == char_uuid) return i;
    return std::nullopt;
}

// Whole milliseconds, cut rather than rounded: 1.9 ms shows as 1.
std::int64_t elapsed_ms(ble::Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(ble::Clock::now() - since).count();
}

/// The next notification before `deadline`. Checked first, because a monitor that keeps
/// notifying always has one waiting and would otherwise hold the wait open for ever.
std::expected<ble::Notification, ble::WaitEnd> next_before(ble::Stream<ble::Notification>& stream,
                                                           ble::Clock::time_point deadline) {
    if (ble::Clock::now() >= deadline) return std::unexpected(ble::WaitEnd::timed_out);
    return stream.next_until(deadline);
}

/// A frame as a diagnostic line may show it: never the pairing key.
std::string loggable_hex(std::span<const std::uint8_t> bytes) {
    if (protocol::carries_key(bytes)) return bytes_to_hex(bytes.first(1));
    return bytes_to_hex(bytes);
}

/// An answer as a diagnostic line may show it: a record block's bytes are someone's readings,
/// and the diagnostics log is kept always, so only their count is shown.
std::string loggable_answer(std::span<const std::uint8_t> bytes, bool holds_readings) {
    if (holds_readings) return fmt::format("<{} bytes of readings withheld>", bytes.size());
    return bytes_to_hex(bytes);
}

}  // namespace

// Goes through the RX channels one by one, then the unlock characteristic. One that is not found
// or cannot notify is passed over, but a subscription that fails stops the rest and fails the
// call; those already made are not undone here.
std::expected<void, std::string> subscribe_notifications(Link& link, ble::Peripheral& peripheral) {
    for (std::string_view rx : uuid::rx) {
        auto found = find_char(link, peripheral, rx);
        if (!found) continue;
        const std::string props = props_text(found->properties);
        if (!is_notifiable(found->properties)) {
            link_debug(link, fmt::format("skip subscribe rx uuid={} (not notifiable, props={})", rx, props));
            continue;
        }
        link_debug(link, fmt::format("subscribe rx uuid={} props={}", rx, props));
        if (auto done = peripheral.subscribe(*found); !done)
            return std::unexpected(fmt::format("Failed to subscribe to RX channel {}: {}", rx, done.error().message));
    }
    auto unlock = find_unlock_control_char(link, peripheral);
    // Not a failure at this point: open_unlock_channel looks the characteristic up again
    // afterwards and reports the error.
    if (!unlock) return {};
    const std::string props = props_text(unlock->properties);
    if (!is_notifiable(unlock->properties)) {
        link_debug(link, fmt::format("skip subscribe unlock uuid={} (not notifiable, props={})", unlock->uuid, props));
        return {};
    }
    link_debug(link, fmt::format("subscribe unlock uuid={} props={}", unlock->uuid, props));
    if (auto done = peripheral.subscribe(*unlock); !done)
        return std::unexpected(
            fmt::format("Failed to subscribe to unlock char {}: {}", unlock->uuid, done.error().message));
    return {};
}

std::expected<void, std::string> write_with_log(Link& link, ble::Peripheral& peripheral,
                                                const ble::Characteristic& characteristic,
                                                std::span<const std::uint8_t> bytes, ble::WriteType type,
                                                std::string_view label) {
    link_debug(link, fmt::format("{} write uuid={} props={} type={} payload={}", label, characteristic.uuid,
                                 props_text(characteristic.properties), write_type_name(type), loggable_hex(bytes)));
    if (auto done = peripheral.write(characteristic, ble::Bytes(bytes.begin(), bytes.end()), type); !done)
        return std::unexpected(fmt::format("Failed to write {} packet: {}", label, done.error().message));
    return {};
}

std::expected<ble::Bytes, std::string> unlock_write_and_wait(Link& link, ble::Peripheral& peripheral,
                                                             const ble::Characteristic& unlock,
                                                             std::span<const std::uint8_t> message,
                                                             std::string_view label,
                                                             std::span<const std::uint8_t> expected_prefix,
                                                             std::chrono::milliseconds timeout, ble::WriteType type) {
    // Taken before the write, so the logged times include it, unlike the deadline below.
    const auto started = ble::Clock::now();
    // Opened before the write, so that an answer arriving right after it is not missed.
    auto stream = peripheral.notifications();
    if (!stream)
        return std::unexpected(fmt::format("Failed to subscribe to notifications: {}", stream.error().message));
    link_debug(link, fmt::format("{} wait_start uuid={} expected_prefix={} timeout={}s type={}", label, unlock.uuid,
                                 bytes_to_hex(expected_prefix), seconds_text(timeout), write_type_name(type)));
    if (auto written = write_with_log(link, peripheral, unlock, message, type, label); !written)
        return std::unexpected(written.error());

    // Set once, after the write, and not extended by traffic: with a timeout of 5 s, a
    // notification skipped at 4 s leaves 1 s for the answer.
    const auto deadline = ble::Clock::now() + timeout;
    while (true) {
        auto next = next_before(*stream, deadline);
        if (!next) {
            // A closed stream is told apart from a timeout, because waiting longer could not bring
            // an answer.
            if (next.error() == ble::WaitEnd::closed)
                return std::unexpected(std::string("Notification stream ended without unlock response"));
            return std::unexpected(fmt::format("Timeout waiting for unlock response ({}s, type={})",
                                               seconds_text(timeout), write_type_name(type)));
        }
        link_debug(link, fmt::format("{} notify t={}ms uuid={} payload={}", label, elapsed_ms(started), next->uuid,
                                     bytes_to_hex(next->value)));
        // Passes over notifications from other characteristics and unlock answers too short to
        // compare. With a three-byte prefix, an answer of two bytes is skipped and one of three or
        // more ends the wait, whatever it holds.
        if (next->uuid != unlock.uuid || next->value.size() < expected_prefix.size()) continue;
        link_debug(link, fmt::format("{} response t={}ms expected_match={} expected={} actual={}", label,
                                     elapsed_ms(started), protocol::starts_with(next->value, expected_prefix),
                                     bytes_to_hex(expected_prefix), bytes_to_hex(next->value)));
        return std::move(next->value);
    }
}

std::expected<ble::Bytes, std::string> send_command_and_receive(Link& link, ble::Peripheral& peripheral,
                                                                std::span<const std::uint8_t> frame,
                                                                std::chrono::milliseconds timeout) {
    // Looked up for each command, so a characteristic that cannot be found fails the call before
    // anything is written.
    auto tx = find_tx_command_char(link, peripheral);
    if (!tx) return std::unexpected(tx.error());
    // Each command reads from a stream of its own, opened ahead of the write so that the first
    // packet cannot slip past.
    auto stream = peripheral.notifications();
    if (!stream) return std::unexpected(fmt::format("Failed to get notification stream: {}", stream.error().message));
    if (auto written = write_with_log(link, peripheral, *tx, frame, ble::WriteType::with_response, "command"); !written)
        return std::unexpected(written.error());

    // Decided once from the frame being sent, then applied to each notification as well as to the
    // assembled response, so that readings show up in neither log line.
    const bool holds_readings = protocol::reads_record_memory(frame);
    // One deadline covers the whole response, not each packet. With a timeout of 5 s, packets
    // arriving at 2, 4 and 6 s are too slow if the third is needed, although no gap is longer than
    // 2 s.
    const auto deadline = ble::Clock::now() + timeout;
    protocol::ResponseAssembly assembly;
    while (true) {
        auto next = next_before(*stream, deadline);
        if (!next) {
            // A timeout discards the packets gathered so far, while a closed stream leaves them to
            // the checksum test below.
            if (next.error() == ble::WaitEnd::timed_out)
                return std::unexpected(fmt::format("Timeout waiting for device data ({}s)", seconds_text(timeout)));
            break;  // the stream ended: judge what arrived
        }
        link_debug(link,
                   fmt::format("notify uuid={} payload={}", next->uuid, loggable_answer(next->value, holds_readings)));
        const auto channel = rx_channel(next->uuid);
        // The stream also brings notifications from outside the RX channels, such as the unlock
        // characteristic's, and these are no part of a response.
        if (!channel) continue;
        // The channel number goes along with the bytes because it marks the packet's place in the
        // response, with channel 0 carrying the first. A true result ends the wait.
        if (assembly.add(*channel, next->value)) break;
    }
    ble::Bytes response = assembly.frame();
    // The checksum byte is part of the frame and brings the XOR of all its bytes to zero: for data
    // 0x05 and 0x12 it is 0x17, and 0x17 ^ 0x17 = 0. A single flipped bit leaves a non-zero sum,
    // which the error shows.
    if (const std::uint8_t sum = protocol::xor_checksum(response); sum != 0)
        return std::unexpected(fmt::format("Packet CRC error (XOR=0x{:02x})", sum));
    link_debug(link, fmt::format("command response payload={}", loggable_answer(response, holds_readings)));
    return response;
}

}  // namespace omron
