#pragma once

namespace omron {
class Link;
}
namespace updates {
struct Settings;
}

namespace lib {

class SaveDialog;

/// What the commands need from the process: the monitor link's context, the platform's save
/// dialog and the updater's settings. All are owned by `main` (or a test) and outlive the dispatcher.
struct Services {
    omron::Link* link = nullptr;
    SaveDialog* save_dialog = nullptr;  // absent where no window exists
    const updates::Settings* updates = nullptr;
};

}  // namespace lib
