#pragma once

#include <string>

namespace util {

/// The time now on the computer's clock and in its time zone, written with a strftime
/// `format` ("%Y-%m-%d"): how the user reads dates in file names.
std::string local_time_text(const char* format);

}  // namespace util
