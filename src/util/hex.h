#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace util {

/// "0a ff 81"; "<empty>" for no bytes.
std::string bytes_to_hex(std::span<const std::uint8_t> bytes);

/// "[81, 0f]", the form error texts use to show a whole response.
std::string bytes_to_list(std::span<const std::uint8_t> bytes);

}  // namespace util
