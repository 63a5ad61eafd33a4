#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtk/gtk.h>

namespace shell {

struct FileChooserRequest {
    GtkWindow* parent = nullptr;
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
    std::string title;
    std::string filter_name;
    std::string filter_pattern;  // a glob such as "*.pdf"
    /// Sets what only one kind of dialog needs (a suggested name, overwrite confirmation).
    std::function<void(GtkFileChooser*)> prepare = {};
};

/// Runs the desktop's native file chooser (a portal where one runs), modal over the parent, and
/// returns the chosen path, or nothing when the user cancels. Called from a worker thread, it runs
/// the dialog on the window's thread and waits for it.
std::optional<std::filesystem::path> run_file_chooser(const FileChooserRequest& request);

}  // namespace shell
