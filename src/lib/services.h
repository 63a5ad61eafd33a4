#pragma once

#include "lib/url_opener.h"

namespace omron {
class Link;
}

namespace lib {

class SaveDialog;

/// What the commands need from the process: the monitor link's context and the
/// platform's save dialog and address opener. All are owned by `main` (or a test) and
/// outlive the dispatcher.
struct Services {
    omron::Link* link = nullptr;
    SaveDialog* save_dialog = nullptr;  // absent where no window exists
    UrlOpener open_url = {};            // empty where no window exists
};

}  // namespace lib
