/*
 * Turns a JSON array of readings into CSV text, with the two text columns passing through the
 * quoting helper and the three numbers written bare.
 */
#include "cli/csv.h"

#include <fmt/format.h>

namespace cli {

std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        // The extra quote goes in before the character itself, so 5" cuff becomes "5"" cuff".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string readings_csv(const nlohmann::ordered_json& readings) {
    std::string csv = "taken_at,systolic,diastolic,pulse,device\r\n";
    for (const auto& reading : readings)
        csv += fmt::format("{},{},{},{},{}\r\n", csv_field(reading.at("taken_at").get<std::string>()),
                           reading.at("systolic").get<std::int64_t>(), reading.at("diastolic").get<std::int64_t>(),
                           reading.at("pulse").get<std::int64_t>(),
                           csv_field(reading.at("device_identifier").get<std::string>()));
    return csv;
}

}  // namespace cli
