#pragma once

#include <string>
#include <string_view>

namespace util {

/// Unicode white space (the White_Space property) removed at both ends. Bytes that are not
/// UTF-8 stop the trim there, so a character is never cut.
std::string_view trim(std::string_view text);

/// Lower-cased by Unicode rules; text that is not valid UTF-8 comes back unchanged.
std::string utf8_lower(std::string_view text);

/// Whether the bytes are valid UTF-8 (an embedded NUL is not), so the text can cross the bridge.
bool is_utf8(std::string_view text);

/// Only 'A'..'Z' lower-cased: for protocol words and names compared without locale.
std::string ascii_lower(std::string_view text);
bool ascii_iequal(std::string_view a, std::string_view b);

}  // namespace util
