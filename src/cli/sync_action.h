#pragma once

#include <optional>
#include <string>

namespace lib {
class Core;
}

namespace cli {

struct SyncRequest {
    std::optional<std::string> person;  // absent: every bound, enabled monitor
    bool scheduled = false;
};

/// One synchronisation run; exit status kOk only when every monitor in it synced.
int sync(lib::Core& core, const SyncRequest& request);

}  // namespace cli
