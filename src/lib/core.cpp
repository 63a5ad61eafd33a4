#include "lib/core.h"

#include "ble/backend.h"

namespace lib {

Core::Core(SaveDialog* save_dialog) : Core(ble::central_from_environment(), save_dialog) {}

Core::Core(std::shared_ptr<ble::Central> central, SaveDialog* save_dialog)
    : link_(std::move(central)),
      services_{.link = &link_, .save_dialog = save_dialog, .sync_progress = &sync_progress_},
      dispatcher_(services_) {}

}  // namespace lib
