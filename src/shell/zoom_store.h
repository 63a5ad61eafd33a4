#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace shell {

/// Where the window's zoom is kept between launches: a small key file ("[window] zoom=1.25")
/// beside the page's own stored state in the application's data folder.
class ZoomStore {
public:
    explicit ZoomStore(std::filesystem::path file) : file_(std::move(file)) {}

    /// The file in the application's data folder; fails where that folder is unknown.
    static std::expected<ZoomStore, std::string> in_data_folder();

    /// The remembered zoom, within the window's range; the default when there is none or the
    /// file cannot be read.
    [[nodiscard]] double load() const;

    /// Replaces the file as a whole (a new file renamed over the old), so that a crash midway
    /// leaves the old zoom or the new one, never a broken file.
    [[nodiscard]] std::expected<void, std::string> save(double level) const;

    [[nodiscard]] const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
};

}  // namespace shell
