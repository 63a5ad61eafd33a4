/*
 * Builds the services, characteristics, read answers and indications of a standard blood pressure
 * monitor from its profile. Everything is computed afresh from the profile on each call, with no
 * state kept here. Optional profile members decide both what is listed and what can be read, so
 * the listing and reading functions must test the same members.
 */
#include "ble/sim/standard_gatt.h"

#include <algorithm>

#include "ble/assigned_uuids.h"

namespace ble::sim {
namespace {

std::string text(std::string_view uuid) { return std::string(uuid); }

}  // namespace

std::vector<Service> standard_services(const StandardProfile& profile) {
    std::vector<Service> services{{text(assigned::generic_access_service)},
                                  {text(assigned::device_information_service)},
                                  {text(assigned::blood_pressure_service)}};
    if (profile.current_time) services.push_back({text(assigned::current_time_service)});
    // Sorting comes after the optional service is added, so that it too lands in its place.
    std::ranges::sort(services, {}, &Service::uuid);
    return services;
}

std::vector<Characteristic> standard_characteristics(const StandardProfile& profile) {
    std::vector<Characteristic> chars{
        {text(assigned::device_name), text(assigned::generic_access_service), property::read},
        {text(assigned::manufacturer_name), text(assigned::device_information_service), property::read},
        {text(assigned::blood_pressure_measurement), text(assigned::blood_pressure_service), kMeasurementProperties},
        {text(assigned::blood_pressure_feature), text(assigned::blood_pressure_service), property::read},
    };
    if (profile.model_number)
        chars.push_back({text(assigned::model_number), text(assigned::device_information_service), property::read});
    // Tied to the same member as the current time service above; listing one without the other
    // would leave a characteristic whose service is missing, or an empty service.
    if (profile.current_time)
        chars.push_back({text(assigned::current_time), text(assigned::current_time_service), kCurrentTimeProperties});
    // The order is by the characteristic's own UUID, so entries of one service need not be
    // adjacent.
    std::ranges::sort(chars, {}, &Characteristic::uuid);
    return chars;
}

std::optional<Bytes> standard_read(const StandardProfile& profile, std::string_view uuid) {
    // The feature bits go out low byte first: 0x0025 is read as the bytes 25 00.
    if (uuid == assigned::blood_pressure_feature)
        return Bytes{static_cast<std::uint8_t>(profile.features), static_cast<std::uint8_t>(profile.features >> 8)};
    if (uuid == assigned::model_number && profile.model_number)
        return Bytes(profile.model_number->begin(), profile.model_number->end());
    if (uuid == assigned::current_time && profile.current_time)
        return Bytes(profile.current_time->begin(), profile.current_time->end());
    // Also reached for an optional value the profile lacks, and for the device and manufacturer
    // names, which this function does not supply.
    return std::nullopt;
}

std::vector<Notification> measurement_indications(const StandardProfile& profile) {
    std::vector<Notification> indications;
    indications.reserve(profile.measurements.size());
    for (const Bytes& value : profile.measurements)
        indications.push_back({text(assigned::blood_pressure_measurement), value});
    return indications;
}

}  // namespace ble::sim
