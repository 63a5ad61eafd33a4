#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cli {

/// The line varnolite prints after an error text that names no step of its own: a command to
/// run or a thing to check, in varnolite's terms, and for faults nobody can fix at home, the
/// diagnostics archive. None when the text already says what to do.
std::optional<std::string> next_step(std::string_view error);

}  // namespace cli
