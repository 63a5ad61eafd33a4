#include "shell/page_messages.h"

#include <exception>
#include <memory>
#include <string>

#include "shell/page_origin.h"
#include "util/logging.h"

namespace shell {
namespace {

constexpr const char* kHandlerName = "moravelle";

struct Channel {
    Bridge* bridge;
    WebKitWebView* view;
    JSCContext* js;  // makes the reply values; used on the main thread only
    ~Channel() { g_object_unref(js); }
};

struct Delivery {
    WebKitScriptMessageReply* reply;
    JSCContext* js;
    Reply answer;
};

gboolean deliver(gpointer data) {
    const std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
    if (delivery->answer) {
        // Sent as JSON text for the page to parse: WebKit rebuilds a reply object without
        // keeping its member order, and records must arrive in theirs.
        JSCValue* value = jsc_value_new_string(delivery->js, delivery->answer->c_str());
        webkit_script_message_reply_return_value(delivery->reply, value);
        g_object_unref(value);
    } else {
        webkit_script_message_reply_return_error_message(delivery->reply, delivery->answer.error().c_str());
    }
    webkit_script_message_reply_unref(delivery->reply);
    g_object_unref(delivery->js);
    return G_SOURCE_REMOVE;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    const auto* channel = static_cast<const Channel*>(data);
    // The view's committed address is the sender's: navigation never leaves the page's
    // origin, so a message from anywhere else means the page is not ours.
    const char* uri = webkit_web_view_get_uri(channel->view);
    const std::string origin = uri != nullptr ? origin_of(uri) : std::string();
    gchar* json = jsc_value_to_json(value, 0);
    const std::string message = json != nullptr ? json : "";
    g_free(json);

    webkit_script_message_reply_ref(reply);
    JSCContext* js = JSC_CONTEXT(g_object_ref(channel->js));
    auto answer = [reply, js](Reply result) {
        // Runs at once on the main thread; from a worker it is queued for the main loop.
        g_main_context_invoke(nullptr, deliver, new Delivery{reply, js, std::move(result)});
    };
    // Nothing may unwind into WebKit; whatever throws in the bridge does so before answering.
    try {
        channel->bridge->handle(origin, message, answer);
    } catch (const std::exception& e) {
        util::logger(util::kLibTarget)->error("bridge message failed: {}", e.what());
        answer(std::unexpected(std::string("The call could not be handled: ") + e.what()));
    }
    return TRUE;
}

}  // namespace

void connect_page_messages(WebKitUserContentManager* manager, WebKitWebView* view, Bridge& bridge) {
    auto* channel = new Channel{&bridge, view, jsc_context_new()};
    g_object_set_data_full(G_OBJECT(view), "moravelle-page-messages", channel,
                           [](gpointer data) { delete static_cast<Channel*>(data); });
    g_signal_connect(manager, "script-message-with-reply-received::moravelle", G_CALLBACK(on_message), channel);
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr))
        util::logger(util::kLibTarget)->error("the page's message handler '{}' could not be registered", kHandlerName);
}

}  // namespace shell
