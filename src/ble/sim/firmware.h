#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ble/central.h"
#include "ble/sim/monitor_config.h"

namespace ble::sim {

/// The monitor's protocol logic, free of threads and radio: it takes what a central
/// writes to a characteristic and answers with the notifications the monitor sends,
/// already split into packets. Not thread-safe; `Monitor` serialises it.
class Firmware {
public:
    explicit Firmware(MonitorConfig config);

    /// Replaces the configuration; the clock and record areas go into memory.
    void load(MonitorConfig config);
    /// The configuration as it stands now, with the memory's clock and record areas.
    MonitorConfig state() const;
    const MonitorConfig& config() const { return config_; }

    /// Answers one write; empty when the monitor stays silent.
    std::vector<Notification> on_write(std::string_view characteristic, const Bytes& value);
    /// A dropped link forgets authentication and any open transmission.
    void on_disconnect();
    /// The packet a flooding monitor repeats without pause; none while it behaves.
    std::optional<Notification> flood() const;

    bool authenticated() const { return authenticated_; }

private:
    std::vector<Notification> on_unlock(std::string_view characteristic, const Bytes& value);
    Bytes on_command(const Bytes& frame);
    std::vector<Notification> command_packets(Bytes frame) const;
    Bytes read_response(std::uint16_t address, std::uint8_t length);
    Bytes write_response(std::uint16_t address, const Bytes& data);

    MonitorConfig config_;
    std::vector<std::uint8_t> memory_;
    bool authenticated_ = false;
    bool transmitting_ = false;
    bool flooding_ = false;
};

}  // namespace ble::sim
