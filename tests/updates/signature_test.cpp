/*
 * Signs a small package with a freshly made key and checks what verify_signature accepts, which
 * trusted comment it returns and which error each damaged signature gives. The fixture writes the
 * package to disk for the signing tool and keeps the same bytes in memory for the verifier. A last
 * test parses the release key that is compiled into the program.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"
#include "updates/release_server.h"
#include "updates/signature.h"

namespace {

using updates_testing::base64;
using updates_testing::read_file;

// The span borrows the string's bytes, so the string must outlive it.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class SignatureTest : public testing::Test {
protected:
    // The body runs after every member is initialised, so package_ is ready here although it is
    // declared last.
    SignatureTest() { std::ofstream(dir_ / "package") << package_; }

    testing_support::TempDir dir_;
    // Members are built in declaration order: the folder must exist before the key is made in it,
    // and key_ is parsed from what signer_ made.
    updates_testing::SigningKey signer_{dir_.path()};
    updates::PublicKey key_ = updates::parse_public_key(signer_.public_key_base64()).value();
    std::string package_ = "package bytes";
};

TEST_F(SignatureTest, AcceptsPrehashedAndLegacySignaturesByTheKey) {
    // What verifies is the package and the trusted comment, which comes back to be read.
    EXPECT_EQ(
        updates::verify_signature(bytes_of(package_), signer_.sign(dir_ / "package", false, "moravelle 1.0.0"), key_)
            .value_or("refused"),
        "moravelle 1.0.0");
    EXPECT_TRUE(updates::verify_signature(bytes_of(package_), signer_.sign(dir_ / "package", /*legacy=*/true), key_));
    // As `base64` writes it by default: wrapped at 76 characters.
    std::string wrapped = signer_.sign(dir_ / "package");
    // The step is 77 because each inserted newline shifts the rest by one: breaks go in at 76,
    // then 153, which leaves 76 characters between them.
    for (std::size_t at = 76; at < wrapped.size(); at += 77) wrapped.insert(at, "\n");
    EXPECT_TRUE(updates::verify_signature(bytes_of(package_), wrapped + "\n", key_));
}

TEST_F(SignatureTest, RefusesWhatIsNotASignatureFile) {
    const std::pair<std::string, std::string> cases[] = {
        {"not base64!", "the update signature is not valid Base64"},
        {base64("untrusted comment: x\n"),
         "the update signature is not a minisign signature: expected an untrusted comment, a signature, a trusted "
         "comment and a global signature"},
        {base64("untrusted comment: x\nRWQ=\ntrusted comment: y\nAAAA\n"),
         "the update signature is not a minisign signature: the signature line is malformed"},
    };
    for (const auto& [file, error] : cases)
        EXPECT_EQ(updates::verify_signature(bytes_of(package_), file, key_).error(), error);
}

TEST_F(SignatureTest, RefusesAnUnknownAlgorithm) {
    // Called for the signature file it leaves beside the package; the returned Base64 is not
    // needed.
    signer_.sign(dir_ / "package");
    std::string file = read_file(dir_ / "package.minisig");
    // The second line holds the signature itself: it runs from just past the first newline to the
    // next one.
    const std::size_t start = file.find('\n') + 1, end = file.find('\n', start);
    std::string line = updates_testing::unbase64(file.substr(start, end - start));
    // Altering this byte of the decoded line keeps its length, so the line still parses and the
    // algorithm is what gets refused.
    line[1] = 'X';
    file.replace(start, end - start, base64(line));
    EXPECT_EQ(updates::verify_signature(bytes_of(package_), base64(file), key_).error(),
              "the update signature uses an unsupported signature algorithm");
}

TEST(PublicKeyTest, TheBuiltInReleaseKeyIsAMinisignKey) {
    const auto key = updates::parse_public_key(MORAVELLE_RELEASE_KEY);
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(updates::parse_public_key("").error(), "the update public key is not a minisign Ed25519 public key");
    EXPECT_EQ(updates::parse_public_key("%%%").error(), "the update public key is not valid Base64");
}

}  // namespace
