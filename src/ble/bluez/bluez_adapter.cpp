#include "ble/bluez/bluez_adapter.h"

#include <algorithm>

#include "ble/bluez/bluez_peripheral.h"
#include "ble/bluez/bluez_power.h"

namespace ble::bluez {
namespace {

// BlueZ names a device object after its address ("dev_AA_BB_CC_DD_EE_FF"), which lets a
// signal carrying only the changed properties be mapped to a peripheral id without a call.
std::string address_of(const std::string& device_path) {
    auto name = device_path.substr(device_path.rfind('/') + 1);
    if (name.starts_with("dev_")) name.erase(0, 4);
    std::ranges::replace(name, '_', ':');
    return name;
}

}  // namespace

BluezAdapter::BluezAdapter(std::shared_ptr<Bus> bus, std::string path, Timings timings)
    : bus_(std::move(bus)), path_(std::move(path)), timings_(timings) {
    listener_.emplace(bus_->listen([this](const ObjectSignal& signal) { on_signal(signal); }));
}

BluezAdapter::~BluezAdapter() {
    listener_.reset();
    events_.finish();
}

Result<Stream<AdapterEvent>> BluezAdapter::events() { return events_.open(); }

Result<void> BluezAdapter::start_scan(const ScanFilter& filter) {
    // BlueZ's own answer for an adapter that is off, "Resource Not Ready", does not say so.
    if (auto powered = require_powered(*bus_, path_); !powered) return powered;
    return guarded([&] {
        auto adapter = bus_->proxy(path_);
        Properties discovery_filter{{"Transport", sdbus::Variant(std::string("le"))},
                                    {"UUIDs", sdbus::Variant(filter.services)}};
        adapter->callMethod("SetDiscoveryFilter").onInterface(kAdapterInterface).withArguments(discovery_filter);
        adapter->callMethod("StartDiscovery").onInterface(kAdapterInterface);
    });
}

Result<void> BluezAdapter::stop_scan() {
    return guarded([&] { bus_->proxy(path_)->callMethod("StopDiscovery").onInterface(kAdapterInterface); });
}

Result<std::vector<std::shared_ptr<Peripheral>>> BluezAdapter::peripherals() {
    auto objects = guarded([&] { return bus_->managed_objects(); });
    if (!objects) return std::unexpected(objects.error());
    std::vector<std::shared_ptr<Peripheral>> found;
    for (const auto& [path, interfaces] : *objects) {
        auto device = interfaces.find(kDeviceInterface);
        if (device == interfaces.end()) continue;
        if (property<sdbus::ObjectPath>(device->second, "Adapter") != path_) continue;
        auto address = property<std::string>(device->second, "Address");
        if (!address) continue;
        found.push_back(std::make_shared<BluezPeripheral>(bus_, path, *address, timings_));
    }
    return found;
}

void BluezAdapter::on_signal(const ObjectSignal& signal) {
    using Kind = ObjectSignal::Kind;
    switch (signal.kind) {
        case Kind::gone:
            events_.finish();
            return;
        case Kind::removed:
            if (signal.path == path_ && signal.interfaces.contains(kAdapterInterface)) events_.finish();
            return;
        case Kind::added:
            if (is_under(signal.path, path_) && signal.interfaces.contains(kDeviceInterface))
                events_.push({AdapterEventKind::discovered, address_of(signal.path)});
            return;
        case Kind::changed:
            for (const auto& [interface, changed] : signal.interfaces) {
                if (interface == kDeviceInterface && is_under(signal.path, path_))
                    on_device_changed(signal.path, changed);
                else if (interface == kAdapterInterface && signal.path == path_ && changed.contains("Powered"))
                    events_.push({AdapterEventKind::state_changed, {}});
            }
            return;
    }
}

void BluezAdapter::on_device_changed(const std::string& device_path, const Properties& changed) {
    const auto id = address_of(device_path);
    auto any_of = [&](std::initializer_list<const char*> names) {
        return std::ranges::any_of(names, [&](const char* name) { return changed.contains(name); });
    };
    if (any_of({"RSSI", "Name", "Alias"})) events_.push({AdapterEventKind::updated, id});
    if (auto connected = property<bool>(changed, "Connected"))
        events_.push({*connected ? AdapterEventKind::connected : AdapterEventKind::disconnected, id});
    if (any_of({"ManufacturerData"})) events_.push({AdapterEventKind::manufacturer_data, id});
    if (any_of({"ServiceData"})) events_.push({AdapterEventKind::service_data, id});
    if (any_of({"UUIDs", "ServicesResolved"})) events_.push({AdapterEventKind::services, id});
}

}  // namespace ble::bluez
