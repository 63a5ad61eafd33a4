#pragma once

#include <functional>
#include <string>

#include <httplib.h>

#include "devserver/http_server.h"
#include "lib/dispatcher.h"

namespace devserver {

/// The command dispatcher behind loopback HTTP, for browser tests and headless driving.
/// Every request but the page's assets must carry the token; requests from another
/// origin are refused, so a web page elsewhere cannot drive the core.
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
    HttpServer server_;
};

/// 32 random hex digits.
std::string random_token();

}  // namespace devserver
