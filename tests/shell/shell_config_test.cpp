/*
 * Checks that build_shell_config turns a list of embedded assets into the entry address and window
 * settings, and returns an error text when the entry page is absent.
 */
#include <gtest/gtest.h>

#include "shell/shell_config.h"

namespace {

constexpr unsigned char kHtml[] = "<!doctype html>";

TEST(ShellConfig, OpensTheEntryOfThePackagedPage) {
    // The entry stands second here, so its place in the list does not matter.
    const lib::EmbeddedAsset assets[] = {{"/assets/app.js", "text/javascript", kHtml},
                                         {"/index.html", "text/html", kHtml}};
    const auto config = shell::build_shell_config(assets);
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->entry_uri, "moravelle://app/index.html");
    EXPECT_EQ(config->window.label, "main");
    EXPECT_EQ(config->window.title, "Moravelle");
    EXPECT_EQ(std::pair(config->window.width, config->window.height), std::pair(1200, 800));
    EXPECT_EQ(std::pair(config->window.min_width, config->window.min_height), std::pair(900, 600));
}

TEST(ShellConfig, APageWithoutItsEntryCannotStart) {
    // The whole path counts: an index.html under /assets is not the entry.
    const lib::EmbeddedAsset assets[] = {{"/assets/index.html", "text/html", kHtml}};
    const auto config = shell::build_shell_config(assets);
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error(), "the packaged page has no entry 'index.html'");
}

}  // namespace
