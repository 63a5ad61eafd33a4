/*
 * Builds a throwaway installation and the release offered to it, and captures the updater's log
 * records. The constructor lays out the running version and attaches a sink to the library's
 * shared logger; the destructor detaches it. Tests take settings() for a copy running from that
 * folder, call offer() to publish a signed package, and compare snapshot() before and after an
 * install.
 */
#include "updates/updater_fixture.h"

#include <chrono>
#include <fstream>

#include "updates/build_target.h"
#include "util/logging.h"

namespace updates_testing {

namespace fs = std::filesystem;

// The ring buffer keeps the latest 100,000 records and drops older ones beyond that.
UpdaterFixture::UpdaterFixture()
    : root_(dir_ / "moravelle"),
      key_(dir_.path()),
      records_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(100'000)) {
    fs::create_directories(root_ / "0.1.6" / "bin");
    std::ofstream(root_ / "0.1.6" / "bin" / "moravelle") << "running version";
    // The target is relative, so `current` reads back as the bare folder name "0.1.6".
    fs::create_symlink("0.1.6", root_ / "current");
    const auto log = util::logger(util::kLibTarget);
    // The logger outlives the fixture, so its level is saved before it is lowered to let debug
    // records through.
    previous_level_ = log->level();
    log->set_level(spdlog::level::debug);
    log->sinks().push_back(records_);
}

UpdaterFixture::~UpdaterFixture() {
    const auto log = util::logger(util::kLibTarget);
    // Without this the shared logger would keep the sink and go on filling it after the test.
    std::erase(log->sinks(), records_);
    log->set_level(previous_level_);
}

updates::Settings UpdaterFixture::settings() const {
    updates::Settings settings;
    settings.endpoint = server_.endpoint();
    settings.public_key = key_.public_key_base64();
    settings.current_version = "0.1.6";
    // As /proc/self/exe names it: the folder the program was started from, links resolved.
    settings.executable = root_ / "0.1.6" / "bin" / "moravelle";
    settings.transport.extra_ca_file = server_.ca_file();
    settings.transport.user_agent = "Moravelle tests";
    settings.transport.stall_timeout = std::chrono::seconds(3);
    return settings;
}

std::string UpdaterFixture::manifest(const std::string& version, const std::string& url, const std::string& signature) {
    return nlohmann::json{{"version", version}, {"notes", "Faster sync."}, {"url", url}, {"signature", signature}}
        .dump();
}

std::string UpdaterFixture::release_comment(const std::string& version) {
    return "moravelle " + version + " linux-" + std::string(updates::kArch);
}

// The manifest is signed over the same file whose bytes are served. Tests that need a mismatch
// call this first and then replace the served file or the manifest.
fs::path UpdaterFixture::offer(const std::vector<Entry>& entries, bool announce_length,
                               const std::string& trusted_comment) {
    fs::path package = dir_ / "package.tar.gz";
    write_package(package, entries);
    server_.serve_file("/package.tar.gz", read_file(package), announce_length);
    server_.serve_manifest(
        manifest("0.2.0", server_.url("/package.tar.gz"), key_.sign(package, /*legacy=*/false, trusted_comment)));
    return package;
}

// The modes are wider than an installation should keep, so a test can see them masked. The `lib`
// link makes share/moravelle reachable by a second path.
std::vector<Entry> UpdaterFixture::good_package() {
    return {{.path = "bin/moravelle", .content = "new version", .mode = 0775},
            {.path = "share/moravelle/notes.txt", .content = "hello", .mode = 0666},
            {.path = "lib", .type = Entry::Type::symlink, .content = "share/moravelle"}};
}

std::map<std::string, std::string> UpdaterFixture::snapshot(const fs::path& folder) {
    std::map<std::string, std::string> paths;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();  // links not followed
        // Links are tested first because is_directory follows them: `current` would otherwise be
        // recorded as a folder and its target lost.
        if (entry.is_symlink())
            paths[name] = "link " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            paths[name] = "folder";
        else
            paths[name] = "file " + read_file(entry.path());
    }
    return paths;
}

std::vector<std::string> UpdaterFixture::records() const {
    std::vector<std::string> texts;
    // Each payload is copied into a string of its own, since the raw messages are gone once the
    // loop ends. The oldest record comes first.
    for (const auto& message : records_->last_raw()) texts.emplace_back(message.payload.begin(), message.payload.end());
    return texts;
}

}  // namespace updates_testing
