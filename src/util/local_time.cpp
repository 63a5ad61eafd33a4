/*
 * Formats the current local time with strftime into a fixed 64-byte buffer.
 */
#include "util/local_time.h"

#include <array>
#include <ctime>

namespace util {

std::string local_time_text(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::array<char, 64> text{};
    // A result over 63 characters makes strftime return 0, hence an empty string.
    const std::size_t length = std::strftime(text.data(), text.size(), format, &local);
    return {text.data(), length};
}

}  // namespace util
