#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <gtk/gtk.h>

namespace shell {

/// What every native file dialog of the application shows: a title and one file-type filter.
struct FileChooserRequest {
    GtkFileChooserAction action;
    const std::string& title;
    const std::string& filter_name;
    const std::string& filter_extension;  // without the dot
};

/// A modal native file chooser (a portal where one runs) over `parent`, to be set up further
/// and then handed to `run_file_chooser`.
GtkFileChooserNative* new_file_chooser(GtkWindow* parent, const FileChooserRequest& request);

/// Shows the chooser, then frees it; the chosen path, or nothing when the user cancels.
std::optional<std::filesystem::path> run_file_chooser(GtkFileChooserNative* dialog);

}  // namespace shell
