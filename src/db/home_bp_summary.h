#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "db/insight/home_week.h"

namespace db {

/// The statement that reads a person's readings of one week, for the query-plan check.
extern const std::string_view kHomeWeekReadingsQuery;

/// The home-measurement week of an active person ending on `end_date` ("YYYY-MM-DD"); without
/// one, on the date of their latest reading (today when they have none). Every reading of the
/// person counts, whichever monitor or source it came from. "DB_NOT_FOUND" before the file exists.
std::expected<insight::HomeWeek, std::string> get_home_bp_summary(std::int64_t person_id,
                                                                  const std::optional<std::string>& end_date);

}  // namespace db
