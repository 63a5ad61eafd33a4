#include "omron/diagnostics/error_codes.h"

#include <string>

namespace omron::diagnostics {
namespace {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::string_view classify_ble_error(std::string_view error) {
    // Plain substring tests in this order: "offline" counts as "off", and a text that
    // starts with CONNECT_TIMEOUT holds both "connect" and "timeout".
    const std::string text = ascii_lower(error);
    const auto has = [&text](std::string_view word) { return text.find(word) != std::string::npos; };
    if (has("bluetooth") && (has("off") || has("disabled") || has("powered"))) return code::ble_powered_off;
    if (has("not found") || has("in range")) return code::device_not_found;
    if (has("connect") && has("timeout")) return code::connect_timeout;
    if (has("timeout")) return code::read_timeout;
    return code::unknown_error;
}

}  // namespace omron::diagnostics
