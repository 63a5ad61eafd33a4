// moravelle-devserver [--port N] [--token T]
// Serves the page and the command dispatcher on 127.0.0.1 and prints one line,
// "http://127.0.0.1:{port}/#token={token}", once it is ready.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "devserver/dev_server.h"
#include "devserver/sim_routes.h"
#include "lib/core.h"
#include "lib/diagnostics_log.h"
#include "util/logging.h"

namespace {

struct Options {
    int port = 0;
    std::string token;
};

bool parse_options(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) return false;
        if (arg == "--port") {
            char* end = nullptr;
            const long port = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || port < 0 || port > 65535) return false;
            options.port = static_cast<int>(port);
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
        std::fprintf(stderr, "usage: moravelle-devserver [--port N] [--token T]\n");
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
    lib::Core core;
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
