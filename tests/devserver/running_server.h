#pragma once

#include <functional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "devserver/dev_server.h"

namespace devserver_testing {

inline constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

/// A dev server listening on a free loopback port for one test, stopped on destruction.
class RunningServer {
public:
    /// `add_routes` runs before binding, where extra routes must be added.
    explicit RunningServer(lib::Dispatcher& dispatcher,
                           const std::function<void(devserver::DevServer&)>& add_routes = {},
                           devserver::ServerLimits limits = {})
        : server_(dispatcher, kToken, limits) {
        if (add_routes) add_routes(server_);
        port_ = server_.bind(0);
        thread_ = std::jthread([this] { server_.listen(); });
    }
    ~RunningServer() { server_.stop(); }

    int port() const { return port_; }
    httplib::Client client() const { return httplib::Client("127.0.0.1", port_); }
    static httplib::Headers auth() { return {{"Authorization", std::string("Bearer ") + kToken}}; }

    /// POSTs a command with the token; the raw answer text, or empty when the transport failed.
    std::string invoke_text(const std::string& command, const nlohmann::json& args = nlohmann::json::object()) const {
        const nlohmann::json body{{"cmd", command}, {"args", args}};
        auto response = client().Post("/invoke", auth(), body.dump(), "application/json");
        return response ? response->body : std::string();
    }

    nlohmann::json invoke(const std::string& command, const nlohmann::json& args = nlohmann::json::object()) const {
        return nlohmann::json::parse(invoke_text(command, args), nullptr, false);
    }

private:
    devserver::DevServer server_;
    int port_ = -1;
    std::jthread thread_;
};

}  // namespace devserver_testing
