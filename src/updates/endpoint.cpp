/*
 * Builds the update address from its template and tests whether an address uses https. Each
 * placeholder is replaced wherever it occurs, by a value escaped for use in a URL.
 */
#include "updates/endpoint.h"

#include <array>
#include <cctype>
#include <utility>

#include <fmt/format.h>

#include "util/text.h"

namespace updates {
namespace {

// Works byte by byte, so "1.0+5" becomes "1.0%2B5" and a multi-byte UTF-8 character becomes
// several escapes.
std::string percent_encode(std::string_view value) {
    std::string encoded;
    for (const unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            encoded += static_cast<char>(c);
        else
            encoded += fmt::format("%{:02X}", c);
    }
    return encoded;
}

}  // namespace

std::string fill_endpoint(std::string_view endpoint, const EndpointValues& values) {
    const std::array<std::pair<std::string_view, const std::string*>, 4> placeholders{{
        {"current_version", &values.current_version},
        {"target", &values.target},
        {"arch", &values.arch},
        {"bundle_type", &values.bundle_type},
    }};
    std::string filled(endpoint);
    for (const auto& [name, value] : placeholders) {
        const std::string encoded = percent_encode(*value);
        // Doubled braces are literal in fmt, so the first form comes out as {{target}}; the others
        // match braces that were already escaped. Each search resumes after the inserted text, so
        // a replacement cannot loop on itself.
        for (const std::string& form : {fmt::format("{{{{{}}}}}", name), fmt::format("%7B%7B{}%7D%7D", name),
                                        fmt::format("%7b%7b{}%7d%7d", name)})
            for (std::size_t at = filled.find(form); at != std::string::npos;
                 at = filled.find(form, at + encoded.size()))
                filled.replace(at, form.size(), encoded);
    }
    return filled;
}

bool is_https_url(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    return url.size() > scheme.size() && util::ascii_iequal(url.substr(0, scheme.size()), scheme);
}

}  // namespace updates
