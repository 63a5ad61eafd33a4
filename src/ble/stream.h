#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <utility>

namespace ble {

using Clock = std::chrono::steady_clock;

/// Why `Stream::next_until` returned without a value.
enum class WaitEnd { timed_out, closed };

/// The most values a stream holds for its reader. A reader this far behind has lost the
/// thread anyway, so the oldest value makes room: a peer that floods costs bounded memory
/// and the reader still sees the newest values.
inline constexpr std::size_t kStreamCapacity = 1024;

/// The producer side of a stream: a thread-safe queue that a backend pushes into.
/// A backend keeps only a weak reference, so a stream its reader dropped costs nothing.
template <class T>
class Channel {
public:
    void push(T value) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return;
            if (queue_.size() == kStreamCapacity) queue_.pop_front();
            queue_.push_back(std::move(value));
        }
        ready_.notify_one();
    }

    /// Values waiting for the reader.
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }

    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

    /// A value already waiting is handed out even past the deadline, so `Clock::now()` drains.
    std::expected<T, WaitEnd> next_until(Clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_until(lock, deadline, [this] { return !queue_.empty() || closed_; }))
            return std::unexpected(WaitEnd::timed_out);
        if (queue_.empty()) return std::unexpected(WaitEnd::closed);
        T value = std::move(queue_.front());
        queue_.pop_front();
        return value;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> queue_;
    bool closed_ = false;
};

/// The reader side: delivers only what was pushed after the stream was obtained,
/// in order, and tells a value, a time-out and the end of the stream apart.
template <class T>
class Stream {
public:
    explicit Stream(std::shared_ptr<Channel<T>> channel) : channel_(std::move(channel)) {}

    std::expected<T, WaitEnd> next_until(Clock::time_point deadline) { return channel_->next_until(deadline); }

private:
    std::shared_ptr<Channel<T>> channel_;
};

}  // namespace ble
