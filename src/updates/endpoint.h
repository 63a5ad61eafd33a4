#pragma once

#include <string>
#include <string_view>

namespace updates {

/// What the endpoint's placeholders stand for on this machine.
struct EndpointValues {
    std::string current_version;
    std::string target;       // the operating system: "linux"
    std::string arch;         // the machine: "x86_64", "aarch64"
    std::string bundle_type;  // the installed package kind
};

/// The endpoint with {{current_version}}, {{target}}, {{arch}} and {{bundle_type}} replaced,
/// in their plain and percent-encoded forms; values are percent-encoded.
std::string fill_endpoint(std::string_view endpoint, const EndpointValues& values);

/// True for an absolute https: URL; updates travel over nothing else.
bool is_https_url(std::string_view url);

}  // namespace updates
