#include "cli/console.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include <fmt/format.h>
#include <glib.h>

#include "cli/next_step.h"
#include "db/connection.h"

namespace cli {
namespace {

std::size_t display_width(const std::string& text) {
    return static_cast<std::size_t>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size())));
}

}  // namespace

int report_error(std::string_view text) {
    // The read-only store says only "DB_NOT_FOUND"; here the user can act on the monitor link's longer text.
    if (text == "DB_NOT_FOUND") text = db::kDbNotFoundAdvice;
    std::cout.flush();
    std::cerr << text << '\n';
    if (auto step = next_step(text)) std::cerr << *step << '\n';
    return kFailed;
}

// Flushed at once, so that a journal or a pipe sees each result as it happens, in order with errors.
void print_line(std::string_view text) { std::cout << text << '\n' << std::flush; }

void print_json(const nlohmann::ordered_json& json) { std::cout << json.dump(2) << '\n'; }

void print_table(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths;
    widths.reserve(headers.size());
    for (const std::string& header : headers) widths.push_back(display_width(header));
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], display_width(row[i]));

    const auto print_row = [&](const std::vector<std::string>& row) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line.append(widths[i] - display_width(row[i]) + 2, ' ');
        }
        std::cout << line << '\n';
    };
    print_row(headers);
    for (const auto& row : rows) print_row(row);
}

std::string cell(const nlohmann::ordered_json& value) {
    if (value.is_null()) return "-";
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

std::string count_text(std::int64_t count, std::string_view one, std::string_view many) {
    return fmt::format("{} {}", count, count == 1 ? one : many);
}

}  // namespace cli
