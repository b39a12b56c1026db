#pragma once

#include <QColor>

namespace velmo {

// Colours of the lines in a conversation window.
inline const QColor kLineBlue{0, 0, 255};  // own messages, transfer headers
inline const QColor kLineNavy{0, 0, 128};  // received messages, information blocks
inline const QColor kLineGreen{0, 128, 0}; // transfer notes, "reachable"
inline const QColor kLineRed{255, 0, 0};   // failures
inline const QColor kLineBlack{0, 0, 0};   // neutral lines

} // namespace velmo
