#pragma once

#include <expected>
#include <optional>

namespace testing_support {

/// The error a result holds, or nothing when it holds a value: comparing this instead of
/// calling `.error()` keeps a wrong success a readable failure rather than undefined behaviour.
template <class T, class E>
std::optional<E> error_of(const std::expected<T, E>& result) {
    if (result) return std::nullopt;
    return result.error();
}

}  // namespace testing_support
