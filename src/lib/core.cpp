#include "lib/core.h"

namespace lib {

Core::Core(SaveDialog* save_dialog)
    : services_{.link = nullptr, .save_dialog = save_dialog}, dispatcher_(services_) {}

}  // namespace lib
