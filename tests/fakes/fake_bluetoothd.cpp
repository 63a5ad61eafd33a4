// The BlueZ-shaped monitor as a program: serves the monitors of a scenario file as BlueZ
// devices on the bus named by DBUS_SYSTEM_BUS_ADDRESS until it is interrupted, so that the
// application or any BlueZ client can be tried end to end without a radio.

#include <csignal>
#include <cstdio>

#include "ble/sim/scenario.h"
#include "ble/sim/world.h"
#include "fake_bluez.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SCENARIO.json\n", argv[0]);
        return 2;
    }
    auto monitors = ble::sim::load_scenario_file(argv[1]);
    if (!monitors) {
        std::fprintf(stderr, "%s\n", monitors.error().c_str());
        return 1;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // Blocked before the fake's threads start, so that only the wait below receives them.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    try {
        ble::bluez::testing::FakeBluez bluez;
        bluez.serve(ble::sim::World::create(std::move(*monitors)));
        std::printf("serving %s as org.bluez\n", argv[1]);
        std::fflush(stdout);
        int received = 0;
        sigwait(&stop, &received);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
