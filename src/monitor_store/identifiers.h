#pragma once

#include <string_view>

namespace monitor_store {

/// "BLEsmart_" or "BLESmart_" anywhere in the name (case-sensitive): the mark of the maker's
/// monitors, which binding and lookups rely on.
bool is_blesmart_name(std::string_view name);

}  // namespace monitor_store
