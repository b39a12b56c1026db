#include "app/window_snap.h"

#include <algorithm>

namespace velmo {

namespace {
constexpr int kSnapDistance = 20;
}

QRect SnapToWorkArea(const QRect &proposed, const QRect &workArea)
{
    // Right and bottom are exclusive here, as the work area's edges are.
    const int left = workArea.x();
    const int top = workArea.y();
    const int right = workArea.x() + workArea.width();
    const int bottom = workArea.y() + workArea.height();
    const int w = proposed.width();
    const int h = proposed.height();
    int x = proposed.x();
    int y = proposed.y();
    bool snapped = false;

    // Each test sees the position as the tests before it left it.
    if (x <= left + kSnapDistance) {
        x = left;
        snapped = true;
    }
    if (x + w >= right - kSnapDistance) {
        x = right - w;
        snapped = true;
    }
    if (y <= top + kSnapDistance) {
        y = top;
        snapped = true;
    }
    if (y + h >= bottom - kSnapDistance) {
        y = bottom - h;
        snapped = true;
    }
    // A window larger than the work area keeps its left and top edges inside it.
    if (snapped) {
        x = std::max(std::min(x, right - w), left);
        y = std::max(std::min(y, bottom - h), top);
    }
    return QRect(x, y, w, h);
}

} // namespace velmo
