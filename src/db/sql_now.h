#pragma once

#include <string_view>

namespace db {

/// SQL for the current UTC time in the stored form "YYYY-MM-DDTHH:MM:SSZ", to format into
/// statements. The schema's column defaults spell it out, as DDL must.
inline constexpr std::string_view kSqlNow = "strftime('%Y-%m-%dT%H:%M:%SZ', 'now')";

}  // namespace db
