#pragma once

#include <chrono>
#include <cstddef>

#include <httplib.h>

#include "lib/command_message.h"

namespace devserver {

/// What one client may cost. A client silent for `read_timeout` (whole seconds, at least one,
/// between requests) is dropped; headers and bodies beyond their sizes are refused; each
/// connection is served on its own thread, up to `max_connections` at once.
struct ServerLimits {
    std::chrono::milliseconds read_timeout{5000};
    std::size_t max_header_bytes = 16 * 1024;
    std::size_t max_body_bytes = lib::kCommandMessageLimits.max_bytes;
    std::size_t max_connections = 512;
};

/// The HTTP library's server held to `ServerLimits`, so that idle, slow or oversized clients
/// cannot starve the others, on 127.0.0.1 only.
class HttpServer : public httplib::Server {
public:
    explicit HttpServer(const ServerLimits& limits);

    /// Binds 127.0.0.1:`port` (0 = any free port) and returns the bound port, or -1.
    int bind_loopback(int port);
};

}  // namespace devserver
