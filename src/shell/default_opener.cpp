/*
 * Launches the desktop's handler for an address through GIO and turns a GError into plain error
 * text.
 */
#include "shell/default_opener.h"

#include <gio/gio.h>

namespace shell {

std::expected<void, std::string> open_with_default_handler(const std::string& url) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
    // Copied first, because g_error_free releases the message.
    std::string text = error->message;
    g_error_free(error);
    return std::unexpected(std::move(text));
}

}  // namespace shell
