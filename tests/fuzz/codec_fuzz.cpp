// libFuzzer entry point for the parts of the codec that read monitor bytes. The same input is read
// three ways: as one response frame, as 14-byte record slots, and as a run of notifications
// (channel byte, length byte, value) for the response assembly.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "omron/protocol/frames.h"
#include "omron/protocol/record.h"
#include "omron/protocol/response_assembly.h"

namespace {

using omron::protocol::Bytes;

void check_payload(std::span<const std::uint8_t> frame) {
    if (auto payload = omron::protocol::extract_payload(frame)) {
        // The payload is exactly the declared count, taken from inside the frame.
        if (payload->size() != frame[5] || payload->size() + 6 > frame.size()) __builtin_trap();
    }
}

void check_records(std::span<const std::uint8_t> input) {
    for (std::size_t offset = 0; offset + omron::protocol::kRecordSlotSize <= input.size();
         offset += omron::protocol::kRecordSlotSize) {
        const auto record = omron::protocol::parse_record(input.subspan(offset, omron::protocol::kRecordSlotSize));
        if (!record) continue;
        // A decoded reading always carries a well-formed local time within its field ranges.
        const std::string& t = record->taken_at;
        if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':')
            __builtin_trap();
        if (record->systolic < 25 || record->systolic > 280) __builtin_trap();
    }
}

void check_assembly(std::span<const std::uint8_t> input) {
    omron::protocol::ResponseAssembly assembly;
    std::size_t delivered = 0;
    while (input.size() >= 2) {
        const std::size_t channel = input[0] % 4;  // the link only knows four RX channels
        const Bytes value(input.begin() + 2, input.begin() + 2 + std::min<std::size_t>(input[1], input.size() - 2));
        input = input.subspan(2 + value.size());
        delivered += value.size();
        const bool complete = assembly.add(channel, value);
        const Bytes frame = assembly.frame();
        // Never more than what arrived; a complete frame fits the four packets it was declared in.
        if (frame.size() > delivered) __builtin_trap();
        if (complete && frame.size() > 64) __builtin_trap();
        if (complete) {
            check_payload(frame);
            return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    check_payload(input);
    check_records(input);
    check_assembly(input);
    return 0;
}
