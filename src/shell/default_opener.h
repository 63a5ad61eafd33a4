#pragma once

#include <expected>
#include <string>

namespace shell {

/// Hands an address to the desktop's default handler (browser, mail or phone application).
std::expected<void, std::string> open_with_default_handler(const std::string& url);

}  // namespace shell
