#pragma once

#include <thread>
#include <utility>

#include "ble/central.h"

namespace ble {

/// Scanning on an adapter for as long as the session lives: every way out stops it.
class ScanSession {
public:
    static Result<ScanSession> start(Adapter& adapter, const ScanFilter& filter = {}) {
        if (auto started = adapter.start_scan(filter); !started) return std::unexpected(started.error());
        return ScanSession(adapter);
    }
    ScanSession(ScanSession&& other) noexcept : adapter_(std::exchange(other.adapter_, nullptr)) {}
    ScanSession& operator=(ScanSession&&) = delete;
    ScanSession(const ScanSession&) = delete;
    ScanSession& operator=(const ScanSession&) = delete;
    // A failed stop leaves nothing the caller could do better.
    ~ScanSession() {
        if (adapter_ != nullptr) (void)adapter_->stop_scan();
    }

private:
    explicit ScanSession(Adapter& adapter) : adapter_(&adapter) {}

    Adapter* adapter_;  // null once moved from
};

/// Scans for `duration` so that the adapter learns who advertises nearby, then stops.
inline Result<void> scan_pulse(Adapter& adapter, Clock::duration duration) {
    auto scan = ScanSession::start(adapter);
    if (!scan) return std::unexpected(scan.error());
    std::this_thread::sleep_for(duration);
    return {};
}

}  // namespace ble
