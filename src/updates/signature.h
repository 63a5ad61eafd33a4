#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace updates {

/// An Ed25519 release key as minisign writes it, with its 8-byte key id.
struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

/// The key in `base64_key_file`: the Base64 of a minisign public-key file (a comment line,
/// then the key line).
std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_key_file);

/// Checks `package` against `base64_signature_file` (the Base64 of a minisign signature file)
/// in minisign's order: algorithm, key id, the signature over the package, then the trusted
/// comment's global signature. Each failure has its own text. Answers the trusted comment, which
/// only now may be read.
std::expected<std::string, std::string> verify_signature(std::span<const std::uint8_t> package,
                                                         std::string_view base64_signature_file, const PublicKey& key);

}  // namespace updates
