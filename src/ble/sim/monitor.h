#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ble/central.h"
#include "ble/sim/firmware.h"
#include "ble/sim/monitor_config.h"
#include "ble/sim/radio.h"

namespace ble::sim {

/// One write a central made, as the monitor received it.
struct ReceivedWrite {
    std::string characteristic;
    Bytes value;
    WriteType type;
};

/// A virtual monitor: its firmware, its one link to a central and the radio that
/// delivers its notifications. Thread-safe; tests use it to steer and inspect.
class Monitor {
public:
    explicit Monitor(MonitorConfig config);
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    std::string id() const;

    /// Current state: key held, clock block, record areas, fault counters left.
    MonitorConfig state() const;
    /// Changes the state in one step (advertising, pairing mode, faults, quirks, ...).
    void update(const std::function<void(MonitorConfig&)>& change);
    /// Replaces the whole state, keeping the link.
    void load(MonitorConfig config);
    void set_advertising(bool advertising);

    bool connected() const;
    bool authenticated() const;
    /// Every write received, oldest first.
    std::vector<ReceivedWrite> writes() const;
    /// The most notifications that ever waited in one of its streams for the reader.
    std::size_t peak_queued() const;

    /// Gone from the air for good (replaced under a new id or removed).
    void vanish();
    bool present() const;

    // The link side, used by the sim peripheral.
    Result<void> connect(Clock::time_point deadline);
    void disconnect();
    Result<void> discover_services();
    /// What the last discovery on this link found; empty before it.
    std::vector<Service> services() const;
    std::vector<Characteristic> characteristics() const;
    Result<void> subscribe(const std::string& characteristic);
    Result<Stream<Notification>> notifications();
    Result<void> write(const std::string& characteristic, const Bytes& value, WriteType type);
    Result<Bytes> read(const std::string& characteristic);
    /// A standard monitor keeps the bond; the maker's protocol has no use for one.
    Result<void> bond();
    /// Name, signal strength and services while it advertises.
    std::optional<PeripheralProperties> advertisement() const;
    /// What a central remembers of it: its last advertisement, unless it vanished.
    std::optional<PeripheralProperties> properties() const;
    /// Whether an adapter's peripheral list names it now.
    bool listed() const;
    /// Whether a scan with `filter` reports it.
    bool matches(const ScanFilter& filter) const;

private:
    void deliver(const Notification& packet, std::uint64_t link);
    void drop_link();
    void change(const std::function<void(MonitorConfig&)>& change);
    std::vector<std::string> advertised_services() const;
    Result<void> write_standard(const Characteristic& characteristic, const Bytes& value);
    std::vector<Characteristic> layout() const;
    std::chrono::milliseconds latency() const;
    Result<Characteristic> find(const std::string& uuid) const;

    mutable std::mutex mutex_;
    Firmware firmware_;
    bool present_ = true;
    bool connected_ = false;
    bool discovered_ = false;
    std::uint64_t link_ = 0;  // counts connections, so a late packet skips the next link
    std::set<std::string> subscribed_;
    std::vector<std::weak_ptr<Channel<Notification>>> streams_;
    std::vector<ReceivedWrite> writes_;
    std::size_t peak_queued_ = 0;
    Radio radio_;  // last: its thread stops before the rest goes
};

}  // namespace ble::sim
