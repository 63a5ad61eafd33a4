/*
 * Checks how an update manifest is read and how an endpoint template is filled, down to the exact
 * error texts. Most manifest cases go through `read`, which turns JSON into text and reads it as
 * an installation of version 0.1.6 would. Its result has two layers: an error, or an optional
 * release that is empty when the manifest offers an older version. The size, nesting and syntax
 * cases call the reader directly because they need control over the raw text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "updates/endpoint.h"
#include "updates/manifest.h"

namespace {

using nlohmann::json;

// The order is the order of preference: the name with the package kind is tried before the plain
// one.
const std::vector<std::string> kNames{"linux-x86_64-tarball", "linux-x86_64"};
const std::vector<std::string> kOneName{"linux-x86_64"};
const json kDownload{{"url", "https://r.example/a.tar.gz"}, {"signature", "c2ln"}};

std::expected<std::optional<updates::Release>, std::string> read(const json& manifest,
                                                                 const std::vector<std::string>& names = kNames) {
    return updates::read_manifest(manifest.dump(), *updates::parse_version("0.1.6"), names);
}

TEST(ManifestTest, TakesTheDownloadFromTheFirstPlatformFoundOrTheTopLevel) {
    // The JSON library sorts object keys, which puts the plain platform first. Getting the tarball
    // entry therefore shows that the order of `kNames` decides, not the order in the manifest.
    json both{{"version", "0.2.0"},
              {"pub_date", "2026-12-01T10:00:00Z"},
              {"platforms",
               {
                   {"linux-x86_64", {{"url", "https://r.example/plain.tar.gz"}, {"signature", "plain"}}},
                   {"linux-x86_64-tarball", {{"url", "https://r.example/kind.tar.gz"}, {"signature", "kind"}}},
               }}};
    EXPECT_EQ(read(both).value()->url, "https://r.example/kind.tar.gz");
    // With the preferred entry gone, the second name in `kNames` has to match.
    both["platforms"].erase("linux-x86_64-tarball");
    EXPECT_EQ(read(both).value()->signature, "plain");

    // Without a `platforms` object, the url and signature are taken from the top level.
    json top = kDownload;
    top["version"] = "0.2.0";
    top["notes"] = "Notes";
    const auto release = read(top).value();
    EXPECT_EQ(release->version, "0.2.0");
    EXPECT_EQ(release->notes, "Notes");
    EXPECT_EQ(release->url, "https://r.example/a.tar.gz");
    // An older release needs no download fields at all.
    EXPECT_EQ(read({{"version", "0.1.6-rc.1"}}).value(), std::nullopt);
}

TEST(ManifestTest, NamesWhatIsMissingOrWrong) {
    // Some manifests have more than one gap, and the expected text fixes which is reported. The
    // one with version "latest" has no url either, yet the version error comes first.
    const std::pair<json, std::string> cases[] = {
        {{{"version", "0.2.0"}, {"signature", "s"}}, "the `url` field was not set on the updater response"},
        {{{"version", "0.2.0"}, {"url", "https://r.example/a"}},
         "the `signature` field was not set on the updater response"},
        {{{"version", "0.2.0"}, {"platforms", {{"linux-x86_64-tarball", {{"url", "https://r.example/a"}}}}}},
         "the `signature` field was not set on the updater response"},
        {{{"version", "0.2.0"}, {"platforms", {{"windows-x86_64", kDownload}}}},
         "None of the fallback platforms `linux-x86_64-tarball, linux-x86_64` were found in the response `platforms` "
         "object"},
        {{{"url", "https://r.example/a"}}, "the `version` field was not set on the updater response"},
        {{{"version", "latest"}}, "the `version` field of the updater response is not a semantic version: latest"},
        {{{"version", 2}}, "the `version` field of the updater response is not a text"},
        {{{"version", "0.2.0"}, {"notes", 5}, {"url", "https://r.example/a"}, {"signature", "s"}},
         "the `notes` field of the updater response is not a text"},
        {{{"version", "0.2.0"}, {"platforms", json::array()}},
         "the `platforms` field of the updater response is not an object"},
        {json::array(), "the update manifest is not a JSON object"},
    };
    for (const auto& [manifest, error] : cases) EXPECT_EQ(read(manifest).error(), error) << manifest.dump();
    // A single name to try gets its own wording, without the list of fallbacks.
    EXPECT_EQ(read({{"version", "0.2.0"}, {"platforms", {{"linux-aarch64", kDownload}}}}, kOneName).error(),
              "the platform `linux-x86_64` was not found in the response `platforms` object");
}

TEST(ManifestTest, RefusesOversizedOrDeeplyNestedText) {
    const updates::Version current = *updates::parse_version("0.1.6");
    // The brackets are balanced, so this is valid JSON and the depth limit is the reason for the
    // refusal.
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    EXPECT_EQ(updates::read_manifest(deep, current, kNames).error(),
              "the update manifest: JSON nested deeper than 16 levels");
    // The notes alone fill 1024 * 1024 = 1048576 bytes, so the other characters push the text over
    // the limit.
    const std::string huge = json{{"version", "0.2.0"}, {"notes", std::string(1024 * 1024, 'x')}}.dump();
    EXPECT_EQ(updates::read_manifest(huge, current, kNames).error(),
              "the update manifest: JSON larger than 1048576 bytes");
    EXPECT_TRUE(updates::read_manifest("{\"version\":", current, kNames)
                    .error()
                    .starts_with("the update manifest: not valid JSON"));
}

TEST(EndpointTest, FillsPlainAndPercentEncodedPlaceholders) {
    // The plus sign in the version must come out as %2B, because a bare plus in a query is
    // commonly read as a space.
    const updates::EndpointValues values{
        .current_version = "1.0.0+b", .target = "linux", .arch = "x86_64", .bundle_type = "tarball"};
    // Encoded braces count in upper and lower case hex, and the unknown `{{other}}` is left as it
    // stands.
    EXPECT_EQ(updates::fill_endpoint("https://u.example/updates/latest?target={{target}}&arch=%7B%7Barch%7D%7D"
                                     "&current_version=%7b%7bcurrent_version%7d%7d&kind={{bundle_type}}&x={{other}}",
                                     values),
              "https://u.example/updates/latest?target=linux&arch=x86_64&current_version=1.0.0%2Bb&kind=tarball"
              "&x={{other}}");
    EXPECT_TRUE(updates::is_https_url("HTTPS://u.example/"));
    EXPECT_FALSE(updates::is_https_url("http://u.example/"));
    // A scheme with no host after it is refused.
    EXPECT_FALSE(updates::is_https_url("https://"));
}

}  // namespace
