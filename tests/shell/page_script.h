#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

namespace shell_test {

/// Spins the main loop until `done` holds; false after a generous limit.
template <typename Done>
bool spin_until(Done done, int limit_seconds = 20) {
    const gint64 limit = g_get_monotonic_time() + limit_seconds * G_USEC_PER_SEC;
    // Wakes the loop now and then, so that a condition on time is seen without other events.
    const guint tick = g_timeout_add(
        20, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool met = true;
    while (!done()) {
        if (g_get_monotonic_time() > limit) {
            met = false;
            break;
        }
        g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(tick);
    return met;
}

/// Runs `body` as an async function in the page and returns its result as the page's own
/// JSON text (or "script failed: ..." when it throws).
inline std::string run_script(WebKitWebView* view, const std::string& body, int limit_seconds = 20) {
    struct Outcome {
        bool done = false;
        std::string json;
    };
    // Shared with the callback: an answer that comes after the wait gave up lands in live memory.
    auto* outcome = new std::shared_ptr<Outcome>(std::make_shared<Outcome>());
    const std::shared_ptr<Outcome> mine = *outcome;
    const std::string script = "return JSON.stringify(await (async () => {" + body + "})());";
    webkit_web_view_call_async_javascript_function(
        view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* held = static_cast<std::shared_ptr<Outcome>*>(data);
            Outcome* out = held->get();
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value != nullptr) {
                gchar* json = jsc_value_to_string(value);
                out->json = json;
                g_free(json);
                g_object_unref(value);
            } else {
                out->json = std::string("script failed: ") + error->message;
                g_error_free(error);
            }
            out->done = true;
            delete held;
        },
        outcome);
    EXPECT_TRUE(spin_until([&] { return mine->done; }, limit_seconds)) << "no answer to: " << body;
    return mine->json;
}

}  // namespace shell_test
