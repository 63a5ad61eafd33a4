#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace monitor_link::diagnostics {

/// Optional values in diagnostic lines: "None", or "Some(-61)".
std::string optional_text(std::optional<std::int64_t> value);
std::string optional_text(std::optional<std::uint64_t> value);
/// A name inside Some is quoted, with control characters escaped: Some("BLEsmart_1\n").
std::string optional_text(const std::optional<std::string>& value);

}  // namespace monitor_link::diagnostics
