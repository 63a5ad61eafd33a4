// moravelle-devserver [--port N] [--token T] [--scan-ms N] [--connect-ms N] [--settle-ms N]
//                     [--first-measurement-ms N]
// Serves the page and the command dispatcher on 127.0.0.1 and prints one line,
// "http://127.0.0.1:{port}/#token={token}", once it is ready. The -ms options shorten the link's
// waits (a scan for monitors, a connection attempt, a standard monitor's closing quiet) so that
// the browser tests do not sit out the product's time-outs on virtual monitors.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "devserver/dev_server.h"
#include "devserver/sim_routes.h"
#include "lib/core.h"
#include "lib/diagnostics_log.h"
#include "monitor_link/timings.h"
#include "util/logging.h"

namespace {

struct Options {
    int port = 0;
    std::string token;
    monitor_link::Timings timings = monitor_link::environment_timings();
};

struct TimingOption {
    std::string_view name;
    std::chrono::milliseconds monitor_link::Timings::*member;
};

constexpr TimingOption kTimingOptions[] = {
    {"--scan-ms", &monitor_link::Timings::scan},
    {"--connect-ms", &monitor_link::Timings::connect},
    {"--settle-ms", &monitor_link::Timings::measurement_settle},
    {"--first-measurement-ms", &monitor_link::Timings::measurement_first_wait},
};

/// A whole number from `low` to `high`, or nothing.
std::optional<long> parse_number(const char* text, long low, long high) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) return std::nullopt;
    return value;
}

bool parse_options(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) return false;
        if (arg == "--port") {
            const auto port = parse_number(argv[++i], 0, 65535);
            if (!port) return false;
            options.port = static_cast<int>(*port);
        } else if (const auto* timing = std::ranges::find(kTimingOptions, arg, &TimingOption::name);
                   timing != std::ranges::end(kTimingOptions)) {
            const auto milliseconds = parse_number(argv[++i], 1, 60000);
            if (!milliseconds) return false;
            options.timings.*timing->member = std::chrono::milliseconds(*milliseconds);
        } else if (arg == "--token") {
            options.token = argv[++i];
            if (options.token.empty()) return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: moravelle-devserver [--port N] [--token T] [--scan-ms N] [--connect-ms N] "
                     "[--settle-ms N] [--first-measurement-ms N]\n");
        return 2;
    }
    if (options.token.empty()) options.token = devserver::random_token();

    // Block the stop signals in every thread; one thread waits for them below.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    util::init_logging();
    const auto diagnostics_log = lib::open_diagnostics_log("moravelle-devserver");
    lib::Core core(options.timings);
    devserver::DevServer server(core.dispatcher(), options.token);
    devserver::add_sim_routes(server, core.central());
    if (server.bind(options.port) < 0) {
        std::fprintf(stderr, "moravelle-devserver: cannot bind 127.0.0.1:%d\n", options.port);
        return 1;
    }

    std::thread([&server, stop_signals] {
        int signal = 0;
        sigwait(&stop_signals, &signal);
        server.stop();
    }).detach();
    std::printf("%s\n", server.url().c_str());
    std::fflush(stdout);
    server.listen();
    return 0;
}
