#pragma once

// The GATT face of a virtual monitor of the standard Blood Pressure Profile.

#include <optional>
#include <string_view>
#include <vector>

#include "ble/central.h"
#include "ble/sim/monitor_config.h"

namespace ble::sim {

inline constexpr std::uint8_t kMeasurementProperties = property::indicate;
inline constexpr std::uint8_t kCurrentTimeProperties = property::read | property::write | property::notify;

/// Its services, in ascending UUID order.
std::vector<Service> standard_services(const StandardProfile& profile);

/// Its characteristics, in ascending UUID order.
std::vector<Characteristic> standard_characteristics(const StandardProfile& profile);

/// What a read of one of its own characteristics answers; none for a characteristic it does not
/// read out (the measurement is only indicated).
std::optional<Bytes> standard_read(const StandardProfile& profile, std::string_view uuid);

/// The indications a subscription to the measurements sets off: every stored one, in order.
std::vector<Notification> measurement_indications(const StandardProfile& profile);

}  // namespace ble::sim
