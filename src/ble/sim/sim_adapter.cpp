/*
 * Plays a Bluetooth adapter over the monitors of a shared world. Scanning runs on its own thread,
 * which polls the monitors and pushes events into the subscribers' channels; publish feeds events
 * from outside into the same channels. One mutex guards the flags, the filter, the set of heard
 * ids and the stream list, and it is released while the monitors are queried.
 */
#include "ble/sim/sim_adapter.h"

#include "ble/sim/sim_peripheral.h"
#include "ble/sim/world.h"

namespace ble::sim {

SimAdapter::SimAdapter(std::shared_ptr<World> world, bool dead) : world_(std::move(world)), dead_(dead) {}

// The scan thread works on this object, so it has to be joined before the members go away.
SimAdapter::~SimAdapter() { (void)stop_scan(); }

Result<Stream<AdapterEvent>> SimAdapter::events() {
    auto channel = std::make_shared<Channel<AdapterEvent>>();
    std::lock_guard lock(mutex_);
    if (dead_) {
        channel->close();
    } else {
        // Channels are held weakly, so abandoned ones are cleared out whenever a new subscriber
        // arrives; publishing merely skips them.
        std::erase_if(streams_, [](const auto& weak) { return weak.expired(); });
        streams_.push_back(channel);
    }
    return Stream<AdapterEvent>(channel);
}

Result<void> SimAdapter::start_scan(const ScanFilter& filter) {
    std::lock_guard lock(mutex_);
    // During a running scan only the filter changes; the thread copies it at the start of its next
    // round.
    filter_ = filter;
    if (!scanning_) {
        scanning_ = true;
        scanner_ = std::thread([this] { scan_loop(); });
    }
    return {};
}

Result<void> SimAdapter::stop_scan() {
    std::thread scanner;
    {
        std::lock_guard lock(mutex_);
        scanning_ = false;
        // The thread is moved out under the lock but joined after its release, because the scan
        // loop needs the same mutex to finish.
        scanner = std::move(scanner_);
    }
    wake_.notify_all();
    if (scanner.joinable()) scanner.join();
    return {};
}

Result<std::vector<std::shared_ptr<Peripheral>>> SimAdapter::peripherals() {
    std::vector<std::shared_ptr<Peripheral>> list;
    for (auto& monitor : world_->monitors()) {
        if (monitor->listed()) list.push_back(std::make_shared<SimPeripheral>(monitor, world_));
    }
    return list;
}

void SimAdapter::kill() {
    std::lock_guard lock(mutex_);
    dead_ = true;
    for (const auto& weak : streams_) {
        if (auto stream = weak.lock()) stream->close();
    }
    streams_.clear();
}

void SimAdapter::publish(const AdapterEvent& event) {
    std::lock_guard lock(mutex_);
    publish_locked(event);
}

void SimAdapter::publish_locked(const AdapterEvent& event) {
    for (const auto& weak : streams_) {
        if (auto stream = weak.lock()) stream->push(event);
    }
}

void SimAdapter::scan_loop() {
    std::unique_lock lock(mutex_);
    while (scanning_) {
        lock.unlock();
        hear_advertisers();
        lock.lock();
        // The predicate lets stop_scan end the wait at once instead of after a full interval.
        wake_.wait_for(lock, world_->timings().advertise_interval, [this] { return !scanning_; });
    }
}

void SimAdapter::hear_advertisers() {
    ScanFilter filter;
    {
        std::lock_guard lock(mutex_);
        filter = filter_;
    }
    for (auto& monitor : world_->monitors()) {
        if (!monitor->advertisement() || !monitor->matches(filter)) continue;
        const std::string id = monitor->id();
        std::lock_guard lock(mutex_);
        // Ids stay in the set when a scan stops, so a monitor heard in an earlier scan is reported
        // as updated.
        const bool first = heard_.insert(id).second;
        publish_locked({first ? AdapterEventKind::discovered : AdapterEventKind::updated, id});
    }
}

}  // namespace ble::sim
