#pragma once

#include <memory>

#include "ble/central.h"
#include "lib/dispatcher.h"
#include "lib/restore_progress.h"
#include "lib/services.h"
#include "lib/sync_progress_board.h"
#include "monitor_link/link.h"
#include "updates/settings.h"

namespace lib {

/// The process's core, built once by `main` (the window's or the dev server's) from the
/// environment: the Bluetooth backend, the monitor link's context and the dispatcher.
class Core {
public:
    explicit Core(SaveDialog* save_dialog = nullptr, OpenDialog* open_dialog = nullptr, UrlOpener open_url = {});
    /// A core over the environment's backend whose monitor link waits the given times (the dev
    /// server's, whose tests shorten the scan).
    explicit Core(const monitor_link::Timings& timings);
    /// A core over a given central (tests), with the product's link settings.
    Core(std::shared_ptr<ble::Central> central, SaveDialog* save_dialog, OpenDialog* open_dialog,
         UrlOpener open_url = {});

    Dispatcher& dispatcher() { return dispatcher_; }
    monitor_link::Link& link() { return link_; }
    /// The updater's settings: the built-in ones with the environment's overrides.
    updates::Settings& update_settings() { return update_settings_; }
    /// The Bluetooth backend, for the dev server's virtual-monitor routes.
    const std::shared_ptr<ble::Central>& central() const { return link_.central_ptr(); }

private:
    Core(std::shared_ptr<ble::Central> central, const monitor_link::Timings& timings, SaveDialog* save_dialog,
         OpenDialog* open_dialog, UrlOpener open_url);

    monitor_link::Link link_;
    SyncProgressBoard sync_progress_;
    RestoreProgress restore_progress_;
    updates::Settings update_settings_;
    Services services_;
    Dispatcher dispatcher_;
};

}  // namespace lib
