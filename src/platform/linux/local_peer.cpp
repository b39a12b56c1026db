/*
 * Identifies users by Linux uid: this process's real uid, or the peer uid of a connected local
 * socket via SO_PEERCRED, empty when getsockopt fails.
 */
#include "platform/local_peer.h"

#include <sys/socket.h>
#include <unistd.h>

namespace velmo {

uint CurrentUserId()
{
    return ::getuid();
}

std::optional<uint> PeerUserId(qintptr socketDescriptor)
{
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    return credentials.uid;
}

} // namespace velmo
