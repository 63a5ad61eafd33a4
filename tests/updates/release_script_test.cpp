/*
 * Runs the packaging script on an imitation build and installs the result through the updater, so
 * that the two are checked against each other. The build files must exist before the script runs,
 * and its output must be served before the updater asks for it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "updates/build_target.h"
#include "updates/commands.h"
#include "updates/updater_fixture.h"

namespace {

namespace fs = std::filesystem;
using updates_testing::read_file;
using updates_testing::UpdaterFixture;

class ReleaseScriptTest : public testing::Test, public UpdaterFixture {};

TEST_F(ReleaseScriptTest, WhatItPublishesInstallsThroughTheUpdater) {
    // A stand-in for a configured build of 0.2.0: the cache values the script reads (with the
    // test's key) and install rules that install one program.
    const fs::path build = dir() / "build";
    fs::create_directories(build);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // script reads it.
    std::ofstream(dir() / "program") << "#!/bin/sh\necho 0.2.0\n";
    std::ofstream(build / "CMakeCache.txt") << "CMAKE_PROJECT_VERSION:STATIC=0.2.0\n"
                                            << "MORAVELLE_UPDATE_PUBKEY:STRING=" << key().public_key_base64() << "\n"
                                            << "MORAVELLE_ARCH:INTERNAL=" << updates::kArch << "\n";
    // CMake expands the prefix when it installs; the rename gives the path checked at the end.
    std::ofstream(build / "cmake_install.cmake")
        << "file(INSTALL DESTINATION \"${CMAKE_INSTALL_PREFIX}/bin\" TYPE PROGRAM FILES \""
        << (dir() / "program").string() << "\" RENAME moravelle)\n";
    const fs::path out = dir() / "out";
    updates_testing::run(std::string(MORAVELLE_SOURCE_DIR) + "/packaging/release.sh '" + build.string() + "' '" +
                         key().secret_file().string() + "' '" + server().url("/releases") + "' '" + out.string() +
                         "' 'Faster sync.'");

    const std::string name = "moravelle-0.2.0-linux-" + std::string(updates::kArch) + ".tar.gz";
    // The newlines on both sides make this match a whole line.
    EXPECT_NE(read_file(out / (name + ".minisig")).find("\ntrusted comment: " + release_comment("0.2.0") + "\n"),
              std::string::npos);
    server().serve_manifest(read_file(out / "manifest.json"));
    // The path must agree with the `/releases` base address given to the script; otherwise the
    // server answers 404.
    server().serve_file("/releases/" + name, read_file(out / name));
    const auto installed = updates::install_update(settings());
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(read_file(root() / "current" / "bin" / "moravelle"), "#!/bin/sh\necho 0.2.0\n");
}

}  // namespace
