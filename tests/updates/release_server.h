#pragma once

#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace updates_testing {

/// Runs `command` through the shell; throws when it fails.
void run(const std::string& command);

/// A minisign key pair made for one test, and signatures made by the real `minisign` tool.
class SigningKey {
public:
    explicit SigningKey(const std::filesystem::path& folder);
    /// Base64 of the public-key file, as the updater's settings hold it.
    std::string public_key_base64() const;
    const std::filesystem::path& secret_file() const { return secret_file_; }
    /// Base64 of the signature file `minisign` writes for `file`.
    std::string sign(const std::filesystem::path& file, bool legacy = false,
                     const std::string& trusted_comment = "moravelle test release") const;

private:
    std::filesystem::path public_file_, secret_file_;
};

/// An entry of a test package.
struct Entry {
    enum class Type { file, sparse_file, directory, symlink, hardlink, fifo, char_device };
    std::string path;
    Type type = Type::file;
    std::string content{};  // file: its bytes; sparse file: its first bytes; symlink/hardlink: the target
    int mode = 0644;
    std::int64_t sparse_size = 0;  // sparse file: the size it claims, all but `content` a hole
};

/// A gzip-compressed tar holding `entries`, written to `file`.
void write_package(const std::filesystem::path& file, const std::vector<Entry>& entries);

std::string read_file(const std::filesystem::path& file);
std::string base64(const std::string& bytes);
std::string unbase64(const std::string& text);

/// A loopback HTTPS server with a certificate from a CA made for the test.
class ReleaseServer {
public:
    ReleaseServer();
    ~ReleaseServer();

    /// The CA file that makes the server trusted (MORAVELLE_UPDATE_CA_FILE).
    std::string ca_file() const { return (dir_ / "ca.pem").string(); }
    std::string url(const std::string& path) const;
    /// The endpoint template the updater is given.
    std::string endpoint() const;

    /// Answers GET `path` with `handler`; replaces an earlier handler for the path.
    void on(const std::string& path, std::function<void(const httplib::Request&, httplib::Response&)> handler);
    /// Answers the endpoint with `manifest` (status 200, JSON).
    void serve_manifest(const std::string& manifest);
    /// Serves `bytes` at `path`, announcing the length or not (chunked).
    void serve_file(const std::string& path, const std::string& bytes, bool announce_length = true);
    /// The query strings the endpoint was asked with.
    std::vector<std::string> endpoint_queries() const;

private:
    void answer(const httplib::Request& request, httplib::Response& response);

    testing_support::TempDir dir_;
    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = -1;
    std::jthread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, std::function<void(const httplib::Request&, httplib::Response&)>> handlers_;
    std::vector<std::string> queries_;
};

}  // namespace updates_testing
