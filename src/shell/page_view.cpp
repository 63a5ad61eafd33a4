/*
 * Builds the web view that shows the packaged page. The context brings the storage folders and the
 * asset scheme, the content manager carries the page's messages, and the decide-policy handler
 * puts a WebKit navigation into neutral terms, asks decide_navigation and carries out the verdict.
 */
#include "shell/page_view.h"

#include <string>

#include "db/location.h"
#include "shell/asset_scheme.h"
#include "shell/navigation_policy.h"
#include "shell/page_messages.h"
#include "util/logging.h"

namespace shell {
namespace {

// Copies what the policy needs out of WebKit's action. Alt arrives as Mod1, and any of Super, Meta
// or Mod4 counts as super, since keyboard setups report that key differently.
NavigationRequest describe(WebKitNavigationAction* action, bool new_window) {
    const auto modifiers = static_cast<GdkModifierType>(webkit_navigation_action_get_modifiers(action));
    return {
        .uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)),
        .new_window = new_window,
        .link_click = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
        .mouse_button = webkit_navigation_action_get_mouse_button(action),
        .control = (modifiers & GDK_CONTROL_MASK) != 0,
        .shift = (modifiers & GDK_SHIFT_MASK) != 0,
        .alt = (modifiers & GDK_MOD1_MASK) != 0,
        .super = (modifiers & (GDK_SUPER_MASK | GDK_META_MASK | GDK_MOD4_MASK)) != 0,
    };
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer open_url) {
    // Returning FALSE leaves responses to WebKit's default handling. They are also not navigation
    // decisions, so the cast below would not fit them.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const NavigationRequest request = describe(action, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
    const auto log = util::logger(util::kLibTarget);
    switch (decide_navigation(request)) {
        case NavigationVerdict::allow:
            webkit_policy_decision_use(decision);
            return TRUE;
        case NavigationVerdict::open_externally:
            if (auto opened = (*static_cast<const lib::UrlOpener*>(open_url))(request.uri); !opened)
                log->warn("could not open {}: {}", request.uri, opened.error());
            break;
        case NavigationVerdict::refuse:
            log->debug("navigation refused: {}", request.uri);
            break;
    }
    // Reached by both opened and refused requests, even when the opener failed: neither kind may
    // load in the view.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

WebKitWebContext* make_web_context() {
    // The page's local storage lives beside the application's own data; without a known
    // data folder the web view keeps it in its default place.
    const auto folder = db::application_data_folder();
    // Kept in a named string because the c_str() pointer below must stay valid through the
    // constructor call.
    const std::string data_dir = folder ? (*folder / "webview").string() : std::string();
    const std::string cache_dir = std::string(g_get_user_cache_dir()) + "/Moravelle/webview";
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", folder ? data_dir.c_str() : nullptr, "base-cache-directory", cache_dir.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    // The scheme has to be known to the context before the view loads its first moravelle:
    // address.
    register_asset_scheme(context);
    return context;
}

}  // namespace

WebKitWebView* create_page_view(Bridge& bridge, lib::UrlOpener open_url) {
    WebKitWebContext* context = make_web_context();
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    connect_page_messages(content, view, bridge);
    // The view holds its own references to both objects, so the ones from creation can go.
    g_object_unref(content);
    g_object_unref(context);
    // The signal handler gets a bare pointer, so the opener moves to the heap and is deleted with
    // the view.
    auto* opener = new lib::UrlOpener(std::move(open_url));
    g_object_set_data_full(G_OBJECT(view), "moravelle-opener", opener,
                           [](gpointer data) { delete static_cast<lib::UrlOpener*>(data); });
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), opener);
    // With debug logging on, the page's console shows up beside the core's log.
    webkit_settings_set_enable_write_console_messages_to_stdout(
        webkit_web_view_get_settings(view), util::logger(util::kLibTarget)->should_log(spdlog::level::debug));
    return view;
}

}  // namespace shell
