#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ble {

/// One adapter as the stack describes it, for a diagnostics report.
struct AdapterReport {
    std::string path;
    nlohmann::ordered_json properties;  // name to value, in the stack's own terms
};

/// What the stack under a central says about itself. What it cannot tell is left empty, and
/// `unavailable_reason` says why.
struct StackReport {
    std::string backend;                      // "bluez", "sim"
    std::optional<std::string> version = {};  // the stack's own release
    std::optional<std::vector<AdapterReport>> adapters = {};
    std::string unavailable_reason = {};
};

}  // namespace ble
