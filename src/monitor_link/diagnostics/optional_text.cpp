/*
 * Renders optional values as None or Some(...) for log lines, passing strings through a quoting
 * helper first so that a line break inside a name cannot split the line.
 */
#include "monitor_link/diagnostics/optional_text.h"

#include <fmt/format.h>

namespace monitor_link::diagnostics {
namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
                else
                    out += c;
        }
    }
    return out + "\"";
}

}  // namespace

std::string optional_text(std::optional<std::int64_t> value) {
    return value ? fmt::format("Some({})", *value) : std::string("None");
}

std::string optional_text(std::optional<std::uint64_t> value) {
    return value ? fmt::format("Some({})", *value) : std::string("None");
}

std::string optional_text(const std::optional<std::string>& value) {
    return value ? fmt::format("Some({})", quoted(*value)) : std::string("None");
}

}  // namespace monitor_link::diagnostics
