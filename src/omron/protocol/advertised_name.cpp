/*
 * Recognises Omron monitors and derives their model purely from the text of the advertised name.
 */
#include "omron/protocol/advertised_name.h"

#include "monitor_store/identifiers.h"
#include "util/text.h"

namespace omron::protocol {

bool is_omron_monitor_name(std::string_view name) {
    if (monitor_store::is_blesmart_name(name)) return true;
    // "omron" matches in either case, "HEM" only in capitals, and "BP" only at the start.
    return util::ascii_lower(name).find("omron") != std::string::npos || name.find("HEM") != std::string_view::npos ||
           name.starts_with("BP");
}

std::string infer_model_from_device_name(std::string_view name) {
    std::string_view model = util::trim(name);
    if (const auto bracket = model.find('['); bracket != std::string_view::npos) model = model.substr(0, bracket);
    // Cutting "BP786N [x]" leaves a trailing space, which this removes.
    model = util::trim(model);
    return model.empty() ? std::string("Omron") : std::string(model);
}

}  // namespace omron::protocol
