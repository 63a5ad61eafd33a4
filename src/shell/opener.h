#pragma once

#include <string_view>

namespace shell {

/// Web, mail and telephone addresses: the only ones handed to the desktop's default handler.
bool is_openable_address(std::string_view url);

}  // namespace shell
