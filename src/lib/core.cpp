#include "lib/core.h"

#include "ble/backend.h"
#include "lib/update_commands.h"

namespace lib {

Core::Core(SaveDialog* save_dialog) : Core(ble::central_from_environment(), save_dialog) {}

Core::Core(std::shared_ptr<ble::Central> central, SaveDialog* save_dialog)
    : link_(std::move(central)),
      update_settings_(built_in_update_settings()),
      services_{.link = &link_, .save_dialog = save_dialog, .updates = &update_settings_},
      dispatcher_(services_) {}

}  // namespace lib
