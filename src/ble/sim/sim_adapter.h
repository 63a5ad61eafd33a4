#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ble/central.h"

namespace ble::sim {

class World;

/// The virtual adapter. While it scans, a thread of its own hears every advertising
/// monitor each interval: "discovered" the first time, "updated" afterwards.
class SimAdapter final : public Adapter {
public:
    SimAdapter(std::shared_ptr<World> world, bool dead);
    ~SimAdapter() override;

    Result<Stream<AdapterEvent>> events() override;
    Result<void> start_scan(const ScanFilter& filter) override;
    Result<void> stop_scan() override;
    Result<std::vector<std::shared_ptr<Peripheral>>> peripherals() override;

    /// Ends every event stream, now and later.
    void kill();
    void publish(const AdapterEvent& event);

private:
    void scan_loop();
    void hear_advertisers();
    void publish_locked(const AdapterEvent& event);

    std::shared_ptr<World> world_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool dead_;
    bool scanning_ = false;
    ScanFilter filter_;
    std::set<std::string> heard_;
    std::vector<std::weak_ptr<Channel<AdapterEvent>>> streams_;
    std::thread scanner_;
};

}  // namespace ble::sim
