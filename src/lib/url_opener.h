#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace lib {

/// Hands a web, mail or telephone address to the desktop's default handler.
using UrlOpener = std::function<std::expected<void, std::string>(const std::string& url)>;

/// Web, mail and telephone addresses: the only ones handed to the desktop's default handler.
bool is_openable_address(std::string_view url);

}  // namespace lib
