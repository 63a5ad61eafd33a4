#include "devserver/connection_threads.h"

#include <memory>
#include <system_error>
#include <thread>

namespace devserver {

void ConnectionThreads::enqueue(std::function<void()> connection) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return running_ < max_connections_; });
    ++running_;
    lock.unlock();
    auto serve = std::make_shared<std::function<void()>>(std::move(connection));
    try {
        // Detached: `shutdown` waits for the count instead, so finished threads need no reaping.
        std::thread([this, serve] {
            (*serve)();
            const std::lock_guard done(mutex_);
            --running_;
            changed_.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: serve it here, late, rather than leave the socket open.
        lock.lock();
        --running_;
        lock.unlock();
        (*serve)();
    }
}

void ConnectionThreads::shutdown() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace devserver
