#pragma once

#include "lib/dispatcher.h"
#include "lib/services.h"

namespace lib {

/// The process's core, built once by `main` (the window's or the dev server's) from the
/// environment: the Bluetooth backend, the monitor link's context and the dispatcher.
class Core {
public:
    explicit Core(SaveDialog* save_dialog = nullptr);

    Dispatcher& dispatcher() { return dispatcher_; }

private:
    Services services_;
    Dispatcher dispatcher_;
};

}  // namespace lib
