#pragma once

#include <stdexcept>

#include "lib/url_opener.h"

namespace monitor_link {
class Link;
}  // namespace monitor_link
namespace updates {
struct Settings;
}

namespace lib {

class OpenDialog;
class RestoreProgress;
class SaveDialog;
class SyncProgressBoard;

/// What the commands need from the process: the monitor link's context, the platform's save and
/// open dialogs and address opener, the board of syncs in flight, the restore's progress and the
/// updater's settings. All are
/// owned by `main` (or a test) and outlive the dispatcher.
struct Services {
    monitor_link::Link* link = nullptr;
    SaveDialog* save_dialog = nullptr;            // absent where no window exists
    OpenDialog* open_dialog = nullptr;            // absent where no window exists
    UrlOpener open_url = {};                      // empty where no window exists
    SyncProgressBoard* sync_progress = nullptr;   // absent: syncs run without reporting
    RestoreProgress* restore_progress = nullptr;  // absent: restores run without reporting
    const updates::Settings* updates = nullptr;
};

/// The monitor link of a command that talks to monitors.
inline monitor_link::Link& link_of(Services& services) {
    // Core always sets the link; a dispatcher built without one is a programming error.
    if (services.link == nullptr) throw std::logic_error("monitor link not configured");
    return *services.link;
}

}  // namespace lib
