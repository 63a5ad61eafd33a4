#pragma once

#include <webkit2/webkit2.h>

#include "shell/bridge.h"

namespace shell {

/// Connects the page's `window.webkit.messageHandlers.moravelle.postMessage({cmd, args})`
/// to the bridge: each message's promise resolves with the result or rejects with the
/// error text. Answers from worker threads are moved to the main thread before they
/// touch WebKit. The handler lives as long as `view`.
void connect_page_messages(WebKitUserContentManager* manager, WebKitWebView* view, Bridge& bridge);

}  // namespace shell
