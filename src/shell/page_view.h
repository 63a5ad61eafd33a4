#pragma once

#include <webkit2/webkit2.h>

#include "lib/url_opener.h"
#include "shell/bridge.h"

namespace shell {

/// A web view confined to the packaged page: it serves the embedded assets, answers the
/// page's messages through `bridge`, refuses navigation away from the page and hands
/// qualifying link clicks to `open_url`. The view is floating.
WebKitWebView* create_page_view(Bridge& bridge, lib::UrlOpener open_url);

}  // namespace shell
