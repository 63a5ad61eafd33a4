#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lib {

/// What the save dialog shows: its title, one file-type filter and the suggested name.
struct SaveDialogRequest {
    std::string title;
    std::string filter_name;       // "PDF document"
    std::string filter_extension;  // "pdf", without the dot
    std::string suggested_name;
};

/// The platform's modal save-file dialog. Runs on the window's thread and returns
/// the chosen path, or nothing when the user cancels.
class SaveDialog {
public:
    virtual ~SaveDialog() = default;
    virtual std::optional<std::filesystem::path> ask_save_path(const SaveDialogRequest& request) = 0;
};

/// The file to write for a name chosen in the save dialog: ".{extension}" is added only when
/// the chosen name has no extension of its own.
std::filesystem::path with_default_extension(const std::filesystem::path& chosen, std::string_view extension);

/// What a command that saves through the dialog answers: `saved`, and `path` as the user reads
/// it, null when nothing was saved.
nlohmann::ordered_json saved_record(const std::optional<std::filesystem::path>& saved);

}  // namespace lib
