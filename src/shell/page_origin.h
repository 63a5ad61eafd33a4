#pragma once

#include <string>
#include <string_view>

namespace shell {

/// The packaged page is served under its own scheme and host, so its origin is fixed
/// and no other content can share it.
inline constexpr std::string_view kPageScheme = "moravelle";
inline constexpr std::string_view kPageHost = "app";
inline constexpr std::string_view kPageOrigin = "moravelle://app";

/// "scheme://host[:port]" of an absolute URI (a blob: URI gives its creator's origin);
/// empty when the URI has no host.
std::string origin_of(std::string_view uri);

}  // namespace shell
