/*
 * Builds the opcode-plus-body messages for the unlock characteristic and classifies messages and
 * answers by their leading bytes.
 */
#include "omron/protocol/unlock_messages.h"

#include <algorithm>

namespace omron::protocol {
namespace {

constexpr std::size_t kMessageSize = 17;

std::vector<std::uint8_t> message(std::uint8_t opcode, std::span<const std::uint8_t> body) {
    std::vector<std::uint8_t> out(1 + body.size());
    out[0] = opcode;
    std::ranges::copy(body, out.begin() + 1);
    return out;
}

}  // namespace

std::vector<std::uint8_t> program_key_message(const PairingKey& key) { return message(kProgramKeyOpcode, key); }

std::vector<std::uint8_t> authenticate_message(const PairingKey& key) { return message(kAuthenticateOpcode, key); }

// A value-initialised key as the body gives this message the same 17 bytes as the other two.
std::vector<std::uint8_t> enter_pairing_message() { return message(kEnterPairingOpcode, PairingKey{}); }

// The pairing request has this size too, so the opcode decides; a new message that holds a key
// must be added to this test.
bool carries_key(std::span<const std::uint8_t> message) {
    return message.size() == kMessageSize && (message[0] == kProgramKeyOpcode || message[0] == kAuthenticateOpcode);
}

// The size test comes first because std::equal would read past the end of a shorter answer.
bool starts_with(std::span<const std::uint8_t> answer, std::span<const std::uint8_t> prefix) {
    return answer.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), answer.begin());
}

}  // namespace omron::protocol
