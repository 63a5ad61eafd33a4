#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <fstream>
#include <functional>

#include "updates/commands.h"
#include "updates/installation.h"
#include "updates/updater_fixture.h"

namespace {

namespace fs = std::filesystem;
using updates_testing::Entry;
using updates_testing::UpdaterFixture;

std::string machine_arch() {
    utsname names{};
    uname(&names);
    return names.machine;
}

class UpdaterTest : public testing::Test, public UpdaterFixture {};

TEST_F(UpdaterTest, CheckAnswersWhatTheEndpointOffers) {
    struct Case {
        const char* name;
        std::function<void(httplib::Response&)> answer;
        bool available;
        nlohmann::json version, body;
    };
    const std::string url = server().url("/package.tar.gz");
    const auto manifest = [](const nlohmann::json& json) {
        return [json](httplib::Response& response) { response.set_content(json.dump(), "application/json"); };
    };
    const Case cases[] = {
        {"204", [](httplib::Response& response) { response.status = 204; }, false, nullptr, nullptr},
        {"same version", manifest({{"version", "0.1.6"}, {"url", url}, {"signature", "x"}}), false, nullptr, nullptr},
        {"older version", manifest({{"version", "0.1.5"}}), false, nullptr, nullptr},
        {"build metadata only", manifest({{"version", "0.1.6+nightly.2"}}), false, nullptr, nullptr},
        {"newer pre-release",
         manifest({{"version", "0.1.7-rc.2"}, {"notes", "Fixes."}, {"url", url}, {"signature", "x"}}), true,
         "0.1.7-rc.2", "Fixes."},
        {"no notes", manifest({{"version", "0.2.0"}, {"url", url}, {"signature", "x"}}), true, "0.2.0", nullptr},
        {"platform without the install kind",
         manifest(
             {{"version", "0.2.0"}, {"platforms", {{"linux-" + machine_arch(), {{"url", url}, {"signature", "x"}}}}}}),
         true, "0.2.0", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server().on("/updates/latest",
                    [&](const httplib::Request&, httplib::Response& response) { c.answer(response); });
        const auto result = updates::check_for_updates(settings());
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->available, c.available);
        EXPECT_EQ(result->version ? nlohmann::json(*result->version) : nlohmann::json(), c.version);
        EXPECT_EQ(result->body ? nlohmann::json(*result->body) : nlohmann::json(), c.body);
    }
    const auto records = this->records();
    EXPECT_NE(std::ranges::find(records, "update endpoint returned 204 No Content"), records.end());
    EXPECT_EQ(server().endpoint_queries().front(), "arch=" + machine_arch() + "&current_version=0.1.6&target=linux");
}

TEST_F(UpdaterTest, CheckFailuresAreReported) {
    struct Case {
        const char* name;
        std::function<void(httplib::Response&)> answer;
        std::string error;
    };
    const Case cases[] = {
        {"server error", [](httplib::Response& response) { response.status = 500; },
         "update endpoint did not respond with a successful status code"},
        {"not JSON", [](httplib::Response& response) { response.set_content("<html>", "text/html"); },
         "the update manifest: not valid JSON"},
        {"download over HTTP",
         [](httplib::Response& response) {
             response.set_content(UpdaterFixture::manifest("0.2.0", "http://127.0.0.1/p.tar.gz", "x"),
                                  "application/json");
         },
         "the `url` field of the updater response is not an HTTPS address: http://127.0.0.1/p.tar.gz"},
        {"redirect to HTTP", [](httplib::Response& response) { response.set_redirect("http://127.0.0.1:9/latest"); },
         "refused a redirect to an address that is not HTTPS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server().on("/updates/latest",
                    [&](const httplib::Request&, httplib::Response& response) { c.answer(response); });
        for (const auto& error :
             {updates::check_for_updates(settings()).error(), updates::install_update(settings()).error()})
            EXPECT_TRUE(error.starts_with("Update check failed: " + c.error)) << error;
    }
}

TEST_F(UpdaterTest, TheServerMustBeTrusted) {
    server().serve_manifest(manifest("0.2.0", server().url("/p"), "x"));
    auto untrusting = settings();
    untrusting.transport.extra_ca_file.reset();
    const auto error = updates::check_for_updates(untrusting).error();
    EXPECT_TRUE(error.starts_with("Update check failed: ")) << error;
    EXPECT_NE(error.find("certificate"), std::string::npos) << error;

    untrusting.transport.extra_ca_file = (dir() / "missing.pem").string();
    EXPECT_EQ(updates::check_for_updates(untrusting).error(),
              "Update check failed: cannot read the CA file " + (dir() / "missing.pem").string());
}

TEST_F(UpdaterTest, AnUnusableConfigurationMeansNoUpdater) {
    struct Case {
        const char* name;
        std::function<void(updates::Settings&)> change;
        std::string error;
    };
    const Case cases[] = {
        {"HTTP endpoint", [](updates::Settings& s) { s.endpoint = "http://127.0.0.1/updates/latest"; },
         "the update endpoint is not an HTTPS address: http://127.0.0.1/updates/latest"},
        {"no key", [](updates::Settings& s) { s.public_key.clear(); }, "this build has no update public key"},
        {"not a key", [](updates::Settings& s) { s.public_key = "bm90IGEga2V5"; },
         "the update public key is not a minisign Ed25519 public key"},
        {"system package", [](updates::Settings& s) { s.executable = "/usr/bin/moravelle"; },
         "installed by the system package manager; update it there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto changed = settings();
        c.change(changed);
        EXPECT_EQ(updates::check_for_updates(changed).error(), "Updater not available: " + c.error);
        EXPECT_EQ(updates::install_update(changed).error(), "Updater not available: " + c.error);
    }
    EXPECT_TRUE(server().endpoint_queries().empty());
    // Copies installed by hand under /usr/local are not the package manager's.
    EXPECT_EQ(updates::locate_installation("/usr/local/bin/moravelle").kind, updates::Installation::Kind::unmanaged);
}

TEST_F(UpdaterTest, InstallSwitchesCurrentToTheVerifiedRelease) {
    fs::create_directories(root() / "0.1.4" / "bin");  // an older rollback copy, no longer needed
    const fs::path package = offer(good_package());

    EXPECT_EQ(updates::install_update(settings()).value_or("failed"), "Update installed. Restart to apply.");
    EXPECT_EQ(fs::read_symlink(root() / "current"), "0.2.0");
    EXPECT_EQ(updates_testing::read_file(root() / "current" / "bin" / "moravelle"), "new version");
    EXPECT_TRUE(fs::status(root() / "0.2.0" / "bin" / "moravelle").permissions() == fs::perms(0755));
    EXPECT_EQ(updates_testing::read_file(root() / "current" / "lib" / "notes.txt"), "hello");
    EXPECT_EQ(updates_testing::read_file(root() / "0.1.6" / "bin" / "moravelle"), "running version");
    EXPECT_FALSE(fs::exists(root() / "0.1.4"));

    const auto records = this->records();
    const std::string size = std::to_string(fs::file_size(package));
    EXPECT_NE(std::ranges::find(records, "Downloading update: " + size + " / " + size), records.end());
    EXPECT_EQ(records.back(), "Download complete, installing update...");

    // Until the restart the same release is still offered; installing it again changes nothing.
    const auto installed = snapshot();
    EXPECT_TRUE(updates::check_for_updates(settings())->available);
    EXPECT_EQ(updates::install_update(settings()).value_or("failed"), "Update installed. Restart to apply.");
    EXPECT_EQ(snapshot(), installed);
}

TEST_F(UpdaterTest, ADownloadWithoutLengthReportsATotalOfZero) {
    offer(good_package(), /*announce_length=*/false);
    EXPECT_TRUE(updates::install_update(settings()));
    const auto records = this->records();
    ASSERT_GE(records.size(), 2u);
    EXPECT_TRUE(records[records.size() - 2].starts_with("Downloading update: ")) << records[records.size() - 2];
    EXPECT_TRUE(records[records.size() - 2].ends_with(" / 0")) << records[records.size() - 2];
}

TEST_F(UpdaterTest, NothingNewerMeansNoUpdateAvailable) {
    server().on("/updates/latest", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
    EXPECT_EQ(updates::install_update(settings()).error(), "No update available.");
}

TEST_F(UpdaterTest, RefusedPackagesLeaveTheInstallationUnchanged) {
    fs::create_directories(dir() / "other");
    const updates_testing::SigningKey other_key(dir() / "other");
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        // Turns the package and its good signature into what is served: {bytes, signature}.
        std::function<std::pair<std::string, std::string>(const fs::path& package, const std::string& signature)> serve;
        std::string error;
    };
    const auto as_signed = [](const fs::path& package, const std::string& signature) {
        return std::pair{updates_testing::read_file(package), signature};
    };
    const Case cases[] = {
        {"tampered package", good_package(),
         [](const fs::path& package, const std::string& signature) {
             std::string bytes = updates_testing::read_file(package);
             bytes[bytes.size() / 2] ^= 1;
             return std::pair{bytes, signature};
         },
         "the update signature does not match the downloaded package"},
        {"another key", good_package(),
         [&](const fs::path& package, const std::string&) {
             return std::pair{updates_testing::read_file(package), other_key.sign(package)};
         },
         "the update was signed with another key (key id "},
        {"signature of another file", good_package(),
         [&](const fs::path& package, const std::string&) {
             std::ofstream(dir() / "other.txt") << "something else";
             return std::pair{updates_testing::read_file(package), key().sign(dir() / "other.txt")};
         },
         "the update signature does not match the downloaded package"},
        {"trusted comment changed", good_package(),
         [&](const fs::path& package, const std::string&) {
             key().sign(package, false, "moravelle 0.2.0");
             std::string file = updates_testing::read_file(package.string() + ".minisig");
             file.replace(file.find("moravelle 0.2.0"), 15, "moravelle 9.9.9");
             return std::pair{updates_testing::read_file(package), updates_testing::base64(file)};
         },
         "the trusted comment of the update signature does not verify"},
        {"entry escaping its folder",
         {{.path = "bin/moravelle", .content = "x"}, {.path = "../escaped", .content = "x"}},
         as_signed,
         "the update package holds an entry outside its folder: ../escaped"},
        {"absolute entry",
         {{.path = "/tmp/moravelle-absolute", .content = "x"}},
         as_signed,
         "the update package holds an entry outside its folder: /tmp/moravelle-absolute"},
        {"link leading out",
         {{.path = "bin/moravelle", .content = "x"},
          {.path = "bin/up", .type = Entry::Type::symlink, .content = "../../.."}},
         as_signed,
         "the update package holds a link that points outside its folder: bin/up"},
        {"FIFO",
         {{.path = "bin/moravelle", .content = "x"}, {.path = "pipe", .type = Entry::Type::fifo}},
         as_signed,
         "the update package holds a device, FIFO or socket: pipe"},
        {"no launcher",
         {{.path = "share/readme", .content = "x"}},
         as_signed,
         "the update package does not contain bin/moravelle"},
        {"not an archive",
         {},
         [&](const fs::path&, const std::string&) {
             std::ofstream(dir() / "junk.bin") << "this is not a tar";
             return std::pair{std::string("this is not a tar"), key().sign(dir() / "junk.bin")};
         },
         "the update package is not a readable gzip-compressed tar archive: "},
    };
    const auto before = snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path package = offer(c.entries);
        const auto [bytes, signature] = c.serve(package, key().sign(package));
        server().serve_file("/package.tar.gz", bytes);
        server().serve_manifest(manifest("0.2.0", server().url("/package.tar.gz"), signature));
        const auto error = updates::install_update(settings()).error();
        EXPECT_TRUE(error.starts_with("Update install failed: " + c.error)) << error;
        EXPECT_EQ(snapshot(), before);
    }
    EXPECT_FALSE(fs::exists("/tmp/moravelle-absolute"));
}

TEST_F(UpdaterTest, DownloadFailuresAreInstallFailures) {
    const auto before = snapshot();
    server().serve_manifest(manifest("0.2.0", server().url("/missing.tar.gz"), "x"));
    EXPECT_EQ(updates::install_update(settings()).error(),
              "Update install failed: Download request failed with status: 404");

    offer(good_package());
    auto bounded = settings();
    bounded.max_package_bytes = 64;
    EXPECT_EQ(updates::install_update(bounded).error(),
              "Update install failed: the update package is larger than 64 bytes");
    offer(good_package(), /*announce_length=*/false);
    EXPECT_EQ(updates::install_update(bounded).error(),
              "Update install failed: the update package is larger than 64 bytes");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(UpdaterTest, ACopyOutsideAnInstallationVerifiesAndStopsAtTheInstallStep) {
    auto build_tree = settings();
    build_tree.executable = dir() / "build" / "src" / "devserver" / "moravelle-devserver";
    offer(good_package());
    EXPECT_EQ(updates::install_update(build_tree).error(),
              "Update install failed: this copy is not a self-managed installation (it runs from " +
                  (dir() / "build" / "src" / "devserver").string() + "); nothing was changed");

    // Verification comes first: a bad signature is reported as such, not as the install step.
    std::ofstream(dir() / "other.txt") << "something else";
    server().serve_manifest(manifest("0.2.0", server().url("/package.tar.gz"), key().sign(dir() / "other.txt")));
    EXPECT_EQ(updates::install_update(build_tree).error(),
              "Update install failed: the update signature does not match the downloaded package");
}

}  // namespace
