#pragma once

#include <string>

#include "ble/central.h"
#include "ble/stack_report.h"

namespace ble {

/// A central that has no adapters to offer, for a backend that could not start.
class UnavailableCentral final : public Central {
public:
    UnavailableCentral(std::string backend, std::string reason)
        : backend_(std::move(backend)), reason_(std::move(reason)) {}

    Result<std::vector<std::shared_ptr<Adapter>>> adapters() override { return std::unexpected(Failure{reason_}); }
    StackReport stack_report() override { return {.backend = backend_, .unavailable_reason = reason_}; }

private:
    std::string backend_;
    std::string reason_;
};

}  // namespace ble
