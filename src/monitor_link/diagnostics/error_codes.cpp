#include "monitor_link/diagnostics/error_codes.h"

#include <string>

#include "util/text.h"

namespace monitor_link::diagnostics {
std::string_view classify_ble_error(std::string_view error) {
    // Plain substring tests in this order: "offline" counts as "off", and a text that
    // starts with CONNECT_TIMEOUT holds both "connect" and "timeout".
    const std::string text = util::ascii_lower(error);
    const auto has = [&text](std::string_view word) { return text.find(word) != std::string::npos; };
    if (has("insufficient authentication") || has("insufficient encryption")) return code::bond_forgotten;
    if (has("bluetooth") && (has("off") || has("disabled") || has("powered"))) return code::ble_powered_off;
    if (has("not found") || has("in range")) return code::device_not_found;
    if (has("connect") && has("timeout")) return code::connect_timeout;
    if (has("timeout")) return code::read_timeout;
    return code::unknown_error;
}

}  // namespace monitor_link::diagnostics
