#pragma once

#include <string>

#include "ble/central.h"

namespace ble {

/// A central that has no adapters to offer, for a backend that could not start.
class UnavailableCentral final : public Central {
public:
    explicit UnavailableCentral(std::string reason) : reason_(std::move(reason)) {}

    Result<std::vector<std::shared_ptr<Adapter>>> adapters() override { return std::unexpected(Failure{reason_}); }

private:
    std::string reason_;
};

}  // namespace ble
