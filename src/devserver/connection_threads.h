#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

#include <httplib.h>

namespace devserver {

/// Serves each connection on a thread of its own, up to `max_connections` at once. A fixed pool
/// lets a handful of clients that connect and then stay silent hold every worker until their
/// read time-out, so nobody else is answered; here a silent client holds only its own thread.
class ConnectionThreads : public httplib::TaskQueue {
public:
    explicit ConnectionThreads(std::size_t max_connections) : max_connections_(max_connections) {}

    /// Waits while `max_connections` are being served, then serves `connection` on a new thread.
    void enqueue(std::function<void()> connection) override;
    /// Returns once every connection has been served.
    void shutdown() override;

private:
    const std::size_t max_connections_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t running_ = 0;
};

}  // namespace devserver
