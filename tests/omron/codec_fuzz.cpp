// libFuzzer entry point for the parts of the codec that read monitor bytes.

#include <cstddef>
#include <cstdint>
#include <span>

#include "omron/protocol/frames.h"
#include "omron/protocol/record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);

    if (auto payload = omron::protocol::extract_payload(input)) {
        // The payload is exactly the declared count, taken from inside the frame.
        if (payload->size() != input[5] || payload->size() + 6 > input.size()) __builtin_trap();
    }

    for (std::size_t offset = 0; offset + omron::protocol::kRecordSlotSize <= size;
         offset += omron::protocol::kRecordSlotSize) {
        const auto record = omron::protocol::parse_record(input.subspan(offset, omron::protocol::kRecordSlotSize));
        if (!record) continue;
        // A decoded reading always carries a well-formed local time within its field ranges.
        const std::string& t = record->taken_at;
        if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':')
            __builtin_trap();
        if (record->systolic < 25 || record->systolic > 280) __builtin_trap();
    }
    return 0;
}
