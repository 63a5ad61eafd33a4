/*
 * Turns the body of an update manifest into a release to install, or into nothing when it offers
 * no newer version. The version is settled first, so the remaining fields are checked only for a
 * newer release. The address and signature then come from a platform's entry or from the manifest
 * itself. Any field that breaks the rules ends the reading with a text that says what was wrong.
 */
#include "updates/manifest.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "updates/endpoint.h"

namespace updates {
namespace {

using Json = nlohmann::json;

/// A member that may be missing or null; any other type than text is an error.
std::expected<std::optional<std::string>, std::string> optional_text(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_string())
        return std::unexpected(fmt::format("the `{}` field of the updater response is not a text", key));
    return found->get<std::string>();
}

std::expected<std::string, std::string> required_text(const Json& object, std::string_view key) {
    auto value = optional_text(object, key);
    if (!value) return std::unexpected(value.error());
    // `value` is an optional inside an expected: the line above rules out a wrong type, this one a
    // missing or null field.
    if (!*value) return std::unexpected(fmt::format("the `{}` field was not set on the updater response", key));
    return **value;
}

/// The object holding `url` and `signature`: a platform's entry, or the manifest itself.
std::expected<const Json*, std::string> download_source(const Json& manifest,
                                                        std::span<const std::string> platform_names) {
    // The result points into `manifest`, so the caller has to keep that alive while using it.
    const auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || platforms->is_null()) return &manifest;
    if (!platforms->is_object())
        return std::unexpected("the `platforms` field of the updater response is not an object");
    // The caller's order decides. For the names "a" and "b" with an entry for "b" alone, "a" is
    // passed over and "b" is returned. An entry that exists but is not an object is an error and
    // does not lead on to the next name.
    for (const std::string& name : platform_names) {
        const auto entry = platforms->find(name);
        if (entry == platforms->end()) continue;
        if (!entry->is_object())
            return std::unexpected(fmt::format("the platform `{}` of the updater response is not an object", name));
        return &*entry;
    }
    if (platform_names.size() == 1)
        return std::unexpected(
            fmt::format("the platform `{}` was not found in the response `platforms` object", platform_names[0]));
    return std::unexpected(
        fmt::format("None of the fallback platforms `{}` were found in the response `platforms` object",
                    fmt::join(platform_names, ", ")));
}

}  // namespace

std::expected<std::optional<Release>, std::string> read_manifest(std::string_view body, const Version& current,
                                                                 std::span<const std::string> platform_names) {
    // The size and depth bounds apply during parsing, before any field is looked at.
    const auto manifest = util::parse_bounded_json(body, kManifestBounds);
    if (!manifest) return std::unexpected("the update manifest: " + manifest.error());
    if (!manifest->is_object()) return std::unexpected("the update manifest is not a JSON object");

    Release release;
    auto version = required_text(*manifest, "version");
    if (!version) return std::unexpected(version.error());
    const auto offered = parse_version(*version);
    if (!offered)
        return std::unexpected(
            fmt::format("the `version` field of the updater response is not a semantic version: {}", *version));
    // An equal version counts as no update. With 1.4.0 running, a manifest for 1.4.0 or 1.3.0 ends
    // here without an error, even if its `url` is missing.
    if (*offered <= current) return std::nullopt;
    release.version = *version;

    auto notes = optional_text(*manifest, "notes");
    if (!notes) return std::unexpected(notes.error());
    release.notes = *notes;
    // The date is not kept, but a value that is not text still fails the manifest.
    if (auto date = optional_text(*manifest, "pub_date"); !date) return std::unexpected(date.error());

    // Once `platforms` is present and not null, a `url` at the top level is no longer considered.
    const auto source = download_source(*manifest, platform_names);
    if (!source) return std::unexpected(source.error());
    auto url = required_text(**source, "url");
    if (!url) return std::unexpected(url.error());
    auto signature = required_text(**source, "signature");
    if (!signature) return std::unexpected(signature.error());
    // Checked here so that a release with any other kind of address never reaches the caller.
    if (!is_https_url(*url))
        return std::unexpected(
            fmt::format("the `url` field of the updater response is not an HTTPS address: {}", *url));
    release.url = *url;
    release.signature = *signature;
    return release;
}

}  // namespace updates
