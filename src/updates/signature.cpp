/*
 * Reads minisign key and signature files, each wrapped in an outer layer of Base64, and verifies a
 * package against them with libsodium. Both parsers decode the outer layer, split the text into
 * lines and decode the binary lines again, checking exact sizes before copying fields out.
 * Verification then runs two Ed25519 checks with the same key, one over the package or its hash
 * and one over the first signature joined with the trusted comment. The comment is returned only
 * when both pass.
 */
#include "updates/signature.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

#include <fmt/format.h>

namespace updates {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Two algorithm bytes, eight key id bytes, then the signature: 74 bytes in all. The key line has
// the same layout with a 32-byte key, so 42.
constexpr std::size_t kSignatureLineBytes = 2 + 8 + crypto_sign_BYTES;
constexpr std::size_t kKeyLineBytes = 2 + 8 + crypto_sign_PUBLICKEYBYTES;

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    // Rounded up to leave room for an incomplete last group: 10 characters get 9 bytes. The vector
    // is cut to the decoded length afterwards.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Line breaks are skipped, so a signature wrapped by `base64` without -w0 still reads.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), "\r\n", &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

/// The lines of a minisign file, without line ends; a final line end is optional.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

// minisign shows key ids as the little-endian 64-bit number in upper-case hex.
std::string key_id_text(std::span<const std::uint8_t, 8> id) {
    // Walks from the last byte to the first: an id stored as 01 02 03 04 05 06 07 08 reads
    // 0807060504030201.
    std::string text;
    for (std::size_t i = id.size(); i-- > 0;) text += fmt::format("{:02X}", id[i]);
    return text;
}

struct SignatureFile {
    std::array<std::uint8_t, 2> algorithm;
    std::array<std::uint8_t, 8> key_id;
    std::array<std::uint8_t, crypto_sign_BYTES> signature;
    std::string trusted_comment;
    std::array<std::uint8_t, crypto_sign_BYTES> global_signature;
};

std::expected<SignatureFile, std::string> parse_signature_file(std::string_view base64_file) {
    // Holds the decoded bytes that `text` and `lines` look into, so it has to stay alive until
    // parsing ends.
    const auto file = decode_base64(base64_file);
    if (!file) return std::unexpected("the update signature is not valid Base64");
    const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
    const std::vector<std::string_view> lines = lines_of(text);
    const auto malformed = [](std::string_view why) {
        return std::unexpected(fmt::format("the update signature is not a minisign signature: {}", why));
    };
    if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix))
        return malformed("expected an untrusted comment, a signature, a trusted comment and a global signature");
    const auto signature = decode_base64(lines[1]);
    if (!signature || signature->size() != kSignatureLineBytes) return malformed("the signature line is malformed");
    const auto global = decode_base64(lines[3]);
    if (!global || global->size() != crypto_sign_BYTES) return malformed("the global signature is malformed");

    SignatureFile parsed{};
    // The fields sit at offsets 0, 2 and 10; the exact size check above keeps these copies within
    // the line.
    std::memcpy(parsed.algorithm.data(), signature->data(), 2);
    std::memcpy(parsed.key_id.data(), signature->data() + 2, 8);
    std::memcpy(parsed.signature.data(), signature->data() + 10, crypto_sign_BYTES);
    // Copied into a string of its own, without the prefix, because the decoded file is gone once
    // this function returns.
    parsed.trusted_comment = lines[2].substr(kTrustedPrefix.size());
    std::memcpy(parsed.global_signature.data(), global->data(), crypto_sign_BYTES);
    return parsed;
}

bool ed25519_verify(std::span<const std::uint8_t, crypto_sign_BYTES> signature, std::span<const std::uint8_t> message,
                    const PublicKey& key) {
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.key.data()) == 0;
}

}  // namespace

std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_key_file) {
    // Calling this again after a successful start is harmless: it then returns 1, and only a
    // negative result is a failure.
    if (sodium_init() < 0) return std::unexpected("the signature library could not start");
    const auto file = decode_base64(base64_key_file);
    if (!file) return std::unexpected("the update public key is not valid Base64");
    const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
    const std::vector<std::string_view> lines = lines_of(text);
    // A wrong line count or comment line becomes an empty result, so it ends in the same error as
    // a bad key line.
    const auto key_line =
        lines.size() == 2 && lines[0].starts_with(kUntrustedPrefix) ? decode_base64(lines[1]) : std::nullopt;
    // The size is tested before the first two bytes are read, so a short or empty line is never
    // indexed.
    if (!key_line || key_line->size() != kKeyLineBytes || (*key_line)[0] != 'E' || (*key_line)[1] != 'd')
        return std::unexpected("the update public key is not a minisign Ed25519 public key");
    PublicKey key;
    std::memcpy(key.key_id.data(), key_line->data() + 2, key.key_id.size());
    std::memcpy(key.key.data(), key_line->data() + 10, key.key.size());
    return key;
}

std::expected<std::string, std::string> verify_signature(std::span<const std::uint8_t> package,
                                                         std::string_view base64_signature_file, const PublicKey& key) {
    if (sodium_init() < 0) return std::unexpected("the signature library could not start");
    const auto file = parse_signature_file(base64_signature_file);
    if (!file) return std::unexpected(file.error());

    // "Ed" signs the package itself, "ED" its BLAKE2b-512 hash (minisign's default for big files).
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    // Views either the package or `hash`, which is declared outside the branches so that it still
    // exists when the signature is checked.
    std::span<const std::uint8_t> message;
    if (file->algorithm == std::array<std::uint8_t, 2>{'E', 'd'}) {
        message = package;
    } else if (file->algorithm == std::array<std::uint8_t, 2>{'E', 'D'}) {
        // The null key of length 0 selects the plain, unkeyed hash; the 64-byte buffer sets its
        // length to 512 bits.
        crypto_generichash(hash.data(), hash.size(), package.data(), package.size(), nullptr, 0);
        message = hash;
    } else {
        return std::unexpected("the update signature uses an unsupported signature algorithm");
    }
    // Compared before the signature so that a package signed with a different key gets a message
    // naming both ids instead of a plain mismatch.
    if (file->key_id != key.key_id)
        return std::unexpected(fmt::format("the update was signed with another key (key id {}, expected {})",
                                           key_id_text(file->key_id), key_id_text(key.key_id)));
    if (!ed25519_verify(file->signature, message, key))
        return std::unexpected("the update signature does not match the downloaded package");

    // The global signature covers the 64 signature bytes followed by the comment text without its
    // prefix. This ties the comment to this very signature, so a comment taken from another
    // signature file fails.
    std::vector<std::uint8_t> signed_comment(file->signature.begin(), file->signature.end());
    signed_comment.insert(signed_comment.end(), file->trusted_comment.begin(), file->trusted_comment.end());
    if (!ed25519_verify(file->global_signature, signed_comment, key))
        return std::unexpected("the trusted comment of the update signature does not verify");
    return file->trusted_comment;
}

}  // namespace updates
