#pragma once

// Readings as comma-separated values (RFC 4180: CRLF line ends, fields quoted when needed).

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace cli {

/// The field as written: quoted, with inner quotes doubled, when it holds a comma, a quote,
/// a carriage return or a line feed; as it is otherwise.
std::string csv_field(std::string_view text);

/// The header "taken_at,systolic,diastolic,pulse,device" and one row per reading record
/// (`taken_at`, `systolic`, `diastolic`, `pulse`, `device_identifier`), in the given order.
std::string readings_csv(const nlohmann::ordered_json& readings);

}  // namespace cli
