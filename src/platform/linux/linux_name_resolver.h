/*
 * Resolves through the C library resolver, IPv4 only, blocking the calling thread.
 */
#pragma once

#include "platform/name_resolver.h"

namespace velmo {

// getaddrinfo / getnameinfo, IPv4.
class LinuxNameResolver final : public NameResolver
{
public:
    std::optional<QHostAddress> addressOf(const QString &hostName) override;
    QString hostNameOf(const QHostAddress &address) override;
};

} // namespace velmo
