/*
 * Translates a property bit mask into names by testing its bits from the lowest up, with the
 * upper-case text built from the same list.
 */
#include "monitor_link/diagnostics/property_names.h"

#include <array>
#include <string_view>

namespace monitor_link::diagnostics {
namespace {

// A name's index is its bit number, so the order must not change: 0x12 has bits 1 and 4 set and
// gives read and notify.
constexpr std::array<std::string_view, 8> kNames{
    "broadcast", "read",     "write_without_response",      "write",
    "notify",    "indicate", "authenticated_signed_writes", "extended_properties",
};

}  // namespace

std::vector<std::string> props_to_vec(std::uint8_t properties) {
    std::vector<std::string> names;
    for (std::size_t bit = 0; bit < kNames.size(); ++bit)
        if ((properties >> bit) & 1U) names.emplace_back(kNames[bit]);
    if (names.empty()) names.emplace_back("none");
    return names;
}

std::string props_text(std::uint8_t properties) {
    std::string text;
    for (const std::string& name : props_to_vec(properties)) {
        if (!text.empty()) text += " | ";
        for (char c : name) text += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return text;
}

}  // namespace monitor_link::diagnostics
