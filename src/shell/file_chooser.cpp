/*
 * Shows one native file dialog and returns the chosen path, whichever thread asks.
 * run_file_chooser either runs the dialog directly or hands it to the default main context and
 * blocks on a future. In both cases run_here does the GTK work and gives back an empty optional if
 * nothing was chosen.
 */
#include "shell/file_chooser.h"

#include <future>

namespace shell {
namespace {

std::optional<std::filesystem::path> run_here(const FileChooserRequest& request) {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(request.title.c_str(), request.parent, request.action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);

    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter_name.c_str());
    gtk_file_filter_add_pattern(filter, request.filter_pattern.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    // Runs before the dialog opens, so that its settings are in place when the user sees it.
    if (request.prepare) request.prepare(chooser);

    std::optional<std::filesystem::path> chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // Null when the choice has no local path, which then counts as nothing chosen.
        if (gchar* filename = gtk_file_chooser_get_filename(chooser)) {
            chosen = std::filesystem::path(filename);
            g_free(filename);
        }
    }
    // GTK does not own a native dialog as it does a window, so the reference from its creation is
    // dropped here.
    g_object_unref(dialog);
    return chosen;
}

}  // namespace

std::optional<std::filesystem::path> run_file_chooser(const FileChooserRequest& request) {
    // True on the window's thread while its loop runs, where the dialog can run straight away
    // without a future.
    if (g_main_context_is_owner(g_main_context_default()) != FALSE) return run_here(request);
    // A command on a worker (a backup, a restore) asks: the dialog belongs to the window's thread,
    // which is free meanwhile, and the worker waits for the answer.
    struct Call {
        const FileChooserRequest& request;
        std::promise<std::optional<std::filesystem::path>> answer;
    };
    // Lives on the worker's stack and is passed by pointer, which works because answer.get() keeps
    // this frame in place until the callback has set the value.
    Call call{request, {}};
    auto answer = call.answer.get_future();
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
            auto* asked = static_cast<Call*>(data);
            asked->answer.set_value(run_here(asked->request));
            // Runs once only: a second run would find the promise already set and the worker's
            // frame gone.
            return G_SOURCE_REMOVE;
        },
        &call);
    return answer.get();
}

}  // namespace shell
