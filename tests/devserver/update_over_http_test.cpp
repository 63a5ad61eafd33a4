/*
 * Checks for an update and installs it through the dev server, against an update server run by the
 * fixture. The first test serves a dispatcher inside this process with the fixture's settings. The
 * second starts the real program, which takes its endpoint from environment variables, reads the
 * port from its first output line and sends it the same commands. There the install must fail,
 * because the package is signed with the test's key.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <string_view>

#include "running_server.h"
#include "updates/updater_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using updates_testing::UpdaterFixture;

class UpdateOverHttpTest : public testing::Test, public UpdaterFixture {};

TEST_F(UpdateOverHttpTest, ChecksAndInstallsThroughTheDevServer) {
    // Written with this-> because the new variable already hides the method of the same name in
    // its own initializer. The dispatcher gets a pointer to it, so it is declared first and
    // outlives the dispatcher.
    const updates::Settings settings = this->settings();
    lib::Dispatcher dispatcher({.updates = &settings});
    const devserver_testing::RunningServer devserver(dispatcher);
    offer(good_package());

    EXPECT_EQ(devserver.invoke_text("check_for_updates"),
              R"({"ok":true,"value":{"available":true,"version":"0.2.0","body":"Faster sync."}})");
    EXPECT_EQ(devserver.invoke("install_update"),
              nlohmann::json::parse(R"({"ok":true,"value":"Update installed. Restart to apply."})"));
    EXPECT_EQ(fs::read_symlink(root() / "current"), "0.2.0");
}

/// The real `moravelle-devserver` with the updater's environment overrides, stopped on destruction.
class DevServerProcess {
public:
    // Returns once the program has printed its first line or closed its output.
    explicit DevServerProcess(const std::vector<std::string>& extra_environment) {
        // The extra entries go in front of the inherited ones, so a lookup from the front finds
        // the test's HOME before the real one. Inherited updater overrides are dropped, or a
        // variable set in the developer's shell could change the result.
        std::vector<std::string> environment = extra_environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (!std::string_view(*entry).starts_with("MORAVELLE_UPDATE_")) environment.emplace_back(*entry);
        // Holds pointers into the strings of environment, which must not change from here until
        // the spawn. The list ends with a null pointer, as posix_spawn requires.
        std::vector<char*> envp;
        envp.reserve(environment.size() + 1);
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);

        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = MORAVELLE_DEVSERVER, token_option = "--token", token = devserver_testing::kToken;
        char* argv[] = {program.data(), token_option.data(), token.data(), nullptr};
        const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // The parent gives up its write end, or the read below would never see the end of the
        // output if the program exited without printing.
        close(out[1]);
        if (spawned != 0) throw std::runtime_error("spawn");
        // The one line it prints when ready: http://127.0.0.1:{port}/#token=...
        FILE* output = fdopen(out[0], "r");
        char line[256] = {};
        constexpr std::string_view kReady = "http://127.0.0.1:";
        if (std::fgets(line, sizeof line, output) != nullptr && std::string_view(line).starts_with(kReady))
            (void)std::from_chars(line + kReady.size(), line + sizeof line, port_);
        std::fclose(output);
    }
    // Runs only for a fully constructed object, so pid_ is a real child here and not -1, which
    // kill would take as every process. Waiting for it leaves no zombie.
    ~DevServerProcess() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

    nlohmann::json invoke(const std::string& command) const {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(60);
        const auto response = client.Post("/invoke", devserver_testing::RunningServer::auth(),
                                          nlohmann::json{{"cmd", command}, {"args", nlohmann::json::object()}}.dump(),
                                          "application/json");
        // A failed transport gives a null value and an unreadable body a discarded one; neither
        // throws.
        return response ? nlohmann::json::parse(response->body, nullptr, false) : nlohmann::json();
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

TEST_F(UpdateOverHttpTest, TheDevServerProgramTakesItsEndpointFromTheEnvironmentAndItsKeyFromTheBuild) {
    offer(good_package());
    const DevServerProcess devserver({"MORAVELLE_UPDATE_ENDPOINT=" + server().endpoint(),
                                      "MORAVELLE_UPDATE_CA_FILE=" + server().ca_file(), "MORAVELLE_BLE_BACKEND=sim",
                                      "HOME=" + dir().path().string(), "XDG_DATA_HOME=" + (dir() / "data").string()});
    EXPECT_EQ(
        devserver.invoke("check_for_updates"),
        nlohmann::json::parse(R"({"ok":true,"value":{"available":true,"version":"0.2.0","body":"Faster sync."}})"));
    // The package is signed by the test's key, not by the release key built into the program.
    const auto install = devserver.invoke("install_update");
    EXPECT_EQ(install["ok"], false);
    EXPECT_TRUE(install["error"].get<std::string>().starts_with(
        "Update install failed: the update was signed with another key"))
        << install.dump();
    EXPECT_TRUE(install["error"].get<std::string>().ends_with("expected 4B0C4F74C7F97D8C)")) << install.dump();

    // The address is refused for its scheme, and the error names it, so nothing needs to listen on
    // that port.
    const DevServerProcess plain_http({"MORAVELLE_UPDATE_ENDPOINT=http://127.0.0.1:9/updates/latest",
                                       "MORAVELLE_BLE_BACKEND=sim", "HOME=" + dir().path().string()});
    EXPECT_EQ(plain_http.invoke("check_for_updates")["error"],
              "Updater not available: the update endpoint is not an HTTPS address: http://127.0.0.1:9/updates/latest");
}

}  // namespace
