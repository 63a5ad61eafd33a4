/*
 * Collects a response that arrives split over up to four channels, in any order. Channel 0's first
 * byte declares the frame length, which sets how many packets add() waits for and where frame()
 * cuts.
 */
#include "omron/protocol/response_assembly.h"

#include <algorithm>

namespace omron::protocol {
namespace {

constexpr std::size_t kPacketSize = 16;

}  // namespace

bool ResponseAssembly::add(std::size_t channel, const Bytes& value) {
    if (channel == 0 && !value.empty()) {
        declared_length_ = value.front();
        // Rounds up: 24 bytes need two packets, 65 need five.
        expected_packets_ = (*declared_length_ + kPacketSize - 1) / kPacketSize;
    }
    // A repeated channel replaces its packet; at() throws for a channel above 3.
    slots_.at(channel) = value;
    const std::size_t needed = std::min(expected_packets_, slots_.size());
    for (std::size_t i = 0; i < needed; ++i)
        if (!slots_[i]) return false;
    // A declared length beyond four packets can never be complete.
    return expected_packets_ <= slots_.size();
}

Bytes ResponseAssembly::frame() const {
    Bytes joined;
    const std::size_t needed = std::min(expected_packets_, slots_.size());
    for (std::size_t i = 0; i < needed; ++i)
        if (slots_[i]) joined.insert(joined.end(), slots_[i]->begin(), slots_[i]->end());
    if (declared_length_ && joined.size() > *declared_length_) joined.resize(*declared_length_);
    return joined;
}

}  // namespace omron::protocol
