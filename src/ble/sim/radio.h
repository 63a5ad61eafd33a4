#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "ble/central.h"

namespace ble::sim {

/// Sends a monitor's notification packets in order from its own thread, each one
/// `latency` after the previous, so a slow radio delays answers without blocking writers.
/// A flood fills every moment in which no packet is queued.
class Radio {
public:
    using Deliver = std::function<void(const Notification&, std::uint64_t link)>;

    explicit Radio(Deliver deliver);
    ~Radio();
    Radio(const Radio&) = delete;
    Radio& operator=(const Radio&) = delete;

    /// The first packet leaves `delay` plus `latency` from now (or after the last one queued).
    void send(std::vector<Notification> packets, std::chrono::milliseconds delay, std::chrono::milliseconds latency,
              std::uint64_t link);
    /// Repeats `packet`, `pause` apart (none: without pause), until `stop_flood`.
    void flood(Notification packet, std::uint64_t link, std::chrono::milliseconds pause = {});
    void stop_flood();

private:
    struct Packet {
        Clock::time_point due;
        Notification notification;
        std::uint64_t link;
    };
    void run();

    Deliver deliver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Packet> queue_;
    std::optional<Packet> flood_;
    std::chrono::milliseconds flood_pause_{};
    Clock::time_point last_due_{};
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace ble::sim
