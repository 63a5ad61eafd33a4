#include "devserver/http_server.h"

#include <sys/socket.h>

#include <algorithm>

#include "devserver/connection_threads.h"

namespace devserver {
namespace {

// The library listens with a queue of 5, which a burst of connections overflows: the kernel then
// drops connection attempts, and each retry costs the client a second or more.
constexpr int kListenQueue = 512;

std::size_t header_bytes(const httplib::Request& request) {
    std::size_t total = request.method.size() + request.target.size() + request.version.size();
    for (const auto& [name, value] : request.headers) total += name.size() + value.size() + 4;  // ": " and CRLF
    return total;
}

}  // namespace

HttpServer::HttpServer(const ServerLimits& limits) {
    new_task_queue = [max = limits.max_connections] { return new ConnectionThreads(max); };
    set_read_timeout(limits.read_timeout);
    // Silence before a request is the keep-alive wait, which the library counts in whole seconds.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(limits.read_timeout).count();
    set_keep_alive_timeout(std::max<time_t>(1, seconds));
    set_payload_max_length(limits.max_body_bytes);
    // An answer goes out in several writes; waiting to coalesce them costs a delayed ACK (40 ms).
    set_tcp_nodelay(true);
    // The library bounds each header line (8 KiB) but not how many lines there are.
    set_pre_routing_handler(
        [max = limits.max_header_bytes](const httplib::Request& request, httplib::Response& response) {
            if (header_bytes(request) <= max) return HandlerResponse::Unhandled;
            response.status = 431;
            response.set_content("Request headers too large", "text/plain");
            return HandlerResponse::Handled;
        });
}

int HttpServer::bind_loopback(int port) {
    const int bound = port == 0 ? bind_to_any_port("127.0.0.1") : (bind_to_port("127.0.0.1", port) ? port : -1);
    // Listening again on a listening socket only changes its queue length.
    if (bound >= 0) ::listen(svr_sock_, kListenQueue);
    return bound;
}

}  // namespace devserver
