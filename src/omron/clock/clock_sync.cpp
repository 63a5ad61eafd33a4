/*
 * Sets a monitor's clock over an unlocked connection. sync_device_time parses the stored key and
 * captures the local time, opens a session, has write_clock do the exchanges, and finally stamps
 * the monitor as seen. write_clock must open the transmission window first and then read the clock
 * block, since the block it writes back is built from the one just read. The first failing step
 * ends the sequence and its text goes to the caller.
 */
#include "omron/clock/clock_sync.h"

#include <fmt/format.h>

#include "db/local_time.h"
#include "monitor_link/connection.h"
#include "monitor_link/link.h"
#include "monitor_store/pairing_store.h"
#include "omron/protocol/frames.h"
#include "omron/protocol/pairing_key.h"
#include "omron/transport/session.h"
#include "omron/transport/transport.h"
#include "util/hex.h"

namespace omron {

using monitor_link::Link;
namespace {

// The clock block sits at offset 20 of the settings area, which is written at 0x0286.
constexpr std::uint16_t kClockWriteAddress = 0x0286 + 20;

/// Checks the acknowledgement of the clock-block write, in order: code, then address.
std::expected<void, std::string> check_write_ack(const ble::Bytes& ack) {
    // The code is tested first so that a refusal is reported with the raw response instead of as
    // an address mismatch.
    if (!protocol::has_response_code(ack, protocol::kWriteAcknowledged))
        return std::unexpected(fmt::format("Time write rejected: {}", util::bytes_to_list(ack)));
    // Bytes 3 and 4 must echo the address, high byte first: 0x0286 + 20 is 0x029a, so 0x02 and
    // then 0x9a. The size test comes first because it keeps both indexes in range.
    if (ack.size() < 5 || ack[3] != (kClockWriteAddress >> 8) || ack[4] != (kClockWriteAddress & 0xFF))
        return std::unexpected(fmt::format("Time write ack address mismatch (expected 0x{:04x}, resp={})",
                                           kClockWriteAddress, util::bytes_to_list(ack)));
    return {};
}

/// The exchanges of one clock setting inside an open transmission window.
std::expected<void, std::string> write_clock(Link& link, ble::Peripheral& peripheral,
                                             const protocol::ClockFields& time) {
    const auto wait = link.timings().command_wait;
    auto started = send_command_and_receive(link, peripheral, protocol::kStartTransmission, wait);
    if (!started) return std::unexpected(started.error());
    if (!protocol::has_response_code(*started, protocol::kStartAccepted))
        return std::unexpected(fmt::format("Start transmission rejected: {}", util::bytes_to_list(*started)));

    auto read = send_command_and_receive(link, peripheral, protocol::kReadClockBlock, wait);
    if (!read) return std::unexpected(read.error());
    auto current = protocol::extract_payload(*read);
    if (!current) return std::unexpected(current.error());
    auto block = protocol::build_time_sync_payload(*current, time);
    if (!block) return std::unexpected(block.error());
    auto frame = protocol::build_write_cmd(kClockWriteAddress, *block);
    if (!frame) return std::unexpected(frame.error());
    auto ack = send_command_and_receive(link, peripheral, *frame, wait);
    if (!ack) return std::unexpected(ack.error());
    return check_write_ack(*ack);
}

}  // namespace

std::expected<protocol::ClockFields, std::string> local_time_components() {
    auto now = db::local_time_now();
    if (!now) return std::unexpected(now.error());
    // Rejecting years before 2000 keeps the offset below from going negative; 2025 becomes 25.
    if (now->year < 2000) return std::unexpected(fmt::format("Unexpected year from local clock: {}", now->year));
    const auto byte = [](int value) { return static_cast<std::uint8_t>(value); };
    return protocol::ClockFields{byte(now->month),  byte((now->year - 2000) & 0xFF),
                                 byte(now->hour),   byte(now->day),
                                 byte(now->second), byte(now->minute)};
}

std::expected<void, std::string> sync_device_time(Link& link, const monitor_store::PairedDeviceRecord& record) {
    // A key that does not parse fails here, before any connection is attempted.
    auto key = protocol::parse_hex_key(record.pairing_key);
    if (!key) return std::unexpected(key.error());
    // Captured once, before connecting: the connection time is not added.
    auto time = local_time_components();
    if (!time) return std::unexpected(time.error());

    {
        // The session ends before the store is touched.
        auto session = connect_and_unlock(link, record.ble_id, *key);
        if (!session) return std::unexpected(session.error());
        if (auto written = write_clock(link, session->peripheral(), *time); !written)
            return std::unexpected(written.error());
    }

    // Reached only after an acknowledged write; if the stamp fails, its error is returned although
    // the monitor's clock is already set.
    return monitor_store::update_last_seen(record.ble_id);
}

}  // namespace omron
