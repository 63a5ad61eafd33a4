#pragma once

#include <string>

namespace shell {

/// A navigation the web view asks about, in toolkit-neutral terms.
struct NavigationRequest {
    std::string uri;
    bool new_window = false;  // a target="_blank" link or window.open
    bool link_click = false;
    unsigned mouse_button = 0;  // 1 is the primary button
    bool control = false;
    bool shift = false;
    bool alt = false;    // Option on a Mac keyboard
    bool super = false;  // Command on a Mac keyboard
};

enum class NavigationVerdict { allow, open_externally, refuse };

/// The web view stays on the packaged page: it may move within the page's origin only;
/// a primary click on a web, mail or telephone link that asks for a new window (target or
/// Control/Shift) goes to the desktop's default handler; everything else is refused.
NavigationVerdict decide_navigation(const NavigationRequest& request);

}  // namespace shell
