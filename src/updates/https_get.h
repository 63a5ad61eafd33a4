#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace updates {

/// How the updater talks to its servers.
struct Transport {
    std::optional<std::string> extra_ca_file;  // trusted besides the system's CAs
    std::string user_agent;
    std::chrono::milliseconds connect_timeout{15'000};
    std::chrono::seconds stall_timeout{30};  // no byte for this long ends a transfer
};

struct HttpsRequest {
    std::string url;
    std::string accept{};                       // empty: no Accept header
    std::chrono::milliseconds total_timeout{};  // zero: no limit beyond the stall time-out
};

/// Receives each piece of a successful (2xx) answer's body with the announced length
/// (0 when none was announced); an error text stops the transfer with that text.
using BodySink =
    std::function<std::expected<void, std::string>(std::span<const std::uint8_t> piece, std::uint64_t announced)>;

/// An HTTPS GET that follows HTTPS redirects only. Answers the final status; the body of a
/// status outside 2xx is not passed to `sink`, and no more than `kMaxErrorBodyBytes` of it is
/// read. A request that outlives `total_timeout` fails with a text that names it.
std::expected<long, std::string> https_get(const HttpsRequest& request, const Transport& transport,
                                           const BodySink& sink);

}  // namespace updates
