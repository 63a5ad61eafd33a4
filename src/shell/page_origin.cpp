/*
 * Reduces a URI to its scheme, host and explicit port, the form in which navigation targets are
 * compared with the page. Unparsable text gives an empty string, which never equals the page's
 * origin.
 */
#include "shell/page_origin.h"

#include <memory>

#include <fmt/format.h>
#include <glib.h>

namespace shell {

std::string origin_of(std::string_view uri) {
    const std::string text(uri);
    const std::unique_ptr<GUri, decltype(&g_uri_unref)> parsed(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr),
                                                               g_uri_unref);
    if (!parsed) return {};
    const std::string_view scheme = g_uri_get_scheme(parsed.get());
    if (scheme == "blob") return origin_of(g_uri_get_path(parsed.get()));
    const char* host = g_uri_get_host(parsed.get());
    if (host == nullptr || *host == '\0') return {};
    const int port = g_uri_get_port(parsed.get());
    // GLib gives -1 when the URI names no port.
    return port < 0 ? fmt::format("{}://{}", scheme, host) : fmt::format("{}://{}:{}", scheme, host, port);
}

}  // namespace shell
