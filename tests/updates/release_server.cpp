/*
 * Supplies what updater tests need in place of a real release host: signatures, tar packages and a
 * loopback HTTPS server. Keys and certificates come from the external minisign and openssl
 * programs, started through `run`, which throws when a command fails. The server works on its own
 * threads and looks up each request in a handler table that a test can change while it runs. One
 * mutex guards that table and the list of recorded queries.
 */
#include "updates/release_server.h"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace updates_testing {

namespace fs = std::filesystem;

// The fixture's own openssl and minisign lines, never outside text.
void run(const std::string& command) {
    // NOLINTNEXTLINE(bugprone-command-processor)
    if (std::system(("(" + command + ") >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string base64(const std::string& bytes) {
    // The length macro counts the terminating zero: 3 bytes need 4 characters and so 5 places, and
    // the last is cut off below.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating zero
    return text;
}

std::string unbase64(const std::string& text) {
    // Decoded data is shorter than its base64 text, so the text's size is room enough; `length`
    // then gives the real size.
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    // No characters are set to be ignored and no end pointer is passed, so a line break or
    // trailing text makes decoding fail.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        throw std::runtime_error("not base64");
    bytes.resize(length);
    return bytes;
}

SigningKey::SigningKey(const fs::path& folder) : public_file_(folder / "test.pub"), secret_file_(folder / "test.key") {
    // `-W` creates the key without a password, so neither this command nor a later signing stops
    // to ask for one.
    run("minisign -G -W -p '" + public_file_.string() + "' -s '" + secret_file_.string() + "'");
}

std::string SigningKey::public_key_base64() const { return base64(read_file(public_file_)); }

// The signature is written beside the file, and signing the same file again replaces it. The
// comment is placed between single quotes in a shell command, so it must not contain one itself.
std::string SigningKey::sign(const fs::path& file, bool legacy, const std::string& trusted_comment) const {
    const fs::path signature = file.string() + ".minisig";
    run("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + secret_file_.string() + "' -t '" +
        trusted_comment + "' -x '" + signature.string() + "' -m '" + file.string() + "'");
    return base64(read_file(signature));
}

void write_package(const fs::path& file, const std::vector<Entry>& entries) {
    // The smart pointers free the writer and each entry even when a step below throws.
    const std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
    archive_write_add_filter_gzip(writer.get());
    archive_write_set_format_pax_restricted(writer.get());
    if (archive_write_open_filename(writer.get(), file.c_str()) != ARCHIVE_OK) throw std::runtime_error("open");
    for (const Entry& item : entries) {
        const std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                                  archive_entry_free);
        archive_entry_set_pathname(entry.get(), item.path.c_str());
        // The mode goes in as given, including bits such as set-user-id in 04775, so tests can
        // build packages with unwanted permissions.
        archive_entry_set_perm(entry.get(), static_cast<mode_t>(item.mode));
        switch (item.type) {
            case Entry::Type::file:
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                // The size belongs in the header, so it has to be known before the header is
                // written.
                archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.content.size()));
                break;
            case Entry::Type::sparse_file:
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                archive_entry_set_size(entry.get(), item.sparse_size);
                // Declares the content as the one data region, starting at offset 0. With 3 bytes
                // of content and a `sparse_size` of 1000, the other 997 bytes are a hole and the
                // package stays small.
                archive_entry_sparse_add_entry(entry.get(), 0, static_cast<la_int64_t>(item.content.size()));
                break;
            case Entry::Type::directory:
                archive_entry_set_filetype(entry.get(), AE_IFDIR);
                break;
            case Entry::Type::symlink:
                archive_entry_set_filetype(entry.get(), AE_IFLNK);
                archive_entry_set_symlink(entry.get(), item.content.c_str());
                break;
            case Entry::Type::hardlink:
                // tar has a hard link as an entry that names another path; it gets no size and no
                // data of its own.
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                archive_entry_set_hardlink(entry.get(), item.content.c_str());
                break;
            case Entry::Type::fifo:
                archive_entry_set_filetype(entry.get(), AE_IFIFO);
                break;
            case Entry::Type::char_device:
                archive_entry_set_filetype(entry.get(), AE_IFCHR);
                break;
        }
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK) throw std::runtime_error("header");
        if (item.type == Entry::Type::file || item.type == Entry::Type::sparse_file)
            archive_write_data(writer.get(), item.content.data(), item.content.size());
    }
    archive_write_close(writer.get());
}

ReleaseServer::ReleaseServer() {
    const std::string d = dir_.path().string();
    // A CA and a server certificate for 127.0.0.1 signed by it, made afresh for this test.
    run("cd '" + d +
        "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem"
        " -days 2 -subj '/CN=Moravelle test CA'"
        " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr"
        " -subj '/CN=127.0.0.1'"
        " && printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > server.ext"
        " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2"
        " -extfile server.ext");
    // The server loads both files as it is constructed, so the openssl commands must have
    // finished.
    server_ = std::make_unique<httplib::SSLServer>((dir_ / "server.pem").c_str(), (dir_ / "server.key").c_str());
    if (!server_->is_valid()) throw std::runtime_error("TLS server not valid");
    // One route takes every GET path and the choice is made per request, so handlers can be added
    // after the server has started.
    server_->Get(".*",
                 [this](const httplib::Request& request, httplib::Response& response) { answer(request, response); });
    // Binding happens before the thread starts, so `url` has the port once the constructor
    // returns. The system picks a free port, which lets test processes run side by side.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::jthread([this] { server_->listen_after_bind(); });
}

// Makes `listen_after_bind` return. Without it the thread's join on destruction would wait
// forever.
ReleaseServer::~ReleaseServer() { server_->stop(); }

std::string ReleaseServer::url(const std::string& path) const {
    // Uses the numeric address because the certificate is issued for 127.0.0.1.
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::string ReleaseServer::endpoint() const {
    // The placeholders stay in the text for the updater to fill in.
    return url("/updates/latest?target={{target}}&arch={{arch}}&current_version={{current_version}}");
}

void ReleaseServer::on(const std::string& path,
                       std::function<void(const httplib::Request&, httplib::Response&)> handler) {
    std::scoped_lock lock(mutex_);
    handlers_[path] = std::move(handler);
}

void ReleaseServer::answer(const httplib::Request& request, httplib::Response& response) {
    // The handler is copied under the lock and called after it is released, so a handler may
    // itself call `on` without a deadlock, and a slow one doesn't hold up other requests.
    std::function<void(const httplib::Request&, httplib::Response&)> handler;
    {
        std::scoped_lock lock(mutex_);
        // Recorded before the lookup, so a request that ends in 404 is listed too.
        if (request.path == "/updates/latest") {
            std::string query;
            // The parameters arrive decoded and sorted by name, whatever their order in the
            // request: `target=linux&arch=x86_64` is recorded as `arch=x86_64&target=linux`.
            for (const auto& [key, value] : request.params)
                query.append(query.empty() ? "" : "&").append(key).append("=").append(value);
            queries_.push_back(query);
        }
        if (auto found = handlers_.find(request.path); found != handlers_.end()) handler = found->second;
    }
    if (handler)
        handler(request, response);
    else
        response.status = 404;
}

void ReleaseServer::serve_manifest(const std::string& manifest) {
    // The text is captured by value because the handler runs after this call has returned.
    on("/updates/latest", [manifest](const httplib::Request&, httplib::Response& response) {
        response.set_content(manifest, "application/json");
    });
}

void ReleaseServer::serve_file(const std::string& path, const std::string& bytes, bool announce_length) {
    on(path, [bytes, announce_length](const httplib::Request&, httplib::Response& response) {
        if (announce_length) {
            response.set_content(bytes, "application/octet-stream");
            return;
        }
        // The provider is called again with the number of bytes sent so far until it reports the
        // end. For 10000 bytes it sends 4096, 4096 and 1808, then finishes; empty content finishes
        // at once.
        response.set_chunked_content_provider(
            "application/octet-stream", [bytes](std::size_t offset, httplib::DataSink& sink) {
                if (offset < bytes.size())
                    sink.write(bytes.data() + offset, std::min<std::size_t>(4096, bytes.size() - offset));
                else
                    sink.done();
                return true;
            });
    });
}

std::vector<std::string> ReleaseServer::endpoint_queries() const {
    // Returns a copy made under the lock, so the caller can read it while requests still arrive.
    std::scoped_lock lock(mutex_);
    return queries_;
}

}  // namespace updates_testing
