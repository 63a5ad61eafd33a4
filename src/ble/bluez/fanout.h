#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "ble/stream.h"

namespace ble::bluez {

/// The streams one source feeds: each reader gets its own channel, held here only weakly.
template <class T>
class Fanout {
public:
    Stream<T> open() {
        auto channel = std::make_shared<Channel<T>>();
        std::lock_guard lock(mutex_);
        if (finished_)
            channel->close();
        else
            channels_.push_back(channel);
        return Stream<T>(channel);
    }

    void push(const T& value) {
        std::lock_guard lock(mutex_);
        std::erase_if(channels_, [&](const std::weak_ptr<Channel<T>>& weak) {
            auto channel = weak.lock();
            if (channel) channel->push(value);
            return !channel;
        });
    }

    /// Ends the streams open now; streams opened later work.
    void close_open() {
        std::lock_guard lock(mutex_);
        close_locked();
    }

    /// Ends every stream, including those opened later: the source is gone for good.
    void finish() {
        std::lock_guard lock(mutex_);
        finished_ = true;
        close_locked();
    }

private:
    void close_locked() {
        for (auto& weak : channels_)
            if (auto channel = weak.lock()) channel->close();
        channels_.clear();
    }

    std::mutex mutex_;
    std::vector<std::weak_ptr<Channel<T>>> channels_;
    bool finished_ = false;
};

}  // namespace ble::bluez
