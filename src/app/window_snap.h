#pragma once

#include <QRect>

namespace velmo {

// Where the main window lands when it is moved or sized to `proposed` inside `workArea`:
// within 20 pixels of an edge it jumps onto that edge, and a window that snapped is kept
// wholly inside the work area (its left and top edges win when it is too large).
QRect SnapToWorkArea(const QRect &proposed, const QRect &workArea);

} // namespace velmo
