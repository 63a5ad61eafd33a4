/*
 * Wires the Bluetooth link, progress boards, update settings, dialogs and dispatcher together; the
 * public constructors fill in defaults and all end in the private one.
 */
#include "lib/core.h"

#include "ble/backend.h"
#include "lib/update_commands.h"

namespace lib {

Core::Core(SaveDialog* save_dialog, OpenDialog* open_dialog, UrlOpener open_url)
    : Core(ble::central_from_environment(), save_dialog, open_dialog, std::move(open_url)) {}

Core::Core(const monitor_link::Timings& timings)
    : Core(ble::central_from_environment(), timings, nullptr, nullptr, {}) {}

Core::Core(std::shared_ptr<ble::Central> central, SaveDialog* save_dialog, OpenDialog* open_dialog, UrlOpener open_url)
    : Core(std::move(central), monitor_link::environment_timings(), save_dialog, open_dialog, std::move(open_url)) {}

// Members are built in the order core.h declares them: services_ stores addresses of the members
// before it, and dispatcher_ then takes a copy of services_, so these two must stay last. Those
// addresses also tie a Core to its place in memory.
Core::Core(std::shared_ptr<ble::Central> central, const monitor_link::Timings& timings, SaveDialog* save_dialog,
           OpenDialog* open_dialog, UrlOpener open_url)
    : link_(std::move(central), timings, monitor_link::environment_echo()),
      update_settings_(built_in_update_settings()),
      services_{.link = &link_,
                .save_dialog = save_dialog,
                .open_dialog = open_dialog,
                .open_url = std::move(open_url),
                .sync_progress = &sync_progress_,
                .restore_progress = &restore_progress_,
                .updates = &update_settings_},
      dispatcher_(services_) {}

}  // namespace lib
