// Feeds arbitrary text to the parser of the page's bridge messages and sends what it accepts
// through it again.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/bridge_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto call = shell::parse_bridge_message(text);
    if (!call) return 0;
    // The dispatcher is always handed an object, and the call, written out, reads back the same.
    if (!call->args.is_object()) __builtin_trap();
    const nlohmann::json message = {{"cmd", call->command}, {"args", call->args}};
    const auto again = shell::parse_bridge_message(message.dump());
    if (!again || again->command != call->command || again->args != call->args) __builtin_trap();
    return 0;
}
