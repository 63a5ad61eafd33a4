#pragma once

// The Bluetooth SIG's assigned services and characteristics that the links and the virtual
// monitors name, in their full 128-bit form (16-bit value on the Bluetooth base UUID).

#include <string_view>

namespace ble::assigned {

inline constexpr std::string_view generic_access_service = "00001800-0000-1000-8000-00805f9b34fb";
inline constexpr std::string_view device_name = "00002a00-0000-1000-8000-00805f9b34fb";

inline constexpr std::string_view device_information_service = "0000180a-0000-1000-8000-00805f9b34fb";
inline constexpr std::string_view model_number = "00002a24-0000-1000-8000-00805f9b34fb";
inline constexpr std::string_view manufacturer_name = "00002a29-0000-1000-8000-00805f9b34fb";

inline constexpr std::string_view blood_pressure_service = "00001810-0000-1000-8000-00805f9b34fb";
inline constexpr std::string_view blood_pressure_measurement = "00002a35-0000-1000-8000-00805f9b34fb";
inline constexpr std::string_view blood_pressure_feature = "00002a49-0000-1000-8000-00805f9b34fb";

inline constexpr std::string_view current_time_service = "00001805-0000-1000-8000-00805f9b34fb";
inline constexpr std::string_view current_time = "00002a2b-0000-1000-8000-00805f9b34fb";

}  // namespace ble::assigned
