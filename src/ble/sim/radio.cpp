/*
 * One thread takes packets from a queue that callers fill and hands them to a callback at their
 * due times. The mutex guards queue, flood and stop flag, and the condition variable wakes the
 * thread when one changes. Destruction discards queued packets but waits for a running callback.
 */
#include "ble/sim/radio.h"

#include <algorithm>

namespace ble::sim {

Radio::Radio(Deliver deliver) : deliver_(std::move(deliver)), thread_([this] { run(); }) {}

Radio::~Radio() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Radio::send(std::vector<Notification> packets, std::chrono::milliseconds delay, std::chrono::milliseconds latency,
                 std::uint64_t link) {
    if (packets.empty()) return;
    {
        std::lock_guard lock(mutex_);
        // Starting from the last due time keeps batches in order: with 20 ms latency, two packets
        // sent at 100 leave at 120 and 140, and one sent at 110 leaves at 160.
        Clock::time_point due = std::max(Clock::now() + delay, last_due_);
        for (auto& packet : packets) {
            due += latency;
            queue_.push_back({due, std::move(packet), link});
        }
        last_due_ = due;
    }
    wake_.notify_all();
}

void Radio::flood(Notification packet, std::uint64_t link, std::chrono::milliseconds pause) {
    {
        std::lock_guard lock(mutex_);
        flood_ = Packet{Clock::now(), std::move(packet), link};
        flood_pause_ = pause;
    }
    wake_.notify_all();
}

void Radio::stop_flood() {
    std::lock_guard lock(mutex_);
    flood_.reset();
}

void Radio::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty() || flood_; });
        if (stopping_) return;
        if (queue_.empty()) {
            const Packet packet = *flood_;
            // The callback runs unlocked, so it may itself call send or stop_flood without
            // deadlock.
            lock.unlock();
            deliver_(packet.notification, packet.link);
            lock.lock();
            if (flood_pause_ > std::chrono::milliseconds::zero() &&
                wake_.wait_for(lock, flood_pause_, [this] { return stopping_; }))
                return;
            continue;
        }
        const Clock::time_point due = queue_.front().due;
        if (wake_.wait_until(lock, due, [this] { return stopping_; })) return;
        Packet packet = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        deliver_(packet.notification, packet.link);
        lock.lock();
    }
}

}  // namespace ble::sim
