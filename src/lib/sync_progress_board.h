#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "monitor_store/sync_progress.h"

namespace lib {

/// The latest progress of every synchronisation run in flight, so that the page can ask for it
/// while its sync call is pending. Runs write from worker threads; the page reads from its own.
class SyncProgressBoard {
public:
    /// One run's line on the board, from `open` until it goes out of scope.
    class Entry {
    public:
        Entry(SyncProgressBoard& board, std::uint64_t ticket) : board_(&board), ticket_(ticket) {}
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        /// The line moves with the entry, so that a run of several monitors can hold one per turn.
        Entry(Entry&& other) noexcept : board_(std::exchange(other.board_, nullptr)), ticket_(other.ticket_) {}
        Entry& operator=(Entry&&) = delete;

        /// Feeds the run's reports to the board; valid while the entry lives.
        monitor_store::SyncProgressSink sink();

    private:
        SyncProgressBoard* board_;
        std::uint64_t ticket_;
    };

    /// A run of monitor `ble_id`, started for `person_id` when a person's sync started it. A
    /// non-empty `monitor` ("'BP7150' (1 of 2)") leads its text, for a run of several monitors.
    [[nodiscard]] Entry open(std::string ble_id, std::optional<std::int64_t> person_id, std::string monitor = {});

    /// Every run in flight, oldest first: `ble_id`, `person_id`, `stage`, `done`, `total`, `text`.
    nlohmann::ordered_json snapshot() const;

private:
    struct Line {
        std::string ble_id;
        std::optional<std::int64_t> person_id;
        std::string monitor;
        monitor_store::SyncProgress progress;
    };

    void update(std::uint64_t ticket, const monitor_store::SyncProgress& progress);
    void close(std::uint64_t ticket);

    mutable std::mutex mutex_;
    std::uint64_t next_ticket_ = 0;
    // Keyed by ticket, not by monitor: two runs of one monitor must not end each other's line.
    std::map<std::uint64_t, Line> lines_;
};

}  // namespace lib
