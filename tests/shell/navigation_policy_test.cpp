/*
 * Runs two functions over tables of cases: shell::decide_navigation, which turns a described
 * request into allow, refuse or open_externally, and shell::origin_of, which cuts an address down
 * to the part that identifies its page. Requests are plain structs filled in by hand, so the tests
 * need no window or web view.
 */
#include <gtest/gtest.h>

#include "shell/navigation_policy.h"
#include "shell/page_origin.h"

namespace {

using shell::NavigationRequest;
using shell::NavigationVerdict;

// Leaves the modifier keys at their defaults; a case that needs one adds it through with().
NavigationRequest click(std::string uri, bool new_window) {
    return {.uri = std::move(uri), .new_window = new_window, .link_click = true, .mouse_button = 1};
}

// Takes the request by value, so the change touches only this copy. The plain function pointer
// accepts lambdas that capture nothing.
NavigationRequest with(NavigationRequest request, void (*change)(NavigationRequest&)) {
    change(request);
    return request;
}

TEST(NavigationPolicy, TheViewStaysOnThePageAndExternalLinksGoToTheOpener) {
    using enum NavigationVerdict;
    // Neighbouring rows differ in one property: the same web link is refused on a plain click,
    // opened once new_window is set, and refused again when Alt is added.
    const struct {
        const char* what;
        NavigationRequest request;
        NavigationVerdict verdict;
    } cases[] = {
        {"page entry", {.uri = "moravelle://app/index.html"}, allow},
        {"in-page link", click("moravelle://app/index.html#settings", false), allow},
        {"capture frame", {.uri = "about:blank"}, allow},
        {"download of a page blob", click("blob:moravelle://app/4f1c2a", false), allow},
        {"blob of another origin", click("blob:https://evil.example/4f1c2a", false), refuse},
        {"other host on the page scheme", {.uri = "moravelle://other/index.html"}, refuse},
        {"look-alike host", {.uri = "moravelle://app.evil/index.html"}, refuse},
        {"redirect to the web", {.uri = "https://example.com/"}, refuse},
        {"data document", {.uri = "data:text/html,<p>hi</p>"}, refuse},
        {"plain click on a web link", click("https://example.com/", false), refuse},
        {"new-window web link", click("https://example.com/", true), open_externally},
        {"new-window mail link", click("mailto:care@example.com", true), open_externally},
        {"control-click", with(click("https://example.com/", false), [](auto& r) { r.control = true; }),
         open_externally},
        {"shift-click phone link", with(click("tel:+15551234567", false), [](auto& r) { r.shift = true; }),
         open_externally},
        {"with Alt", with(click("https://example.com/", true), [](auto& r) { r.alt = true; }), refuse},
        {"with Super", with(click("https://example.com/", true), [](auto& r) { r.super = true; }), refuse},
        {"middle button", with(click("https://example.com/", true), [](auto& r) { r.mouse_button = 2; }), refuse},
        {"script window.open", {.uri = "https://example.com/", .new_window = true}, refuse},
        {"new-window file link", click("file:///etc/passwd", true), refuse},
        {"new-window script link", click("javascript:alert(1)", true), refuse},
        {"new window onto the page", click("moravelle://app/index.html", true), refuse},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::decide_navigation(c.request), c.verdict) << c.what;
}

// A port belongs to the origin, while path, query and fragment are dropped. A blob address yields
// the origin written inside it, and text without an origin yields an empty string.
TEST(PageOrigin, OriginOfAnAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {"moravelle://app/index.html#x", "moravelle://app"},
        {"moravelle://app", "moravelle://app"},
        {"https://example.com:8443/a?b", "https://example.com:8443"},
        {"blob:moravelle://app/123", "moravelle://app"},
        {"about:blank", ""},
        {"not an address", ""},
        {"", ""},
    };
    for (const auto& [uri, origin] : cases) EXPECT_EQ(shell::origin_of(uri), origin) << uri;
}

}  // namespace
