#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace lib {

/// What the save dialog shows: its title, one file-type filter and the suggested name.
struct SaveDialogRequest {
    std::string title;
    std::string filter_name;       // "PDF document"
    std::string filter_extension;  // "pdf", without the dot
    std::string suggested_name;
};

/// The platform's modal save-file dialog. Runs on the window's thread (a worker's call waits for it) and returns
/// the chosen path, or nothing when the user cancels.
class SaveDialog {
public:
    virtual ~SaveDialog() = default;
    virtual std::optional<std::filesystem::path> ask_save_path(const SaveDialogRequest& request) = 0;
};

}  // namespace lib
