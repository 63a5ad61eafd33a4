#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ble/central.h"
#include "ble/sim/monitor.h"
#include "ble/sim/monitor_config.h"

namespace ble::sim {

class SimAdapter;

struct WorldTimings {
    /// How often a scanning adapter hears each advertising monitor.
    std::chrono::milliseconds advertise_interval{100};
};

/// The in-process Bluetooth world: one adapter's worth of virtual monitors behind the
/// `Central` contract. Tests and the dev server steer it through this API.
class World : public Central, public std::enable_shared_from_this<World> {
public:
    static std::shared_ptr<World> create(std::vector<MonitorConfig> monitors = {}, WorldTimings timings = {});

    Result<std::vector<std::shared_ptr<Adapter>>> adapters() override;
    StackReport stack_report() override;

    /// Adds a monitor, replacing one with the same id.
    std::shared_ptr<Monitor> add(MonitorConfig config);
    std::shared_ptr<Monitor> monitor(std::string_view ble_id) const;
    std::vector<std::shared_ptr<Monitor>> monitors() const;
    /// The monitor reappears under `new_id` with its state; the old id goes silent.
    std::shared_ptr<Monitor> reappear_as(std::string_view old_id, std::string new_id);
    void remove(std::string_view ble_id);

    /// Ends the event streams of every adapter handed out so far (the adapter "dies").
    void kill_adapters();
    /// The next `count` adapters handed out are born dead: their event streams end at once.
    void make_dead_adapters(std::size_t count);

    const WorldTimings& timings() const { return timings_; }

    /// Tells every live adapter's listeners about a link change.
    void broadcast(AdapterEventKind kind, const std::string& peripheral_id);

private:
    World(std::vector<MonitorConfig> monitors, WorldTimings timings);

    WorldTimings timings_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Monitor>> monitors_;
    std::vector<std::weak_ptr<SimAdapter>> adapters_;
    std::size_t dead_adapters_ = 0;
};

}  // namespace ble::sim
