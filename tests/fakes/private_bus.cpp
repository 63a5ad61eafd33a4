#include "private_bus.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>

#include "support/temp_dir.h"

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

// The session bus's policy, and a system-bus-like rule that refuses every call to BlueZ.
constexpr const char* kBluezDeniedConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    <deny send_destination="org.bluez"/>
  </policy>
</busconfig>
)";

}  // namespace

std::unique_ptr<PrivateBus> PrivateBus::start(std::string& why_not, Policy policy) {
    // The daemon reads its configuration at start, so the folder may go afterwards.
    testing_support::TempDir config_dir;
    std::string config = "--session";
    if (policy == Policy::bluez_denied) {
        const auto file = config_dir / "bus.conf";
        std::ofstream(file) << kBluezDeniedConfig;
        config = "--config-file=" + file.string();
    }
    const std::string command = "dbus-daemon " + config + " --fork --nopidfile --print-address=1 --print-pid=1 2>&1";
    FILE* pipe = popen(command.c_str(), "r");  // NOLINT(bugprone-command-processor): a fixed command line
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
