#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

namespace velmo {

// Host name resolution through the system resolver, IPv4 only. Blocking; thread-safe.
class NameResolver
{
public:
    virtual ~NameResolver() = default;

    // First IPv4 address of a host name or dotted address; nothing when it does not resolve.
    virtual std::optional<QHostAddress> addressOf(const QString &hostName) = 0;
    // Host name registered for an IPv4 address; empty when there is none.
    virtual QString hostNameOf(const QHostAddress &address) = 0;
};

} // namespace velmo
