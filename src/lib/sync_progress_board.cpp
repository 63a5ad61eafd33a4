/*
 * Keeps one line per running synchronisation in a map and renders the map as JSON on request.
 * `open` adds a line and returns an Entry; that Entry's sink overwrites the line's progress, and
 * its destructor erases the line. One mutex guards both the map and the ticket counter, so runs
 * and the reader may sit on different threads.
 */
#include "lib/sync_progress_board.h"

namespace lib {

// A moved-from entry has a null board, so a line is closed once, by the entry that took it over.
SyncProgressBoard::Entry::~Entry() {
    if (board_ != nullptr) board_->close(ticket_);
}

monitor_store::SyncProgressSink SyncProgressBoard::Entry::sink() {
    // Board pointer and ticket are captured by value, so the callback still works after the entry
    // has moved; the board itself must outlive it.
    return [board = board_, ticket = ticket_](const monitor_store::SyncProgress& progress) {
        board->update(ticket, progress);
    };
}

SyncProgressBoard::Entry SyncProgressBoard::open(std::string ble_id, std::optional<std::int64_t> person_id,
                                                 std::string monitor) {
    std::lock_guard lock(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    lines_.emplace(ticket, Line{std::move(ble_id), person_id, std::move(monitor), {}});
    return Entry(*this, ticket);
}

void SyncProgressBoard::update(std::uint64_t ticket, const monitor_store::SyncProgress& progress) {
    std::lock_guard lock(mutex_);
    // A report that arrives after `close` finds no line and is dropped.
    if (auto line = lines_.find(ticket); line != lines_.end()) line->second.progress = progress;
}

void SyncProgressBoard::close(std::uint64_t ticket) {
    std::lock_guard lock(mutex_);
    lines_.erase(ticket);
}

nlohmann::ordered_json SyncProgressBoard::snapshot() const {
    std::lock_guard lock(mutex_);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // Tickets only rise, so walking the map in key order gives the oldest run first.
    for (const auto& [ticket, line] : lines_) {
        nlohmann::ordered_json json;
        json["ble_id"] = line.ble_id;
        json["person_id"] = line.person_id ? nlohmann::ordered_json(*line.person_id) : nullptr;
        json["stage"] = monitor_store::stage_name(line.progress.stage);
        json["done"] = line.progress.done;
        json["total"] = line.progress.total;
        const std::string text = monitor_store::progress_text(line.progress);
        json["text"] = line.monitor.empty() ? text : line.monitor + ": " + text;
        list.push_back(std::move(json));
    }
    return list;
}

}  // namespace lib
