#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include <httplib.h>

#include "lib/command_message.h"
#include "lib/dispatcher.h"

namespace devserver {

/// The command dispatcher behind loopback HTTP, for browser tests and headless driving.
/// Every request but the page's assets must carry the token; requests from another
/// origin are refused, so a web page elsewhere cannot drive the core.
/// What one client may cost: a client that sends nothing for `read_timeout` is dropped, request
/// headers and bodies beyond their sizes are refused, and each connection is served on its own
/// thread, up to `max_connections`.
struct ServerLimits {
    std::chrono::milliseconds read_timeout{5000};
    std::size_t max_header_bytes = 16 * 1024;
    std::size_t max_body_bytes = lib::kCommandMessageLimits.max_bytes;
    std::size_t max_connections = 512;
};

class DevServer {
public:
    DevServer(lib::Dispatcher& dispatcher, std::string token, ServerLimits limits = {});

    /// Binds 127.0.0.1:`port` (0 = any free port) and returns the bound port, or -1.
    int bind(int port);
    /// Serves until `stop`; blocks.
    void listen();
    void stop();

    std::string url() const;
    const std::string& token() const { return token_; }

    /// Adds a route behind the same token and origin checks; call before `bind`.
    void add_protected(const std::string& method, const std::string& path,
                       std::function<void(const httplib::Request&, httplib::Response&)> handler);

private:
    /// True when the request may proceed; otherwise `response` already holds 401 or 403.
    bool admit(const httplib::Request& request, httplib::Response& response) const;
    void invoke(const httplib::Request& request, httplib::Response& response);

    lib::Dispatcher& dispatcher_;
    std::string token_;
    int port_ = -1;
    httplib::Server server_;
};

/// 32 random hex digits.
std::string random_token();

}  // namespace devserver
