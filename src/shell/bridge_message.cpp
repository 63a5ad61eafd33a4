/*
 * Parses the page's JSON within set limits and accepts it only in the shape of a command call.
 */
#include "shell/bridge_message.h"

#include <fmt/format.h>

#include "lib/command_message.h"

namespace shell {

std::expected<BridgeCall, std::string> parse_bridge_message(std::string_view message_json) {
    const auto parsed = util::parse_bounded_json(message_json, lib::kCommandMessageLimits);
    if (!parsed) return std::unexpected(fmt::format("Malformed bridge message: {}", parsed.error()));
    const nlohmann::json& message = *parsed;
    // The order matters: operator[] on a const object must not be given a missing key, so each
    // contains() comes before it.
    const bool well_formed = message.is_object() && message.contains("cmd") && message["cmd"].is_string() &&
                             (!message.contains("args") || message["args"].is_object() || message["args"].is_null());
    if (!well_formed) return std::unexpected(R"(Malformed bridge message: expected {"cmd": text, "args": object})");
    BridgeCall call{.command = message["cmd"].get<std::string>()};
    // Absent or null args leave the default in place, so {"cmd": "x"} gives an empty object.
    if (message.contains("args") && message["args"].is_object()) call.args = message["args"];
    return call;
}

}  // namespace shell
