#include "private_bus.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <chrono>
#include <thread>

namespace ble::bluez::testing {

std::unique_ptr<PrivateBus> PrivateBus::start(std::string& why_not) {
    FILE* pipe =
        popen("dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 2>&1", "r");
    if (pipe == nullptr) {
        why_not = "cannot run dbus-daemon";
        return nullptr;
    }
    std::string output;
    std::array<char, 512> chunk{};
    while (fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr) output += chunk.data();
    const int status = pclose(pipe);
    const auto newline = output.find('\n');
    if (status != 0 || !output.starts_with("unix:") || newline == std::string::npos) {
        why_not = "dbus-daemon did not start: " + output;
        return nullptr;
    }
    const auto pid = static_cast<pid_t>(std::stol(output.substr(newline + 1)));
    return std::make_unique<PrivateBus>(output.substr(0, newline), pid);
}

void PrivateBus::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Not our child after --fork, so it cannot be waited for; poll until it is gone (a zombie
    // that nobody reaps has closed its sockets too, hence the bound).
    for (int tries = 0; tries < 500 && kill(pid_, 0) == 0; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    pid_ = 0;
}

}  // namespace ble::bluez::testing
