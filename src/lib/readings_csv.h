#pragma once

// Readings as comma-separated values. Written as RFC 4180 (CRLF line ends, fields quoted when
// needed); read leniently, as spreadsheets and other programs write them: the header names the
// columns in any order, with common short forms, and ";" may separate the fields.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "db/readings_import.h"

namespace lib {

/// The columns varnolite's export has always written; the window's export adds the last two.
enum class CsvColumns { device, device_source_note };

/// The field as written: after a "'" when a spreadsheet would take it for a formula (it begins,
/// after any apostrophes, with "=", "+", "-", "@", a tab or a carriage return); then quoted, with
/// inner quotes doubled, when it holds a comma, a quote, a carriage return or a line feed.
std::string csv_field(std::string_view text);

/// The header "taken_at,systolic,diastolic,pulse,device" (then ",source,note") and one row per
/// reading record of `get_person_readings`, in the given order.
std::string readings_csv(const nlohmann::ordered_json& readings, CsvColumns columns);

/// The rows of a CSV text whose header names the time (one column, or a date and a time column),
/// systolic, diastolic and pulse columns, and optionally a note column; other columns are
/// ignored. The apostrophe `csv_field` puts before a would-be formula is removed. A line whose
/// values cannot be read is rejected with its reason. Fails when the header lacks a column.
std::expected<db::ImportBatch, std::string> parse_readings_csv(std::string_view text);

}  // namespace lib
