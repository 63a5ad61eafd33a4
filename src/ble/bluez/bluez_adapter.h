#pragma once

#include <memory>
#include <string>

#include "ble/bluez/bluez_bus.h"
#include "ble/bluez/bluez_central.h"
#include "ble/bluez/fanout.h"
#include "ble/central.h"

namespace ble::bluez {

/// One org.bluez.Adapter1 object.
class BluezAdapter final : public Adapter {
public:
    BluezAdapter(std::shared_ptr<Bus> bus, std::string path, Timings timings);
    ~BluezAdapter() override;

    Result<Stream<AdapterEvent>> events() override;
    Result<void> start_scan(const ScanFilter& filter) override;
    Result<void> stop_scan() override;
    Result<std::vector<std::shared_ptr<Peripheral>>> peripherals() override;

private:
    void on_signal(const ObjectSignal& signal);
    void on_device_changed(const std::string& device_path, const Properties& changed);

    std::shared_ptr<Bus> bus_;
    std::string path_;
    Timings timings_;
    Fanout<AdapterEvent> events_;
    std::optional<Bus::Listener> listener_;
};

}  // namespace ble::bluez
