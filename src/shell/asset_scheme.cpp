/*
 * Answers WebKit's requests for the page's own scheme from assets embedded in the binary.
 * register_asset_scheme installs serve_asset as the handler, which finishes each request either
 * with a not-found error or with a complete response. Registration has to come before the page is
 * loaded, since WebKit cannot resolve the scheme until then.
 */
#include "shell/asset_scheme.h"

#include <string>

#include "lib/embedded_assets.h"
#include "shell/page_origin.h"

namespace shell {
namespace {

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
    const bool ours = origin_of(webkit_uri_scheme_request_get_uri(request)) == kPageOrigin;
    // A foreign origin skips the lookup and so gets the same not-found error as an unknown path.
    const auto asset = ours ? lib::find_embedded_asset(webkit_uri_scheme_request_get_path(request)) : std::nullopt;
    if (!asset) {
        GError* error =
            g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s", webkit_uri_scheme_request_get_uri(request));
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The bytes live in the binary for the whole process, so the stream borrows them.
    GInputStream* stream =
        g_memory_input_stream_new_from_data(asset->bytes.data(), static_cast<gssize>(asset->bytes.size()), nullptr);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->bytes.size()));
    // The response takes a bare media type; the page's text assets are UTF-8 either way.
    const std::string mime(asset->mime.substr(0, asset->mime.find(';')));
    // A type such as "text/html; charset=utf-8" has been cut to "text/html"; without a semicolon,
    // find gives npos and the whole string stays.
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The request and the response hold references of their own, so the local ones are dropped
    // here.
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context) {
    // WebKit's C functions need a NUL-terminated name, which this copy provides.
    const std::string scheme(kPageScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_asset, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace shell
