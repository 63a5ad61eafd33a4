/*
 * Recognises a marker in device names, accepting two spellings and no others.
 */
#include "monitor_store/identifiers.h"

namespace monitor_store {

bool is_blesmart_name(std::string_view name) {
    return name.find("BLEsmart_") != std::string_view::npos || name.find("BLESmart_") != std::string_view::npos;
}

}  // namespace monitor_store
