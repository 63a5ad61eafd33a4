#pragma once

#include <optional>
#include <string>

namespace lib {
class Core;
}

namespace cli {

struct SummaryRequest {
    std::string person;
    std::optional<std::string> end_date;  // absent: the date of the person's latest reading
    bool json = false;
};

/// The person's home-measurement week on standard output; 0 whatever its status.
int print_home_summary(lib::Core& core, const SummaryRequest& request);

}  // namespace cli
