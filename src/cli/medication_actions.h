#pragma once

// varnolite's commands over what each person takes. Each returns the process's exit status.

#include <cstdint>
#include <optional>
#include <string>

namespace lib {
class Core;
}

namespace cli {

/// The person's medication periods, newest start first.
int list_medications(lib::Core& core, const std::string& person, bool json);

struct NewMedication {
    std::string person;
    std::string name;
    std::string dose;
    std::string schedule;
    std::optional<std::string> started_on;  // absent: today
    std::optional<std::string> note;
};

int add_medication(lib::Core& core, const NewMedication& medication);
/// Ends period `medication_id` the day before `changed_on` (absent: today) and starts `dose` on it.
int change_medication_dose(lib::Core& core, std::int64_t medication_id, const std::string& dose,
                           const std::optional<std::string>& changed_on);
int stop_medication(lib::Core& core, std::int64_t medication_id, const std::optional<std::string>& stopped_on);
/// The person's periods as CSV on standard output, oldest start first.
int export_medications(lib::Core& core, const std::string& person);

}  // namespace cli
