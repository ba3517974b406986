#pragma once

#include <algorithm>

// The two logical sizes the editor's content is laid out at, and the range of
// the user's interface scale (window size = logical size x scale).

namespace view {

struct Size
{
    int width, height;
};

inline constexpr Size compact { 260, 764 };
inline constexpr Size expanded { 560, 752 };

inline constexpr Size logicalSize(bool isExpanded) { return isExpanded ? expanded : compact; }

inline constexpr double minScale = 0.75;
inline constexpr double maxScale = 2.0;
inline constexpr double defaultScale = 1.0;

inline double clampScale(double scale) { return std::clamp(scale, minScale, maxScale); }

} // namespace view
