#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "omron/protocol/pairing_key.h"

namespace omron::protocol {

/// Opcodes of the unlock characteristic's 17-byte messages.
inline constexpr std::uint8_t kProgramKeyOpcode = 0x00;
inline constexpr std::uint8_t kAuthenticateOpcode = 0x01;
inline constexpr std::uint8_t kEnterPairingOpcode = 0x02;

/// Answer prefixes that mean success.
inline constexpr std::array<std::uint8_t, 2> kProgramKeyAccepted{0x80, 0x00};
inline constexpr std::array<std::uint8_t, 2> kAuthenticated{0x81, 0x00};
inline constexpr std::array<std::uint8_t, 2> kPairingModeEntered{0x82, 0x00};
/// The monitor is not in its pairing (programming) mode.
inline constexpr std::array<std::uint8_t, 2> kNotInPairingMode{0x82, 0x0F};

std::vector<std::uint8_t> program_key_message(const PairingKey& key);
std::vector<std::uint8_t> authenticate_message(const PairingKey& key);
std::vector<std::uint8_t> enter_pairing_message();

/// Whether a message written to the monitor carries the pairing key, so that only
/// its opcode may be shown in a diagnostic line.
bool carries_key(std::span<const std::uint8_t> message);

/// Whether `answer` begins with `prefix`.
bool starts_with(std::span<const std::uint8_t> answer, std::span<const std::uint8_t> prefix);

}  // namespace omron::protocol
