#include "lib/app_platform.h"

namespace lib {

CommandResult app_platform(const Args& /*args*/, Services& /*services*/) {
#ifdef __APPLE__
    return "macos";
#else
    return "linux";
#endif
}

}  // namespace lib
