#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace lib {

/// What the open dialog shows: its title, one file-type filter and the folder it opens in.
struct OpenDialogRequest {
    std::string title;
    std::string filter_name;                                     // "CSV file"
    std::string filter_extension;                                // "csv", without the dot; matched in any letter case
    std::optional<std::filesystem::path> folder = std::nullopt;  // absent: the platform's choice
};

/// The platform's modal open-file dialog. Runs on the window's thread (a worker's call waits for it) and returns the
/// chosen path, or nothing when the user cancels.
class OpenDialog {
public:
    virtual ~OpenDialog() = default;
    virtual std::optional<std::filesystem::path> ask_open_path(const OpenDialogRequest& request) = 0;
};

}  // namespace lib
