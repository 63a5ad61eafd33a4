#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace shell {

/// One call from the page: the command's name and its arguments, always an object.
struct BridgeCall {
    std::string command = {};
    nlohmann::json args = nlohmann::json::object();
};

/// Reads a `{"cmd": text, "args": object or null}` message within the command message bounds;
/// the error is the call's answer.
std::expected<BridgeCall, std::string> parse_bridge_message(std::string_view message_json);

}  // namespace shell
