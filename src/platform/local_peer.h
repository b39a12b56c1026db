#pragma once

#include <QtGlobal>

#include <optional>

namespace velmo {

// Identity of the local user, and of the process at the other end of a local socket, so
// that the control channel serves only its own user.
uint CurrentUserId();
std::optional<uint> PeerUserId(qintptr socketDescriptor);

} // namespace velmo
