#include "private_bus.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>

namespace ble::bluez::testing {
namespace {

// A zombie counts as exited: nobody may reap it, but its sockets are closed.
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto state = line.find(") ");
    return state != std::string::npos && state + 2 < line.size() && line[state + 2] != 'Z' && line[state + 2] != 'X';
}

}  // namespace

std::unique_ptr<PrivateBus> PrivateBus::start(std::string& why_not) {
    FILE* pipe = popen("dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 2>&1", "r");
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
    // Not our child after --fork, so it cannot be waited for: poll until it has exited.
    for (int tries = 0; tries < 500 && running(pid_); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    pid_ = 0;
}

}  // namespace ble::bluez::testing
