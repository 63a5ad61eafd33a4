#pragma once

// Pairing: puts a monitor held in pairing mode into programming mode, programs the pairing
// key into it and records it in `omron_paired_devices`.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace omron {

class Link;

struct PairRequest {
    std::string ble_id;
    std::string device_identifier;
    std::string model;
    std::optional<std::string> key_hex;  // absent: the built-in key
};

struct PairResult {
    std::string device_identifier;
    std::string ble_id;
};

nlohmann::ordered_json to_json(const PairResult& result);

/// The built-in key comes from the application's settings (it is never a literal in code).
std::expected<PairResult, std::string> pair_device(Link& link, const PairRequest& request,
                                                   std::string_view builtin_key_hex);

/// Stores the pairing (key as lower-case hex), replacing any earlier row of the same device
/// identifier under another Bluetooth id, and re-enabling a row under the same id.
std::expected<void, std::string> upsert_paired_device(std::string_view ble_id, std::string_view device_identifier,
                                                      std::string_view model, std::string_view key_hex);

}  // namespace omron
