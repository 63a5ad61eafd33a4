#pragma once

#include <webkit2/webkit2.h>

namespace shell {

/// Serves the page embedded in the binary under its own scheme, marked secure and
/// CORS-enabled so that the page gets a proper secure origin of its own.
void register_asset_scheme(WebKitWebContext* context);

}  // namespace shell
