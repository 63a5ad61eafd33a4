/*
 * Parses an address with GLib and accepts it by scheme, provided the part that scheme depends on
 * is not empty.
 */
#include "lib/url_opener.h"

#include <memory>
#include <string>

#include <glib.h>

namespace lib {

bool is_openable_address(std::string_view url) {
    const std::string text(url);
    const std::unique_ptr<GUri, decltype(&g_uri_unref)> parsed(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr),
                                                               g_uri_unref);
    if (!parsed) return false;
    const std::string_view scheme = g_uri_get_scheme(parsed.get());
    // These schemes carry their target in the path, so a bare "mailto:" is refused.
    if (scheme == "mailto" || scheme == "tel") return *g_uri_get_path(parsed.get()) != '\0';
    if (scheme == "http" || scheme == "https") {
        const char* host = g_uri_get_host(parsed.get());
        return host != nullptr && *host != '\0';
    }
    // Other schemes, such as "file", end here.
    return false;
}

}  // namespace lib
