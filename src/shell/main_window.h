#pragma once

#include <gtk/gtk.h>

#include "lib/url_opener.h"
#include "shell/bridge.h"
#include "shell/shell_config.h"

namespace shell {

/// Opens the one window on the packaged page, with the bridge attached and link clicks
/// going to `open_url`. Closing it ends the main loop.
GtkWindow* open_main_window(const ShellConfig& config, Bridge& bridge, lib::UrlOpener open_url);

}  // namespace shell
