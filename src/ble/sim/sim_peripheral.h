#pragma once

#include <memory>
#include <string>

#include "ble/central.h"
#include "ble/sim/monitor.h"

namespace ble::sim {

class World;

/// A central's handle on a virtual monitor. Handles are cheap; the link state lives in
/// the monitor, so every handle of one monitor sees the same connection.
class SimPeripheral final : public Peripheral {
public:
    SimPeripheral(std::shared_ptr<Monitor> monitor, std::weak_ptr<World> world);

    std::string id() const override { return id_; }
    Result<std::optional<PeripheralProperties>> properties() override;

    Result<void> connect(Clock::time_point deadline) override;
    Result<void> disconnect(Clock::time_point deadline) override;
    Result<bool> is_connected(Clock::time_point deadline) override;

    Result<void> discover_services() override;
    std::vector<Service> services() override;
    std::vector<Characteristic> characteristics() override;

    Result<void> subscribe(const Characteristic& characteristic) override;
    Result<Stream<Notification>> notifications() override;
    Result<void> write(const Characteristic& characteristic, const Bytes& value, WriteType type) override;
    Result<Bytes> read(const Characteristic& characteristic) override;
    /// The virtual link carries no encryption; a standard monitor only notes the bond.
    Result<void> bond(Clock::time_point) override { return monitor_->bond(); }

private:
    void announce(AdapterEventKind kind) const;

    std::shared_ptr<Monitor> monitor_;
    std::weak_ptr<World> world_;
    std::string id_;
};

}  // namespace ble::sim
