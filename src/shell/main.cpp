// moravelle: the desktop window on the packaged page, driven by the page's calls.

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <expected>
#include <string>

#include <gtk/gtk.h>
#include <CLI/CLI.hpp>

#include "lib/app_settings.h"
#include "lib/core.h"
#include "lib/diagnostics_log.h"
#include "lib/embedded_assets.h"
#include "shell/bridge.h"
#include "shell/default_opener.h"
#include "shell/gtk_open_dialog.h"
#include "shell/gtk_save_dialog.h"
#include "shell/main_window.h"
#include "shell/shell_config.h"
#include "util/logging.h"

namespace {

using ConfigResult = std::expected<shell::ShellConfig, std::string>;

// Startup failures end with this status, apart from the 2 that a rejected command line gives.
constexpr int kFatalStatus = 101;
constexpr std::size_t kConfigStackSize = 8 * 1024 * 1024;

// Leaves through std::exit, which does not destroy main's local objects. Nothing after a call
// runs, so callers need no else branch.
[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(kFatalStatus);
}

// Thread entry: the result travels through the caller's pointer, and the thread's own return value
// is unused.
void* build_config(void* out) {
    *static_cast<ConfigResult*>(out) = shell::build_shell_config(lib::embedded_assets());
    return nullptr;
}

// Building the configuration gets a thread with a generous stack of its own, whatever
// the main thread was given.
ConfigResult build_config_on_large_stack() {
    ConfigResult config = std::unexpected(std::string("not built"));
    pthread_attr_t attributes;
    pthread_t thread;
    if (pthread_attr_init(&attributes) != 0 || pthread_attr_setstacksize(&attributes, kConfigStackSize) != 0 ||
        pthread_create(&thread, &attributes, build_config, &config) != 0)
        fatal("unable to create thread with 8MiB stack");
    pthread_attr_destroy(&attributes);
    // The thread writes into the local above, so it has to finish before that local is read and
    // returned.
    pthread_join(thread, nullptr);
    return config;
}

}  // namespace

int main(int argc, char** argv) {
    // --help and --version answer here, before anything opens a display or Bluetooth.
    CLI::App options{
        "Moravelle keeps a household's blood-pressure history: profiles, Bluetooth LE monitors, "
        "readings, charts and PDF reports. Started without options it opens its window.",
        "moravelle"};
    options.set_version_flag("--version", "moravelle " + std::string(lib::settings::version));
    options.footer("The command-line companion for scripts and scheduled syncs is varnolite (see varnolite --help).");
    try {
        options.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 also reports --help and --version by throwing, with exit code 0, which passes
        // through; a real parse error becomes 2, whatever CLI11's own code.
        return options.exit(error) == 0 ? 0 : 2;
    }

    util::init_logging();
    const auto diagnostics_log = lib::open_diagnostics_log("moravelle");
    const std::string product(lib::settings::product_name);

    shell::GtkSaveDialog save_dialog;
    shell::GtkOpenDialog open_dialog;
    // The core gets pointers to the dialogs, so they are declared first and, destroyed in reverse
    // order, outlive it. The bridge follows the core whose dispatcher it is given.
    lib::Core core(&save_dialog, &open_dialog, shell::open_with_default_handler);
    shell::Bridge bridge(core.dispatcher());

    const ConfigResult config = build_config_on_large_stack();
    if (!config) fatal("error while building the " + product + " configuration: " + config.error());

    // The identifier names the application to the desktop (window class, app id).
    g_set_prgname(config->identifier.c_str());
    g_set_application_name(config->product_name.c_str());
    // Unlike gtk_init, this returns FALSE when no display can be opened, which leaves room for the
    // message and the status 101.
    if (!gtk_init_check(nullptr, nullptr))
        fatal("error while running " + product + " application: cannot open the display");
    GtkWindow* window = shell::open_main_window(*config, bridge, shell::open_with_default_handler);
    save_dialog.set_parent(window);
    open_dialog.set_parent(window);
    util::logger(util::kLibTarget)->info("{} {} started", config->product_name, config->version);
    // Blocks until the window's destroy signal quits the loop.
    gtk_main();
    return 0;
}
