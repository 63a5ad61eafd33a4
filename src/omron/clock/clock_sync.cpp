#include "omron/clock/clock_sync.h"

#include <sqlite3.h>

#include <memory>

#include <fmt/format.h>

#include "omron/link/connection.h"
#include "omron/link/link.h"
#include "omron/link/scan.h"
#include "omron/link/transport.h"
#include "omron/pairing/paired_registry.h"
#include "omron/protocol/frames.h"
#include "omron/protocol/hex.h"

namespace omron {
namespace {

// The clock block sits at offset 20 of the settings area, which is written at 0x0286.
constexpr std::uint16_t kClockWriteAddress = 0x0286 + 20;

struct SqliteCloser {
    void operator()(sqlite3* handle) const noexcept { sqlite3_close(handle); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};

/// Checks the acknowledgement of the clock-block write, in order: code, then address.
std::expected<void, std::string> check_write_ack(const ble::Bytes& ack) {
    if (!protocol::has_response_code(ack, protocol::kWriteAcknowledged))
        return std::unexpected(fmt::format("Time write rejected: {}", protocol::bytes_to_list(ack)));
    if (ack.size() < 5 || ack[3] != (kClockWriteAddress >> 8) || ack[4] != (kClockWriteAddress & 0xFF))
        return std::unexpected(fmt::format("Time write ack address mismatch (expected 0x{:04x}, resp={})",
                                           kClockWriteAddress, protocol::bytes_to_list(ack)));
    return {};
}

/// The exchanges of one clock setting inside an open transmission window.
std::expected<void, std::string> write_clock(Link& link, ble::Peripheral& peripheral,
                                             const protocol::ClockFields& time) {
    const auto wait = link.timings().command_wait;
    auto started = send_command_and_receive(link, peripheral, protocol::kStartTransmission, wait);
    if (!started) return std::unexpected(started.error());
    if (!protocol::has_response_code(*started, protocol::kStartAccepted))
        return std::unexpected(fmt::format("Start transmission rejected: {}", protocol::bytes_to_list(*started)));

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
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::unique_ptr<sqlite3, SqliteCloser> connection(raw);
    if (opened != SQLITE_OK)
        return std::unexpected(
            fmt::format("Failed to open temp DB: {}", raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(opened)));

    const auto query_failed = [&] {
        return std::unexpected(fmt::format("Failed to compute local time fields: {}", sqlite3_errmsg(raw)));
    };
    sqlite3_stmt* raw_statement = nullptr;
    if (sqlite3_prepare_v2(raw,
                           "SELECT CAST(strftime('%m', 'now', 'localtime') AS INTEGER), "
                           "CAST(strftime('%Y', 'now', 'localtime') AS INTEGER), "
                           "CAST(strftime('%H', 'now', 'localtime') AS INTEGER), "
                           "CAST(strftime('%d', 'now', 'localtime') AS INTEGER), "
                           "CAST(strftime('%S', 'now', 'localtime') AS INTEGER), "
                           "CAST(strftime('%M', 'now', 'localtime') AS INTEGER)",
                           -1, &raw_statement, nullptr) != SQLITE_OK)
        return query_failed();
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(raw_statement);
    if (sqlite3_step(raw_statement) != SQLITE_ROW) return query_failed();

    const auto field = [raw_statement](int column) { return sqlite3_column_int64(raw_statement, column); };
    const std::int64_t year = field(1);
    if (year < 2000) return std::unexpected(fmt::format("Unexpected year from local clock: {}", year));
    return protocol::ClockFields{
        static_cast<std::uint8_t>(field(0)), static_cast<std::uint8_t>((year - 2000) & 0xFF),
        static_cast<std::uint8_t>(field(2)), static_cast<std::uint8_t>(field(3)),
        static_cast<std::uint8_t>(field(4)), static_cast<std::uint8_t>(field(5)),
    };
}

std::expected<std::string, std::string> sync_device_time(Link& link, std::string_view ble_id) {
    auto record = load_paired_record_by_ble_id(ble_id);
    if (!record) return std::unexpected(record.error());
    auto key = protocol::parse_hex_key(record->pairing_key);
    if (!key) return std::unexpected(key.error());
    // Captured once, before connecting: the connection time is not added.
    auto time = local_time_components();
    if (!time) return std::unexpected(time.error());

    {
        // The session ends before the store is touched.
        auto session = connect_and_unlock(link, ble_id, *key);
        if (!session) return std::unexpected(session.error());
        if (auto written = write_clock(link, session->peripheral(), *time); !written)
            return std::unexpected(written.error());
    }

    if (auto seen = update_last_seen(ble_id); !seen) return std::unexpected(seen.error());
    return "Device clock synced with current system time.";
}

}  // namespace omron
