#pragma once

// What varnolite writes: results on standard output, errors on standard error, and the exit
// statuses a script can rely on.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace cli {

inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

/// Writes the core's error text to standard error, and on the next line what to do about it
/// when the text does not say; returns kFailed.
int report_error(std::string_view text);

void print_line(std::string_view text);
void print_json(const nlohmann::ordered_json& json);

/// Columns padded to their widest cell, counted in characters rather than bytes.
void print_table(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows);

/// A JSON member as table text: "-" for null, the text itself for a string.
std::string cell(const nlohmann::ordered_json& value);

/// "1 reading", "2 readings": the count with the word that fits it.
std::string count_text(std::int64_t count, std::string_view one, std::string_view many);

}  // namespace cli
