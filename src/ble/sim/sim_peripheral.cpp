/*
 * Forwards a central's calls to the shared monitor and tells the world when a call changes the
 * connection. Characteristics are passed on by UUID alone. Connect and disconnect look at the link
 * state first, so that repeated calls do not broadcast repeated events.
 */
#include "ble/sim/sim_peripheral.h"

#include "ble/sim/world.h"

namespace ble::sim {

// The id is read from the member monitor_, since the parameter has been moved from by then; this
// relies on monitor_ being declared before id_.
SimPeripheral::SimPeripheral(std::shared_ptr<Monitor> monitor, std::weak_ptr<World> world)
    : monitor_(std::move(monitor)), world_(std::move(world)), id_(monitor_->id()) {}

Result<std::optional<PeripheralProperties>> SimPeripheral::properties() { return monitor_->properties(); }

Result<void> SimPeripheral::connect(Clock::time_point deadline) {
    const bool was_connected = monitor_->connected();
    auto result = monitor_->connect(deadline);
    if (result && !was_connected) announce(AdapterEventKind::connected);
    return result;
}

Result<void> SimPeripheral::disconnect(Clock::time_point) {
    // Disconnecting an idle link succeeds without an event.
    if (!monitor_->connected()) return {};
    monitor_->disconnect();
    announce(AdapterEventKind::disconnected);
    return {};
}

Result<bool> SimPeripheral::is_connected(Clock::time_point) { return monitor_->connected(); }

Result<void> SimPeripheral::discover_services() { return monitor_->discover_services(); }

std::vector<Service> SimPeripheral::services() { return monitor_->services(); }

std::vector<Characteristic> SimPeripheral::characteristics() { return monitor_->characteristics(); }

Result<void> SimPeripheral::subscribe(const Characteristic& characteristic) {
    return monitor_->subscribe(characteristic.uuid);
}

Result<Stream<Notification>> SimPeripheral::notifications() { return monitor_->notifications(); }

Result<void> SimPeripheral::write(const Characteristic& characteristic, const Bytes& value, WriteType type) {
    return monitor_->write(characteristic.uuid, value, type);
}

Result<Bytes> SimPeripheral::read(const Characteristic& characteristic) { return monitor_->read(characteristic.uuid); }

void SimPeripheral::announce(AdapterEventKind kind) const {
    // The weak reference keeps a handle from prolonging the world's life; once the world is gone,
    // the event is dropped.
    if (auto world = world_.lock()) world->broadcast(kind, id_);
}

}  // namespace ble::sim
