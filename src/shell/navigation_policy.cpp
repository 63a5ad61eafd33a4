/*
 * Sorts a navigation into one of three verdicts. The external opener is tested first, then whether
 * the target stays on the page; what neither accepts is refused. A plain primary click on a web
 * link is therefore refused, while the same click with Control goes outside.
 */
#include "shell/navigation_policy.h"

#include "lib/url_opener.h"
#include "shell/page_origin.h"

namespace shell {
namespace {

bool opener_takes(const NavigationRequest& request) {
    return request.link_click && request.mouse_button == 1 && !request.alt && !request.super &&
           (request.new_window || request.control || request.shift) && lib::is_openable_address(request.uri);
}

bool stays_on_page(const NavigationRequest& request) {
    // Comes before the address checks, so even the page's own address is refused a second window.
    if (request.new_window) return false;
    // Capture libraries render into blank frames, which take on the page's origin.
    if (request.uri == "about:blank" || request.uri == "about:srcdoc") return true;
    return origin_of(request.uri) == kPageOrigin;
}

}  // namespace

NavigationVerdict decide_navigation(const NavigationRequest& request) {
    if (opener_takes(request)) return NavigationVerdict::open_externally;
    if (stays_on_page(request)) return NavigationVerdict::allow;
    return NavigationVerdict::refuse;
}

}  // namespace shell
