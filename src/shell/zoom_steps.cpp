#include "shell/zoom_steps.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <ranges>

namespace shell {
namespace {

// A level read back from a file may differ from its step in the last digits.
constexpr double kSameStep = 0.005;

}  // namespace

double zoom_in(double level) {
    const auto* next = std::ranges::find_if(kZoomSteps, [&](double step) { return step > level + kSameStep; });
    return next == std::end(kZoomSteps) ? kZoomSteps[std::size(kZoomSteps) - 1] : *next;
}

double zoom_out(double level) {
    const auto below = std::views::reverse(kZoomSteps);
    const auto next = std::ranges::find_if(below, [&](double step) { return step < level - kSameStep; });
    return next == below.end() ? kZoomSteps[0] : *next;
}

double usable_zoom(double level) {
    if (!std::isfinite(level)) return kDefaultZoom;
    return std::clamp(level, kZoomSteps[0], kZoomSteps[std::size(kZoomSteps) - 1]);
}

}  // namespace shell
