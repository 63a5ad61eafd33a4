#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "ble/central.h"

namespace monitor_link {

class Link;

using AdapterPtr = std::shared_ptr<ble::Adapter>;
using PeripheralPtr = std::shared_ptr<ble::Peripheral>;

/// The first Bluetooth adapter, obtained afresh on every call.
std::expected<AdapterPtr, std::string> get_adapter(Link& link);

/// Raises ADAPTER_GEN and empties the handle cache; returns the new generation.
std::uint64_t increment_adapter_gen(Link& link, std::string_view cause);

}  // namespace monitor_link
