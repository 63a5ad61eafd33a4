/*
 * Answers page assets, dispatcher commands and added routes over loopback HTTP. Commands and added
 * routes pass through admit, which writes the refusal itself, so their handlers run only for
 * accepted requests; assets skip that check. The order of calls matters: protected routes first,
 * then bind, which adds the catch-all asset route and fixes the port that admit and url use, then
 * listen.
 */
#include "devserver/dev_server.h"

#include <array>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "lib/command_message.h"
#include "lib/embedded_assets.h"

namespace devserver {
namespace {

// Compares without an early exit, so response timing does not reveal the token.
bool same_secret(std::string_view given, std::string_view expected) {
    if (given.size() != expected.size()) return false;
    unsigned char diff = 0;
    // XOR leaves a bit set wherever two bytes differ and OR keeps it, so diff ends at zero only
    // when every byte matched.
    for (std::size_t i = 0; i < given.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return diff == 0;
}

void send_json(httplib::Response& response, int status, const nlohmann::ordered_json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

}  // namespace

std::string random_token() {
    std::array<unsigned char, 16> bytes{};
    std::ifstream urandom("/dev/urandom", std::ios::binary);
    urandom.read(reinterpret_cast<char*>(bytes.data()), bytes.size());
    std::string token;
    // Two digits a byte with the leading zero kept, so 0x0a gives "0a" and 16 bytes give 32
    // digits.
    for (unsigned char b : bytes) token += fmt::format("{:02x}", b);
    return token;
}

DevServer::DevServer(lib::Dispatcher& dispatcher, std::string token, ServerLimits limits)
    : dispatcher_(dispatcher), token_(std::move(token)), server_(limits) {
    // The handler keeps a pointer to this object, so the object must stay where it is while
    // requests are served.
    server_.Post("/invoke", [this](const httplib::Request& request, httplib::Response& response) {
        if (admit(request, response)) invoke(request, response);
    });
}

int DevServer::bind(int port) {
    // Registered last: httplib tries routes in order, and this one matches every path.
    server_.Get(R"(/.*)", [](const httplib::Request& request, httplib::Response& response) {
        const auto asset = lib::find_embedded_asset(request.path);
        if (!asset) {
            response.status = 404;
            response.set_content("Not found", "text/plain");
            return;
        }
        // A sized content provider is sent as it is: httplib would otherwise compress the
        // script on every request, which costs seconds on a loopback page load.
        const auto bytes = asset->bytes;
        // The library may ask for the body in pieces, so each call writes from the offset it is
        // given.
        response.set_content_provider(bytes.size(), std::string(asset->mime),
                                      [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                          return sink.write(reinterpret_cast<const char*>(bytes.data()) + offset,
                                                            length);
                                      });
    });
    // With port 0 the real number is known only now; admit needs it to recognise the page's own
    // origin.
    port_ = server_.bind_loopback(port);
    return port_;
}

void DevServer::listen() { server_.listen_after_bind(); }

void DevServer::stop() { server_.stop(); }

// The token travels in the fragment, which browsers do not send when they request the page.
std::string DevServer::url() const { return fmt::format("http://127.0.0.1:{}/#token={}", port_, token_); }

void DevServer::add_protected(const std::string& method, const std::string& path,
                              std::function<void(const httplib::Request&, httplib::Response&)> handler) {
    auto guarded = [this, handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
        if (admit(request, response)) handler(request, response);
    };
    if (method == "GET")
        server_.Get(path, guarded);
    else
        server_.Post(path, guarded);
}

bool DevServer::admit(const httplib::Request& request, httplib::Response& response) const {
    if (request.has_header("Origin") &&
        request.get_header_value("Origin") != fmt::format("http://127.0.0.1:{}", port_)) {
        response.status = 403;
        response.set_content("Forbidden origin", "text/plain");
        return false;
    }
    const std::string authorization = request.get_header_value("Authorization");
    constexpr std::string_view scheme = "Bearer ";
    // A missing header reads as an empty string and fails the prefix test. That test runs first,
    // so substr(7) cannot start past the end of a short value.
    if (!authorization.starts_with(scheme) ||
        !same_secret(std::string_view(authorization).substr(scheme.size()), token_)) {
        response.status = 401;
        response.set_content("Unauthorized", "text/plain");
        return false;
    }
    return true;
}

void DevServer::invoke(const httplib::Request& request, httplib::Response& response) {
    const auto parsed = util::parse_bounded_json(request.body, lib::kCommandMessageLimits);
    if (!parsed)
        return send_json(response, 400, {{"ok", false}, {"error", fmt::format("Invalid body: {}", parsed.error())}});
    const nlohmann::json& body = *parsed;
    // The order matters: looking up "cmd" is valid only once the body is known to be an object
    // that contains it.
    if (!body.is_object() || !body.contains("cmd") || !body["cmd"].is_string())
        return send_json(response, 400, {{"ok", false}, {"error", R"(Body must be a JSON object with a text "cmd")"}});
    // Arguments that are not an object are the bridge's to refuse, in its own words.
    const nlohmann::json args =
        body.contains("args") && !body["args"].is_null() ? body["args"] : nlohmann::json::object();
    const std::string command = body["cmd"].get<std::string>();
    const lib::CommandResult result = dispatcher_.call(command, args);
    nlohmann::ordered_json answer;
    if (result) {
        answer["ok"] = true;
        answer["value"] = *result;
    } else {
        answer["ok"] = false;
        answer["error"] = result.error();
    }
    // A command that fails is still answered with 200 and "ok" false; 400 is kept for bodies that
    // do not form a command.
    send_json(response, 200, answer);
}

}  // namespace devserver
