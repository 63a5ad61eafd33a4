/*
 * Reads both users' record areas from a connected monitor and decodes them into readings.
 * fetch_records connects and unlocks, then hands the session's peripheral to read_monitor_records,
 * which opens the transmission, reads the settings block and walks the areas block by block.
 * Settings and block reads go through send_command_with_retry, and an error left after its retries
 * ends the run without partial records. Progress is reported along the way if the caller gave a
 * sink.
 */
#include "omron/sync/sync_run_transfer.h"

#include <algorithm>
#include <array>
#include <thread>

#include <fmt/format.h>

#include "monitor_link/connection.h"
#include "monitor_link/link.h"
#include "omron/protocol/frames.h"
#include "omron/protocol/pairing_key.h"
#include "omron/protocol/record.h"
#include "omron/protocol/record_memory.h"
#include "omron/transport/session.h"
#include "omron/transport/transport.h"
#include "util/hex.h"

namespace omron {

using monitor_link::Link;
using monitor_link::link_debug;
using monitor_link::Timings;
namespace {

using protocol::kRecordAreas;
constexpr std::size_t kAreaSize = protocol::kRecordAreaSize;
constexpr std::size_t kBlockSize = 0x38;
// 1400 / 56 is exactly 25 blocks, and 56 bytes are four 14-byte slots; the rounding up matters
// once the sizes stop dividing evenly.
constexpr unsigned kBlocksPerArea = (kAreaSize + kBlockSize - 1) / kBlockSize;
// Counts the retries after the first attempt, so a command gets up to three exchanges.
constexpr std::uint8_t kRetries = 2;

std::expected<void, std::string> begin_transmission(Link& link, ble::Peripheral& peripheral) {
    const Timings& timings = link.timings();
    // Zero retries, because a refusal is met by the reset below and not by repeating the same
    // start.
    auto first = send_command_with_retry(link, peripheral, "start_tx first_attempt", protocol::kStartTransmission,
                                         timings.command_wait, 0);
    // An answer with another code is handled like a missing answer: both go on to the reset.
    if (first && protocol::has_response_code(*first, protocol::kStartAccepted)) return {};
    link_debug(link, first ? fmt::format("start_tx first_attempt unexpected response={}", util::bytes_to_hex(*first))
                           : fmt::format("start_tx first_attempt error={}", first.error()));
    link_debug(link, "start_tx recovery: send end_tx and retry");

    // A monitor left mid-transmission by an earlier session refuses a new start until it is ended.
    (void)send_command_and_receive(link, peripheral, protocol::kEndTransmission, timings.end_transmission_wait);
    std::this_thread::sleep_for(timings.start_recovery_pause);
    auto second = send_command_and_receive(link, peripheral, protocol::kStartTransmission, timings.command_wait);
    if (!second) return std::unexpected(fmt::format("Start transmission failed after reset retry: {}", second.error()));
    if (!protocol::has_response_code(*second, protocol::kStartAccepted))
        return std::unexpected(
            fmt::format("Start transmission rejected after reset retry: {}", util::bytes_to_hex(*second)));
    return {};
}

/// A block answer of another length would shift every later slot, so it counts as a failed attempt.
ResponseCheck expect_data_length(std::size_t size) {
    // The size is captured by value because the returned check outlives this call.
    return [size](const ble::Bytes& frame) -> std::expected<void, std::string> {
        auto data = protocol::extract_payload(frame);
        // A malformed frame is not retried: extract_payload's own error ends the run afterwards.
        if (data && data->size() != size)
            return std::unexpected(fmt::format("Unexpected data length: expected {}, got {}", size, data->size()));
        return {};
    };
}

}  // namespace

std::expected<ble::Bytes, std::string> send_command_with_retry(Link& link, ble::Peripheral& peripheral,
                                                               std::string_view label,
                                                               std::span<const std::uint8_t> frame,
                                                               std::chrono::milliseconds timeout, std::uint8_t retries,
                                                               const ResponseCheck& check) {
    // The loop has no condition of its own and ends through a return. With retries = 2, attempts 0
    // and 1 log and pause on failure, and attempt 2 returns the labelled error.
    for (unsigned attempt = 0;; ++attempt) {
        auto response = send_command_and_receive(link, peripheral, frame, timeout);
        if (response && check) {
            // A rejected answer is turned into an error here, so it takes the same retry path as a
            // failed exchange.
            if (auto judged = check(*response); !judged) response = std::unexpected(judged.error());
        }
        if (response) return response;
        if (attempt >= retries) return std::unexpected(fmt::format("{}: {}", label, response.error()));
        link_debug(link, fmt::format("{}: attempt {} failed: {}. Retrying...", label, attempt + 1, response.error()));
        std::this_thread::sleep_for(link.timings().retry_pause);
    }
}

std::expected<monitor_store::MonitorRecords, std::string> read_monitor_records(
    Link& link, ble::Peripheral& peripheral, const monitor_store::SyncProgressSink& progress) {
    const Timings& timings = link.timings();
    // The sink is optional, so it is tested once here and the calls below can report
    // unconditionally.
    const auto report = [&progress](monitor_store::SyncProgress::Stage stage, unsigned done = 0, unsigned total = 0) {
        if (progress) progress({.stage = stage, .done = done, .total = total});
    };
    if (auto started = begin_transmission(link, peripheral); !started) return std::unexpected(started.error());

    report(monitor_store::SyncProgress::Stage::reading_settings);

    auto settings_frame = send_command_with_retry(link, peripheral, "read settings", protocol::kReadSettingsBlock,
                                                  timings.command_wait, kRetries);
    if (!settings_frame) return std::unexpected(settings_frame.error());
    auto settings = protocol::extract_payload(*settings_frame);
    if (!settings) return std::unexpected(settings.error());
    // Bytes 4 and 6 of the settings are logged as the unread counts, and a block shorter than 8
    // bytes leaves them at 0. The loop below reads both areas in full whatever they say.
    std::array<unsigned, 2> unread{0, 0};
    if (settings->size() >= 8) unread = {(*settings)[4], (*settings)[6]};
    link_debug(link,
               fmt::format("sync unread_counts u1={} u2={} settings_hex={}", unread[0], unread[1],
                           util::bytes_to_hex(std::span(*settings).first(std::min<std::size_t>(settings->size(), 8)))));

    // 25 blocks for each of two areas make 50; the count runs on across both users, so progress
    // does not restart at the second.
    constexpr unsigned total_blocks = kBlocksPerArea * kRecordAreas.size();
    unsigned blocks_read = 0;
    report(monitor_store::SyncProgress::Stage::reading_records, blocks_read, total_blocks);
    monitor_store::MonitorRecords records;
    for (const protocol::RecordArea& area : kRecordAreas) {
        link_debug(link, fmt::format("sync user={} unread={} base_addr=0x{:04x} reading_all", area.user,
                                     unread[static_cast<std::size_t>(area.user - 1)], area.base));
        std::vector<std::uint8_t> buffer;
        buffer.reserve(kAreaSize);
        // The offset advances by the size asked for, which expect_data_length has matched to the
        // data received. Positions in the buffer therefore equal positions in the area, and the
        // slots stay aligned.
        for (std::size_t offset = 0; offset < kAreaSize;) {
            const std::size_t size = std::min(kBlockSize, kAreaSize - offset);
            // The last block starts at 0x0824 + 1344 = 0x0D64, so the sum fits 16 bits.
            const auto address = static_cast<std::uint16_t>(area.base + offset);
            auto response = send_command_with_retry(link, peripheral,
                                                    fmt::format("read block addr=0x{:04x} size={}", address, size),
                                                    protocol::build_read_cmd(address, static_cast<std::uint8_t>(size)),
                                                    timings.command_wait, kRetries, expect_data_length(size));
            // A failed block gives up everything gathered so far, user 1's readings included.
            if (!response) return std::unexpected(response.error());
            auto data = protocol::extract_payload(*response);
            if (!data) return std::unexpected(data.error());
            buffer.insert(buffer.end(), data->begin(), data->end());
            offset += size;
            report(monitor_store::SyncProgress::Stage::reading_records, ++blocks_read, total_blocks);
        }
        // A full area yields 100 slots; the bound keeps each subspan inside the buffer.
        for (std::size_t at = 0; at + protocol::kRecordSlotSize <= buffer.size(); at += protocol::kRecordSlotSize) {
            auto record = protocol::parse_record(std::span(buffer).subspan(at, protocol::kRecordSlotSize));
            // Unusable slots are skipped without a count, since an empty slot is one of them;
            // impossible dates are counted for the caller.
            if (record)
                records.readings.push_back(std::move(*record));
            else if (record.error() == monitor_store::NoReading::impossible_date)
                ++records.impossible_dates;
        }
    }
    return records;
}

std::expected<monitor_store::MonitorRecords, std::string> fetch_records(
    Link& link, std::string_view ble_id, const protocol::PairingKey& key,
    const monitor_store::SyncProgressSink& progress) {
    if (progress) progress({.stage = monitor_store::SyncProgress::Stage::connecting});
    // The session has to stay alive while its peripheral is in use, so the read completes before
    // it goes out of scope.
    auto session = connect_and_unlock(link, ble_id, key, [&progress] {
        if (progress) progress({.stage = monitor_store::SyncProgress::Stage::unlocking});
    });
    if (!session) return std::unexpected(session.error());
    return read_monitor_records(link, session->peripheral(), progress);
}

}  // namespace omron
