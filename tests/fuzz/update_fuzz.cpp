// Feeds arbitrary text to what the updater reads from the network: the release manifest and the
// package's signature file (and the public-key file, which comes from the settings).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "updates/endpoint.h"
#include "updates/manifest.h"
#include "updates/signature.h"

namespace {

// A key made for the corpus only; tests/fuzz-corpus/update_fuzz holds signatures of kPackage by it.
constexpr std::string_view kPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOThCQjQ1NDA0MTAwM0EwMgpSV1FDT2dCQlFFVzdtRUlDdlAzYTA1U2VvNkJFb"
    "lNzNm94c1JYZktnZFpOZ3R6RTVTeE1rQi83RAo=";
constexpr std::string_view kPackage = "moravelle fuzz package";

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void check_manifest(std::string_view text) {
    static const updates::Version current = *updates::parse_version("0.1.6");
    static const std::vector<std::string> platforms{"linux-x86_64-tarball", "linux-x86_64"};
    const auto release = updates::read_manifest(text, current, platforms);
    if (!release || !*release) return;
    // A release is offered only when it is newer, and only from an HTTPS address.
    const auto offered = updates::parse_version((*release)->version);
    if (!offered || *offered <= current) __builtin_trap();
    if (!updates::is_https_url((*release)->url)) __builtin_trap();
}

void check_signature(std::string_view text) {
    static const updates::PublicKey key = updates::parse_public_key(kPublicKey).value();
    if (!updates::verify_signature(bytes_of(kPackage), text, key)) return;
    // A signature that verifies binds the package: one changed byte and it no longer does.
    std::string changed(kPackage);
    changed.back() ^= 1;
    if (updates::verify_signature(bytes_of(changed), text, key)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_manifest(text);
    check_signature(text);
    (void)updates::parse_public_key(text);
    return 0;
}
