/*
 * Fetches BlueZ's object tree in one D-Bus call and turns the adapters in it into a report with
 * JSON properties and a version. report_stack hands the properties to json_of, which picks a
 * conversion by D-Bus type, and tries each adapter's Modalias until one yields a version. A D-Bus
 * error from the call becomes the report's reason instead of an exception.
 */
#include "ble/bluez/bluez_stack_report.h"

#include <charconv>
#include <cstdint>

#include <fmt/format.h>

#include "ble/bluez/bluez_bus.h"
#include "util/text.h"

namespace ble::bluez {
namespace {

template <class T>
nlohmann::ordered_json value_of(const sdbus::Variant& variant) {
    return variant.get<T>();
}

// A variant has to be read as the type it holds, so its D-Bus signature is checked first: an "n"
// holding -60 is read as int16 and becomes the JSON number -60.
nlohmann::ordered_json json_of(const sdbus::Variant& variant) {
    const std::string type = variant.peekValueType();
    if (type == "b") return value_of<bool>(variant);
    if (type == "s") return value_of<std::string>(variant);
    if (type == "o") return std::string(variant.get<sdbus::ObjectPath>());
    if (type == "y") return value_of<std::uint8_t>(variant);
    if (type == "n") return value_of<std::int16_t>(variant);
    if (type == "q") return value_of<std::uint16_t>(variant);
    if (type == "i") return value_of<std::int32_t>(variant);
    if (type == "u") return value_of<std::uint32_t>(variant);
    if (type == "x") return value_of<std::int64_t>(variant);
    if (type == "t") return value_of<std::uint64_t>(variant);
    if (type == "d") return value_of<double>(variant);
    if (type == "as") return value_of<std::vector<std::string>>(variant);
    // No adapter property of today's BlueZ has another type; a newer one is named, not decoded.
    return fmt::format("<D-Bus type {}>", type);
}

}  // namespace

std::optional<std::string> bluez_version_from_modalias(std::string_view modalias) {
    // BlueZ's own device id: the Linux Foundation's vendor 1d6b, product 0246, then the
    // version as major and minor bytes.
    const std::string lower = util::ascii_lower(modalias);
    constexpr std::string_view prefix = "usb:v1d6bp0246d";
    // Lower-casing lets 1D6B match the prefix. Exactly four characters must follow its 15, so
    // usb:v1D6Bp0246d0542 passes with 19.
    if (!lower.starts_with(prefix) || lower.size() != prefix.size() + 4) return std::nullopt;
    unsigned version = 0;
    const char* digits = lower.data() + prefix.size();
    // from_chars stops at the first character that is not a hex digit, so a version field like
    // 05g2 ends early and gives none.
    if (std::from_chars(digits, digits + 4, version, 16).ptr != digits + 4) return std::nullopt;
    // For 0542 the high byte 0x05 is 5 and the low byte 0x42 is 66, giving "5.66".
    return fmt::format("{}.{}", version >> 8, version & 0xFF);
}

StackReport report_stack(std::chrono::milliseconds timeout) {
    StackReport report{.backend = "bluez"};
    ManagedObjects objects;
    try {
        auto connection = sdbus::createSystemBusConnection();
        sdbus::createProxy(*connection, kService, "/")
            ->callMethod("GetManagedObjects")
            .onInterface("org.freedesktop.DBus.ObjectManager")
            .withTimeout(timeout)
            .storeResultsTo(objects);
    } catch (const sdbus::Error& error) {
        report.unavailable_reason =
            fmt::format("BlueZ could not be asked: {} ({})", error.getMessage(), error.getName());
        return report;
    }
    // From here on an empty list means that BlueZ answered but has no adapter, unlike the unset
    // list returned on an error.
    report.adapters.emplace();
    for (const auto& [path, interfaces] : objects) {
        auto adapter = interfaces.find(kAdapterInterface);
        if (adapter == interfaces.end()) continue;
        AdapterReport described{.path = path, .properties = nlohmann::ordered_json::object()};
        for (const auto& [name, value] : adapter->second) described.properties[name] = json_of(value);
        if (!report.version)
            if (auto modalias = property<std::string>(adapter->second, "Modalias"))
                report.version = bluez_version_from_modalias(*modalias);
        report.adapters->push_back(std::move(described));
    }
    return report;
}

}  // namespace ble::bluez
