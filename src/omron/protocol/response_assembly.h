#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "omron/protocol/frames.h"

namespace omron::protocol {

/// Joins response packets from the four RX channels into one frame.
class ResponseAssembly {
public:
    /// Takes one notification from `channel` (0 to 3); true once every expected packet is there.
    bool add(std::size_t channel, const Bytes& value);
    /// The filled packets in channel order, cut to the declared length.
    Bytes frame() const;

private:
    std::array<std::optional<Bytes>, 4> slots_;
    std::size_t expected_packets_ = 1;
    std::optional<std::size_t> declared_length_;
};

}  // namespace omron::protocol
