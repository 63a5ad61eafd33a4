#pragma once

namespace shell {

/// The page zooms of the window, 50 % to 200 %, as browsers step them.
inline constexpr double kZoomSteps[] = {0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0};
inline constexpr double kDefaultZoom = 1.0;

/// The next step above `level`, or the largest.
double zoom_in(double level);
/// The next step below `level`, or the smallest.
double zoom_out(double level);
/// A remembered zoom the window can show: within the steps' range, the default for a value that is no number.
double usable_zoom(double level);

}  // namespace shell
