#pragma once

#include "util/bounded_json.h"

namespace lib {

/// Bounds on one command message from the page, over the bridge or the dev server. A PDF report
/// crosses as a list of byte values, about four characters per byte, hence the generous size.
inline constexpr util::JsonLimits kCommandMessageLimits{.max_bytes = 64 * 1024 * 1024, .max_depth = 64};

}  // namespace lib
