#pragma once

#include <spdlog/sinks/ringbuffer_sink.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/temp_dir.h"
#include "updates/release_server.h"
#include "updates/settings.h"

namespace updates_testing {

/// A self-managed installation of version 0.1.6 in a temporary folder, a release server and a
/// signing key, all made for one test.
class UpdaterFixture {
public:
    UpdaterFixture();
    ~UpdaterFixture();

    /// Settings of a copy running from the installation, trusting the server and the test key.
    updates::Settings settings() const;
    const std::filesystem::path& root() const { return root_; }
    ReleaseServer& server() { return server_; }
    const SigningKey& key() const { return key_; }
    const testing_support::TempDir& dir() const { return dir_; }

    /// A manifest offering `version` with a download at `url` and `signature`.
    static std::string manifest(const std::string& version, const std::string& url, const std::string& signature);
    /// The trusted comment a release of `version` for this build is signed with.
    static std::string release_comment(const std::string& version);
    /// Writes a package of `entries`, serves it at /package.tar.gz and offers it as 0.2.0 with
    /// a signature by the test key over `trusted_comment`; answers the package's path.
    std::filesystem::path offer(const std::vector<Entry>& entries, bool announce_length = true,
                                const std::string& trusted_comment = release_comment("0.2.0"));
    /// A package that installs: the launcher and a data file.
    static std::vector<Entry> good_package();

    /// Every path under `folder` (the installation when not given) with its kind and contents or
    /// link target.
    std::map<std::string, std::string> snapshot() const { return snapshot(root_); }
    static std::map<std::string, std::string> snapshot(const std::filesystem::path& folder);
    /// The information and debug records written since the fixture started.
    std::vector<std::string> records() const;

private:
    testing_support::TempDir dir_;
    std::filesystem::path root_;
    ReleaseServer server_;
    SigningKey key_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> records_;
    spdlog::level::level_enum previous_level_;
};

}  // namespace updates_testing
