#pragma once

#include <optional>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/zoom_store.h"

namespace shell {

/// Gives `window` its zoom keys for `view`: Ctrl + (or Ctrl =) zooms in, Ctrl - zooms out and
/// Ctrl 0 goes back to 100 %, on the main keys and the keypad alike, from 50 % to 200 %. The
/// view starts at the zoom `store` remembers, and every change is remembered there; without a
/// store the zoom lasts as long as the window.
void attach_window_zoom(GtkWindow* window, WebKitWebView* view, std::optional<ZoomStore> store);

}  // namespace shell
