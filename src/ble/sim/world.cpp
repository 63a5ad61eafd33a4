/*
 * Holds the virtual monitors and weak references to the adapters handed out, and passes link
 * changes from the one to the other. One mutex guards both lists and the count of adapters still
 * to be born dead. Calls that end a monitor or notify adapters work on pointers taken under the
 * lock and run after it is released. Replacing and renaming a monitor are both built from removing
 * and adding.
 */
#include "ble/sim/world.h"

#include <algorithm>

#include "ble/sim/sim_adapter.h"
#include "ble/stack_report.h"

namespace ble::sim {

World::World(std::vector<MonitorConfig> monitors, WorldTimings timings) : timings_(timings) {
    for (auto& config : monitors) monitors_.push_back(std::make_shared<Monitor>(std::move(config)));
}

// The constructor is private, so make_shared cannot reach it. The world must be owned by a
// shared_ptr, because adapters() calls shared_from_this().
std::shared_ptr<World> World::create(std::vector<MonitorConfig> monitors, WorldTimings timings) {
    return std::shared_ptr<World>(new World(std::move(monitors), timings));
}

// Each call makes a new adapter and uses up one pending dead one: after a count of 2, the first
// two calls return dead adapters and the third a live one. Expired references are dropped here, so
// the list does not grow with every call.
Result<std::vector<std::shared_ptr<Adapter>>> World::adapters() {
    std::lock_guard lock(mutex_);
    const bool dead = dead_adapters_ > 0;
    if (dead) --dead_adapters_;
    auto adapter = std::make_shared<SimAdapter>(shared_from_this(), dead);
    std::erase_if(adapters_, [](const auto& weak) { return weak.expired(); });
    adapters_.push_back(adapter);
    return std::vector<std::shared_ptr<Adapter>>{adapter};
}

StackReport World::stack_report() {
    return {.backend = "sim", .unavailable_reason = "virtual monitors: no Bluetooth stack is used"};
}

std::shared_ptr<Monitor> World::add(MonitorConfig config) {
    auto monitor = std::make_shared<Monitor>(std::move(config));
    // Runs before the lock is taken, because remove() locks the same non-recursive mutex.
    remove(monitor->id());
    std::lock_guard lock(mutex_);
    monitors_.push_back(monitor);
    return monitor;
}

std::shared_ptr<Monitor> World::monitor(std::string_view ble_id) const {
    std::lock_guard lock(mutex_);
    const auto it = std::ranges::find_if(monitors_, [&](const auto& m) { return m->id() == ble_id; });
    return it == monitors_.end() ? nullptr : *it;
}

std::vector<std::shared_ptr<Monitor>> World::monitors() const {
    std::lock_guard lock(mutex_);
    return monitors_;
}

std::shared_ptr<Monitor> World::reappear_as(std::string_view old_id, std::string new_id) {
    const auto old = monitor(old_id);
    if (!old) return nullptr;
    // The state is copied before the old monitor is removed. An unknown old id returned null
    // above, with nothing changed.
    MonitorConfig config = old->state();
    config.ble_id = std::move(new_id);
    remove(old_id);
    return add(std::move(config));
}

void World::remove(std::string_view ble_id) {
    std::shared_ptr<Monitor> gone;
    {
        std::lock_guard lock(mutex_);
        const auto it = std::ranges::find_if(monitors_, [&](const auto& m) { return m->id() == ble_id; });
        if (it == monitors_.end()) return;
        // Keeps the monitor alive once it has left the list, so it can be used after the lock is
        // released.
        gone = *it;
        monitors_.erase(it);
    }
    // Read before vanish(), so that it describes the link as it was. Only a monitor that was
    // connected causes a disconnected event.
    const bool was_connected = gone->connected();
    gone->vanish();
    if (was_connected) broadcast(AdapterEventKind::disconnected, std::string(ble_id));
}

void World::kill_adapters() {
    std::vector<std::weak_ptr<SimAdapter>> adapters;
    {
        std::lock_guard lock(mutex_);
        adapters = adapters_;
    }
    for (const auto& weak : adapters) {
        if (auto adapter = weak.lock()) adapter->kill();
    }
}

// Sets the count rather than adding to it, so 0 cancels any that are still pending.
void World::make_dead_adapters(std::size_t count) {
    std::lock_guard lock(mutex_);
    dead_adapters_ = count;
}

void World::broadcast(AdapterEventKind kind, const std::string& peripheral_id) {
    std::vector<std::weak_ptr<SimAdapter>> adapters;
    {
        std::lock_guard lock(mutex_);
        adapters = adapters_;
    }
    // The lock is free by now, so an adapter may call back into the world. Adapters that no longer
    // exist are skipped.
    for (const auto& weak : adapters) {
        if (auto adapter = weak.lock()) adapter->publish({kind, peripheral_id});
    }
}

}  // namespace ble::sim
