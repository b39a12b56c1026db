#pragma once

namespace velmo {

// The icons of contact tree nodes: 0 online (or not yet known), 1 away, 2 do not disturb —
// the same numbers as the status codes — then 3 unreachable and 4 group.
inline constexpr int kIconContact = 0;
inline constexpr int kIconUnreachable = 3;
inline constexpr int kIconGroup = 4;

} // namespace velmo
