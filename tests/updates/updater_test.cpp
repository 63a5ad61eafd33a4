/*
 * Runs check_for_updates and install_update against a loopback HTTPS server and a temporary
 * installation, and compares their results, exact error texts and log records. Table tests change
 * one thing per row, such as the manifest, the package, its signature or a setting, and run the
 * updater with it. Where an install must be refused, a snapshot of the tree taken beforehand has
 * to equal one taken afterwards. One test calls the folder replacement directly, without server or
 * fixture. Handlers registered on the server replace earlier ones for the same path, so the order
 * of offer() and later overrides matters.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <thread>

#include <sys/stat.h>

#include "updates/build_target.h"
#include "updates/commands.h"
#include "updates/installation.h"
#include "updates/updater_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using updates_testing::Entry;
using updates_testing::UpdaterFixture;

// Each test gets its own installation, server, key and log capture, built with the test object and
// torn down with it.
class UpdaterTest : public testing::Test, public UpdaterFixture {};

TEST_F(UpdaterTest, CheckAnswersWhatTheEndpointOffers) {
    struct Case {
        const char* name;
        std::function<void(httplib::Response&)> answer;
        bool available;
        // These are JSON so that null can stand for an absent optional in the comparison below.
        nlohmann::json version, body;
    };
    const std::string url = server().url("/package.tar.gz");
    // Makes a handler that answers with the given manifest. The JSON is captured by copy because
    // the argument is a temporary that is gone before the request arrives. Inside this test the
    // name hides the fixture's own manifest().
    const auto manifest = [](const nlohmann::json& json) {
        return [json](httplib::Response& response) { response.set_content(json.dump(), "application/json"); };
    };
    // The rows with an older version or only build metadata leave out `url` and `signature`: a
    // manifest that offers nothing newer is accepted without them. In the last row both come from
    // the platform entry, whose name is "linux-" and the architecture.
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
         manifest({{"version", "0.2.0"},
                   {"platforms", {{"linux-" + std::string(updates::kArch), {{"url", url}, {"signature", "x"}}}}}}),
         true, "0.2.0", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler refers to the current row, which is fine because the check finishes before
        // the loop moves on and the next row replaces the handler.
        server().on("/updates/latest",
                    [&](const httplib::Request&, httplib::Response& response) { c.answer(response); });
        const auto result = updates::check_for_updates(settings());
        // Stops the test before the result is dereferenced, and prints the error in its place.
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->available, c.available);
        // A default-constructed JSON value is null, so an absent version equals the nullptr in the
        // table.
        EXPECT_EQ(result->version ? nlohmann::json(*result->version) : nlohmann::json(), c.version);
        EXPECT_EQ(result->body ? nlohmann::json(*result->body) : nlohmann::json(), c.body);
    }
    // Written with `this->` because the new local variable already hides the member function of
    // the same name.
    const auto records = this->records();
    EXPECT_NE(std::ranges::find(records, "update endpoint returned 204 No Content"), records.end());
    // The first query is enough: each row checks with the same settings. It shows which parameters
    // the endpoint receives.
    EXPECT_EQ(server().endpoint_queries().front(),
              "arch=" + std::string(updates::kArch) + "&current_version=0.1.6&target=linux");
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
        // An install starts with the same check, so when that step fails it reports "Update check
        // failed" too, not "Update install failed". Both calls are run against the same answer.
        for (const auto& error :
             {updates::check_for_updates(settings()).error(), updates::install_update(settings()).error()})
            EXPECT_TRUE(error.starts_with("Update check failed: " + c.error)) << error;
    }
}

TEST_F(UpdaterTest, TheServerMustBeTrusted) {
    server().serve_manifest(manifest("0.2.0", server().url("/p"), "x"));
    auto untrusting = settings();
    // Without the test's CA file the server's certificate chains to an authority the client does
    // not know.
    untrusting.transport.extra_ca_file.reset();
    const auto error = updates::check_for_updates(untrusting).error();
    EXPECT_TRUE(error.starts_with("Update check failed: ")) << error;
    // The rest of the message is not pinned down; it only has to mention the certificate.
    EXPECT_NE(error.find("certificate"), std::string::npos) << error;

    // A CA file that cannot be read is an error of its own and is not skipped in favour of the
    // system's authorities.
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
    // Each row spoils one setting of an otherwise working configuration, so the error can come
    // from that setting alone.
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
        // Checking and installing refuse an unusable configuration with the same text, and neither
        // gets as far as a request, which the empty query list after the loop confirms.
        EXPECT_EQ(updates::check_for_updates(changed).error(), "Updater not available: " + c.error);
        EXPECT_EQ(updates::install_update(changed).error(), "Updater not available: " + c.error);
    }
    EXPECT_TRUE(server().endpoint_queries().empty());
    // Copies installed by hand under /usr/local are not the package manager's.
    EXPECT_EQ(updates::locate_installation("/usr/local/bin/moravelle", "0.1.6").kind,
              updates::Installation::Kind::unmanaged);
}

TEST_F(UpdaterTest, InstallSwitchesCurrentToTheVerifiedRelease) {
    // An older rollback copy the updater installed, no longer needed, and a folder it did not make.
    fs::create_directories(root() / "0.1.4" / "bin");
    // The marker file is what allows pruning to delete a version folder. 0.1.4 has one and is gone
    // after the install; 0.1.3 has none and stays, although it is older still.
    std::ofstream(root() / "0.1.4" / updates::kInstalledMarker) << "0.1.4\n";
    fs::create_directories(root() / "0.1.3" / "bin");
    const fs::path package = offer(good_package());

    // On an error value_or gives "failed", so the comparison fails with a message and never reads
    // a missing value.
    EXPECT_EQ(updates::install_update(settings()).value_or("failed"), "Update installed. Restart to apply.");
    EXPECT_EQ(fs::read_symlink(root() / "current"), "0.2.0");
    EXPECT_EQ(updates_testing::read_file(root() / "current" / "bin" / "moravelle"), "new version");
    // The path goes through two links: `current` leads to 0.2.0, and its `lib` leads to
    // share/moravelle, where notes.txt lies. Reading the file shows that the package's own link
    // was unpacked as a link that works.
    EXPECT_EQ(updates_testing::read_file(root() / "current" / "lib" / "notes.txt"), "hello");
    EXPECT_EQ(updates_testing::read_file(root() / "0.2.0" / updates::kInstalledMarker), "0.2.0\n");
    // Group-writable modes from the package are masked.
    EXPECT_EQ(fs::status(root() / "0.2.0" / "bin" / "moravelle").permissions(), fs::perms(0755));
    // The package lists this file as 0666; with write access for group and others removed, 0666
    // becomes 0644, just as the launcher's 0775 becomes 0755.
    EXPECT_EQ(fs::status(root() / "0.2.0" / "share" / "moravelle" / "notes.txt").permissions(), fs::perms(0644));
    // The version that was running is kept, so there is something to roll back to.
    EXPECT_EQ(updates_testing::read_file(root() / "0.1.6" / "bin" / "moravelle"), "running version");
    EXPECT_FALSE(fs::exists(root() / "0.1.4"));
    EXPECT_TRUE(fs::exists(root() / "0.1.3" / "bin"));

    const auto records = this->records();
    const std::string size = std::to_string(fs::file_size(package));
    // The last progress record shows as many bytes received as announced, both equal to the size
    // of the archive on disk.
    EXPECT_NE(std::ranges::find(records, "Downloading update: " + size + " / " + size), records.end());
    EXPECT_EQ(records.back(), "Download complete, installing update...");

    // Until the restart the same release is still offered; installing it again is refused and
    // changes nothing, and so is an older release that a stale manifest still offers.
    const auto installed = snapshot();
    // The check compares with the running version from the settings, still 0.1.6, while the
    // install also compares with the version already installed. That is why an update can be
    // offered and then refused.
    EXPECT_TRUE(updates::check_for_updates(settings())->available);
    EXPECT_EQ(updates::install_update(settings()).error(),
              "Update install failed: version 0.2.0 is already installed; restart Moravelle to use it");
    EXPECT_EQ(snapshot(), installed);
    // 0.1.9 lies between the running 0.1.6 and the installed 0.2.0. The package is signed for
    // 0.1.9, so the refusal comes from the version order and not from the signature.
    server().serve_manifest(manifest("0.1.9", server().url("/package.tar.gz"),
                                     key().sign(package, /*legacy=*/false, release_comment("0.1.9"))));
    EXPECT_TRUE(updates::check_for_updates(settings())->available) << "newer than the running 0.1.6";
    EXPECT_EQ(updates::install_update(settings()).error(),
              "Update install failed: version 0.1.9 is older than the installed version 0.2.0; nothing was changed");
    EXPECT_EQ(snapshot(), installed);
}

TEST_F(UpdaterTest, FoldersThePackageDoesNotListGetTheMaskedModeWhateverTheUmask) {
    offer(good_package());
    // With this umask a plain mkdir would give 0777 without 0002, which is 0775 and
    // group-writable. The expected 0755 therefore has to be set explicitly.
    const mode_t previous = ::umask(0002);
    const auto result = updates::install_update(settings());
    ::umask(previous);
    // The umask belongs to the whole process, so it is restored before this assertion, which may
    // leave the test early.
    ASSERT_TRUE(result) << result.error();
    // The package lists only bin/moravelle, share/moravelle/notes.txt and the `lib` link; these
    // three folders exist because the files need them.
    for (const char* folder : {"bin", "share", "share/moravelle"})
        EXPECT_EQ(fs::status(root() / "0.2.0" / folder).permissions(), fs::perms(0755)) << folder;
}

// Exercises the replacement that works without swapping two names in one step. The staging folder
// ends up in the place of the old one, and the old one is handed back below the staging path.
TEST(ReplaceFolderWithoutExchange, TheNewFolderTakesTheNameAndTheOldOneIsHandedBack) {
    const testing_support::TempDir dir;
    fs::create_directories(dir / "0.2.0" / "bin");
    std::ofstream(dir / "0.2.0" / "bin" / "moravelle") << "broken";
    fs::create_directories(dir / ".staging-new" / "bin");
    std::ofstream(dir / ".staging-new" / "bin" / "moravelle") << "new version";
    // The first argument is the new folder and the second is the name it takes over, which is
    // already in use by the broken copy.
    ASSERT_TRUE(updates::replace_folder_without_exchange(dir / ".staging-new", dir / "0.2.0"));
    EXPECT_EQ(updates_testing::read_file(dir / "0.2.0" / "bin" / "moravelle"), "new version");
    // The staging path exists again after the call, now holding the replaced folder as `old`, so
    // the caller can delete both with one removal.
    EXPECT_EQ(updates_testing::read_file(dir / ".staging-new" / "old" / "bin" / "moravelle"), "broken");

    // A replacement that cannot take the name leaves the old folder where it was.
    const auto failed = updates::replace_folder_without_exchange(dir / ".staging-missing", dir / "0.2.0");
    // The source does not exist, so the name cannot be taken over, and the old folder has to be
    // found under its own name afterwards.
    ASSERT_FALSE(failed);
    EXPECT_EQ(updates_testing::read_file(dir / "0.2.0" / "bin" / "moravelle"), "new version");
    // Counts staging folders other than the one the first call left on purpose. Zero means that
    // the failed call cleaned up whatever it had set aside.
    EXPECT_EQ(std::ranges::count_if(fs::directory_iterator(dir.path()),
                                    [](const fs::directory_entry& entry) {
                                        return entry.path().filename().string().starts_with(".staging-") &&
                                               entry.path().filename() != ".staging-new";
                                    }),
              0);
}

TEST_F(UpdaterTest, ABrokenCopyOfTheReleaseIsReplacedNotTrustedUnlessCurrentNamesIt) {
    struct Case {
        const char* name;
        // Tells which folder `current` names when the install starts: 0.2.0 when true, 0.1.6 when
        // false. It decides between refusal and replacement, however damaged the files are.
        bool current_switched;
        std::vector<std::pair<std::string, std::string>> files;  // what is left of 0.2.0
    };
    const Case cases[] = {
        {"power cut after the switch: empty files", true, {{"bin/moravelle", ""}, {"share/moravelle/notes.txt", ""}}},
        {"launcher missing", false, {{"share/moravelle/notes.txt", "hello"}}},
    };
    // One offer serves both rows, because they differ only in what is already on disk.
    offer(good_package());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from an empty place, so nothing an earlier row wrote or installed counts
        // towards this one.
        fs::remove_all(root() / "0.2.0");
        for (const auto& [path, content] : c.files) {
            fs::create_directories((root() / "0.2.0" / path).parent_path());
            std::ofstream(root() / "0.2.0" / path) << content;
        }
        // This removes the link itself and not the folder it names. It has to go first because
        // create_symlink fails when the name exists.
        fs::remove(root() / "current");
        fs::create_symlink(c.current_switched ? "0.2.0" : "0.1.6", root() / "current");

        // Taken after the row's leftovers are in place, so it describes the damaged state that a
        // refusal must preserve.
        const auto before = snapshot();
        const auto result = updates::install_update(settings());
        if (c.current_switched) {
            // The folder `current` names is never removed or replaced under it.
            EXPECT_EQ(result.error(),
                      "Update install failed: version 0.2.0 is already installed; restart Moravelle to use it");
            EXPECT_EQ(snapshot(), before);
            continue;
        }
        // From here on `current` named 0.1.6, so the incomplete 0.2.0 could be replaced as a
        // whole.
        ASSERT_TRUE(result) << result.error();
        const auto installed = snapshot();
        EXPECT_EQ(installed.at("0.2.0/bin/moravelle"), "file new version");
        EXPECT_EQ(installed.at("0.2.0/share/moravelle/notes.txt"), "file hello");
        EXPECT_EQ(installed.at("current"), "link 0.2.0");
        // The release that was running stays available after the replacement.
        EXPECT_EQ(installed.at("0.1.6/bin/moravelle"), "file running version");
        // The keys are paths relative to the installation, so a leading dot means a hidden entry
        // at its top, such as a staging folder left behind.
        EXPECT_EQ(std::ranges::count_if(installed, [](const auto& path) { return path.first.starts_with("."); }), 0);
    }
}

TEST_F(UpdaterTest, ADownloadWithoutLengthReportsATotalOfZero) {
    // The package is sent in chunks with no length announced, so the total is unknown while it
    // downloads.
    offer(good_package(), /*announce_length=*/false);
    EXPECT_TRUE(updates::install_update(settings()));
    const auto records = this->records();
    // Guards the index below: the last record is the completion message, and the one before it is
    // the final progress line.
    ASSERT_GE(records.size(), 2u);
    EXPECT_TRUE(records[records.size() - 2].starts_with("Downloading update: ")) << records[records.size() - 2];
    EXPECT_TRUE(records[records.size() - 2].ends_with(" / 0")) << records[records.size() - 2];
}

TEST_F(UpdaterTest, NothingNewerMeansNoUpdateAvailable) {
    server().on("/updates/latest", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
    // Having nothing to install is reported without the "Update install failed" prefix, which
    // keeps it apart from a real failure.
    EXPECT_EQ(updates::install_update(settings()).error(), "No update available.");
}

TEST_F(UpdaterTest, RefusedPackagesLeaveTheInstallationUnchanged) {
    fs::create_directories(dir() / "other");
    // The second key gets a folder of its own, so its files cannot mix with those of the fixture's
    // key in dir().
    const updates_testing::SigningKey other_key(dir() / "other");
    using Served = std::pair<std::string, std::string>;  // the package's bytes and its signature
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        // Turns the package and its good signature into what is served.
        std::function<Served(const fs::path& package, const std::string& signature)> serve;
        std::string error;
        // The default changes nothing, so only the rows about limits have to name one.
        std::function<void(updates::Limits&)> limit = [](updates::Limits&) {};
    };
    // Serves the package and its good signature untouched, so these rows get past verification and
    // are refused for what the package contains or for its size.
    const auto as_signed = [](const fs::path& package, const std::string& signature) {
        return Served{updates_testing::read_file(package), signature};
    };
    // Validly signed by the release key, over another trusted comment.
    const auto signed_for = [&](const std::string& trusted_comment) {
        // The comment is copied into the inner function, which is called long after the argument
        // of the outer one is gone. The fixture's key is reached by reference.
        return [&, trusted_comment](const fs::path& package, const std::string&) {
            return Served{updates_testing::read_file(package), key().sign(package, false, trusted_comment)};
        };
    };
    const std::string offered = release_comment("0.2.0");
    // Picks an architecture that differs from the one this build is for, so the row holds on
    // either.
    const std::string other_arch = updates::kArch == "x86_64" ? "aarch64" : "x86_64";
    // Rows that add a bad entry beside this one already have a working launcher, so they cannot be
    // refused for lacking it.
    const Entry launcher{.path = "bin/moravelle", .content = "x", .mode = 0755};
    // Some numbers behind the rows: the zeros are 16 << 20 = 16,777,216 bytes against a limit of
    // 1,048,576. The sparse file claims 2^50 bytes, which is 2^20 or 1,048,576 GiB as the message
    // says, and its size limit is raised to the maximum so that free space is what stops it. Three
    // entries meet a limit of two. From bin, "../../.." climbs to the package folder and then two
    // levels above it.
    const Case cases[] = {
        {"tampered package", good_package(),
         [](const fs::path& package, const std::string& signature) {
             std::string bytes = updates_testing::read_file(package);
             // Flips one bit in the middle of the archive. The length stays the same, so only the
             // signature can tell.
             bytes[bytes.size() / 2] ^= 1;
             return Served{bytes, signature};
         },
         "the update signature does not match the downloaded package"},
        {"another key", good_package(),
         [&](const fs::path& package, const std::string&) {
             // The expected text stops at "key id " because the keys are made anew for each run
             // and their ids differ.
             return Served{updates_testing::read_file(package), other_key.sign(package)};
         },
         "the update was signed with another key (key id "},
        {"signature of another file", good_package(),
         [&](const fs::path& package, const std::string&) {
             std::ofstream(dir() / "other.txt") << "something else";
             // The trusted comment names the right release, so the mismatch lies in the signed
             // bytes alone.
             return Served{updates_testing::read_file(package), key().sign(dir() / "other.txt", false, offered)};
         },
         "the update signature does not match the downloaded package"},
        {"trusted comment changed", good_package(),
         [&](const fs::path& package, const std::string&) {
             key().sign(package, false, "moravelle 0.2.0");
             std::string file = updates_testing::read_file(package.string() + ".minisig");
             // Both texts are 15 characters long, so nothing else in the file moves. The signature
             // over the package still holds; what breaks is the global signature, which also
             // covers the trusted comment.
             file.replace(file.find("moravelle 0.2.0"), 15, "moravelle 9.9.9");
             return Served{updates_testing::read_file(package), updates_testing::base64(file)};
         },
         "the trusted comment of the update signature does not verify"},
        {"older release offered as newer", good_package(), signed_for(release_comment("0.1.5")),
         "the signed package is for " + release_comment("0.1.5") + ", not " + offered},
        {"release for another architecture", good_package(), signed_for("moravelle 0.2.0 linux-" + other_arch),
         "the signed package is for moravelle 0.2.0 linux-" + other_arch + ", not " + offered},
        {"no release named", good_package(), signed_for("moravelle test release"),
         "the signed package is for moravelle test release, not " + offered},
        {"entry escaping its folder",
         {launcher, {.path = "../escaped", .content = "x"}},
         as_signed,
         "the update package holds an entry outside its folder: ../escaped"},
        {"absolute entry",
         {{.path = "/tmp/moravelle-absolute", .content = "x"}},
         as_signed,
         "the update package holds an entry outside its folder: /tmp/moravelle-absolute"},
        {"link leading out",
         {launcher, {.path = "bin/up", .type = Entry::Type::symlink, .content = "../../.."}},
         as_signed,
         "the update package holds a link that points outside its folder: bin/up"},
        // Each link stays inside read as text; followed on disk, a/c ends above the folder.
        {"chain of links leading out",
         {launcher,
          {.path = "a/b", .type = Entry::Type::symlink, .content = ".."},
          {.path = "a/c", .type = Entry::Type::symlink, .content = "b/.."}},
         as_signed,
         "the update package holds a link that points outside its folder: a/c"},
        {"link loop",
         {launcher, {.path = "loop", .type = Entry::Type::symlink, .content = "loop"}},
         as_signed,
         "the update package holds a link that cannot be followed: loop"},
        {"FIFO",
         {launcher, {.path = "pipe", .type = Entry::Type::fifo}},
         as_signed,
         "the update package holds a device, FIFO or socket: pipe"},
        {"no launcher",
         {{.path = "share/readme", .content = "x"}},
         as_signed,
         "the update package does not contain bin/moravelle"},
        {"launcher not executable",
         {{.path = "bin/moravelle", .content = "x", .mode = 0644}},
         as_signed,
         "the update package's bin/moravelle is not executable"},
        // 16 MiB of zeros pack into a few KiB.
        {"bomb",
         {launcher, {.path = "share/zeros", .content = std::string(16 << 20, '\0')}},
         as_signed,
         "the update package unpacks to more than 1 MiB",
         [](updates::Limits& limits) { limits.max_unpacked_bytes = 1 << 20; }},
        // A few hundred bytes that claim a petabyte: refused by the free space before unpacking.
        {"more than the disk holds",
         {launcher, {.path = "share/huge", .type = Entry::Type::sparse_file, .content = "x", .sparse_size = 1LL << 50}},
         as_signed,
         "not enough free space in " + root().string() + " to unpack the update: it needs 1048576.0 GiB and ",
         [](updates::Limits& limits) { limits.max_unpacked_bytes = std::numeric_limits<std::uint64_t>::max(); }},
        {"too many entries",
         {launcher, {.path = "a", .content = "x"}, {.path = "b", .content = "x"}},
         as_signed,
         "the update package holds more than 2 entries",
         [](updates::Limits& limits) { limits.max_entries = 2; }},
        {"not an archive",
         {},
         [&](const fs::path&, const std::string&) {
             std::ofstream(dir() / "junk.bin") << "this is not a tar";
             // The junk is properly signed, so it passes verification and fails only when it is
             // opened as an archive.
             return Served{std::string("this is not a tar"), key().sign(dir() / "junk.bin", false, offered)};
         },
         "the update package is not a readable gzip-compressed tar archive: "},
    };
    // One snapshot serves the whole loop, since every row has to leave the installation as it
    // found it. It covers root() and not the surrounding folder, where the packages and keys are
    // written.
    const auto before = snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes the row's package. What this call publishes is overridden below by what the row
        // wants served.
        const fs::path package = offer(c.entries);
        // The row receives a good signature for the offered release and returns it unchanged or
        // puts another in its place.
        const auto [bytes, signature] = c.serve(package, key().sign(package, false, offered));
        server().serve_file("/package.tar.gz", bytes);
        server().serve_manifest(manifest("0.2.0", server().url("/package.tar.gz"), signature));
        auto limited = settings();
        // The limits are changed on a copy made for this row, so they do not carry over to the
        // next one.
        c.limit(limited.limits);
        const auto error = updates::install_update(limited).error();
        // Only the beginning is compared, because some messages go on with details that vary, such
        // as the key id or the free space.
        EXPECT_TRUE(error.starts_with("Update install failed: " + c.error)) << error;
        EXPECT_EQ(snapshot(), before);
    }
    // An absolute entry would land outside the installation, where the snapshots cannot see it, so
    // it is looked for directly.
    EXPECT_FALSE(fs::exists("/tmp/moravelle-absolute"));
}

TEST_F(UpdaterTest, DownloadFailuresAreInstallFailures) {
    const auto before = snapshot();
    // No handler is registered for this path. The signature is a dummy, since the download fails
    // before it is needed.
    server().serve_manifest(manifest("0.2.0", server().url("/missing.tar.gz"), "x"));
    EXPECT_EQ(updates::install_update(settings()).error(),
              "Update install failed: Download request failed with status: 404");

    offer(good_package());
    auto bounded = settings();
    // 64 bytes is less than the package takes. With an announced length the excess is known before
    // the body is read.
    bounded.limits.max_package_bytes = 64;
    EXPECT_EQ(updates::install_update(bounded).error(),
              "Update install failed: the update package is larger than 64 bytes");
    // Without an announced length the limit can only be enforced by counting the bytes as they
    // arrive, and the error has to be the same.
    offer(good_package(), /*announce_length=*/false);
    EXPECT_EQ(updates::install_update(bounded).error(),
              "Update install failed: the update package is larger than 64 bytes");

    // One byte a second never trips the stall time-out; the overall deadline ends it.
    server().on("/package.tar.gz", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream",
                                              [](std::size_t offset, httplib::DataSink& sink) {
                                                  // The first byte goes out at once and the others a
                                                  // second apart, well within the 3-second stall
                                                  // time-out of settings(). All 30 bytes would take
                                                  // about 29 seconds.
                                                  if (offset > 0) std::this_thread::sleep_for(1s);
                                                  return offset < 30 && sink.write("x", 1);
                                              });
    });
    auto hurried = settings();
    // The deadline passes after the second byte, sent at about 1 s, and before the third at about
    // 2 s.
    hurried.limits.download_timeout = 1500ms;
    EXPECT_EQ(updates::install_update(hurried).error(),
              "Update install failed: the server did not finish its answer within 1500 ms");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(UpdaterTest, AFailedAnswerIsNotReadToItsEnd) {
    // An error page that goes on and on: only its status matters.
    const auto endless_error = [](int status) {
        // The status is captured by value because the handler outlives the call that makes it.
        return [status](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_chunked_content_provider("text/html", [](std::size_t offset, httplib::DataSink& sink) {
                std::this_thread::sleep_for(10ms);
                // 64 MiB in pieces of 16 KiB is 4096 pieces, and at 10 ms each they take at least
                // 40 seconds. That is beyond the 10-second time-outs below, so a client that read
                // to the end would report a time-out instead of the status.
                return offset < (64 << 20) && sink.write(std::string(16 * 1024, 'x').data(), 16 * 1024);
            });
        };
    };
    auto impatient = settings();
    impatient.limits.check_timeout = impatient.limits.download_timeout = 10s;
    server().on("/updates/latest", endless_error(500));
    EXPECT_EQ(updates::check_for_updates(impatient).error(),
              "Update check failed: update endpoint did not respond with a successful status code");
    // Puts a good manifest back in place of the endless 500 answer, so the install gets as far as
    // the download.
    offer(good_package());
    // Has to follow offer(), which registers the real package under this path.
    server().on("/package.tar.gz", endless_error(404));
    EXPECT_EQ(updates::install_update(impatient).error(),
              "Update install failed: Download request failed with status: 404");
}

TEST_F(UpdaterTest, OfTwoInstallsAtOnceOneGivesWay) {
    // The bytes are read before the handler is replaced, so the first install can still receive
    // the real package later.
    const std::string bytes = updates_testing::read_file(offer(good_package()));
    // `asked` tells the test that the first install has reached its download; `go_on` lets the
    // server answer it.
    std::promise<void> asked, go_on;
    std::future<void> first_asked = asked.get_future();
    std::shared_future<void> answer = go_on.get_future().share();
    server().on("/package.tar.gz", [&](const httplib::Request&, httplib::Response& response) {
        // A promise can be set only once, so the handler relies on a single request for the
        // package: the second install has to give way before it downloads anything.
        asked.set_value();
        answer.wait();
        response.set_content(bytes, "application/octet-stream");
    });
    // Runs on its own thread, because the first install cannot finish until this test releases the
    // server.
    auto first = std::async(std::launch::async, [&] { return updates::install_update(settings()); });
    // Waiting here makes the overlap certain; without it the second install might start first and
    // win.
    first_asked.wait();
    EXPECT_EQ(updates::install_update(settings()).error(), "Update install failed: another update is being installed");
    // Has to come before first.get(), which would otherwise wait for a download that the handler
    // is still holding back.
    go_on.set_value();
    EXPECT_EQ(first.get().value_or("failed"), "Update installed. Restart to apply.");
    EXPECT_EQ(fs::read_symlink(root() / "current"), "0.2.0");
}

TEST_F(UpdaterTest, OnlyTheUpdatersOwnFoldersCountAsAnInstallation) {
    // A `current` link and version-named folders beside a program folder that is neither marked
    // by the updater nor named after the running version.
    const fs::path lookalike = dir() / "lookalike";
    fs::create_directories(lookalike / "tools" / "bin");
    std::ofstream(lookalike / "tools" / "bin" / "moravelle") << "some program";
    fs::create_directories(lookalike / "0.1.4");
    std::ofstream(lookalike / "0.1.4" / "notes.txt") << "the user's own";
    // The layout resembles an installation, with `current` leading to the folder the program runs
    // from. What is lacking is the marker and a folder named after the running version 0.1.6.
    fs::create_symlink("tools", lookalike / "current");
    auto elsewhere = settings();
    elsewhere.executable = lookalike / "tools" / "bin" / "moravelle";
    offer(good_package());

    const auto before = snapshot(lookalike);
    // The message names the folder of the executable, which is `bin`, and not the top of the tree.
    EXPECT_EQ(updates::install_update(elsewhere).error(),
              "Update install failed: this copy is not a self-managed installation (it runs from " +
                  (lookalike / "tools" / "bin").string() + "); nothing was changed");
    EXPECT_EQ(snapshot(lookalike), before);

    // Marked by the updater, the same folder is an installation; pruning passes unmarked folders by.
    std::ofstream(lookalike / "tools" / updates::kInstalledMarker) << "0.1.6\n";
    EXPECT_EQ(updates::install_update(elsewhere).value_or("failed"), "Update installed. Restart to apply.");
    EXPECT_EQ(fs::read_symlink(lookalike / "current"), "0.2.0");
    // 0.1.4 looks like an old version but has no marker, so its contents survive pruning.
    EXPECT_EQ(updates_testing::read_file(lookalike / "0.1.4" / "notes.txt"), "the user's own");
    EXPECT_EQ(updates_testing::read_file(lookalike / "tools" / "bin" / "moravelle"), "some program");
}

TEST_F(UpdaterTest, ACopyOutsideAnInstallationVerifiesAndStopsAtTheInstallStep) {
    auto build_tree = settings();
    // The path only has to be named in the settings; neither the folders nor the program are
    // created for this test.
    build_tree.executable = dir() / "build" / "src" / "devserver" / "moravelle-devserver";
    offer(good_package());
    // The offered package is good, so the download and its verification pass, and the refusal
    // comes from the place the program runs from.
    EXPECT_EQ(updates::install_update(build_tree).error(),
              "Update install failed: this copy is not a self-managed installation (it runs from " +
                  (dir() / "build" / "src" / "devserver").string() + "); nothing was changed");

    // Verification comes first: a bad signature is reported as such, not as the install step.
    std::ofstream(dir() / "other.txt") << "something else";
    // The package from offer() is still served; only the manifest changes. Its signature belongs
    // to another file but names the right release, so the error can only be about the package
    // bytes.
    server().serve_manifest(manifest("0.2.0", server().url("/package.tar.gz"),
                                     key().sign(dir() / "other.txt", false, release_comment("0.2.0"))));
    EXPECT_EQ(updates::install_update(build_tree).error(),
              "Update install failed: the update signature does not match the downloaded package");
}

}  // namespace
