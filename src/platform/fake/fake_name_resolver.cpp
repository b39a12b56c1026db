/*
 * Answers lookups from two hash tables the test fills, under one mutex, logging every name or
 * address asked for before answering, so failed lookups are counted too.
 */
#include "platform/fake/fake_name_resolver.h"

#include <QMutexLocker>

namespace velmo {

void FakeNameResolver::addHost(const QString &hostName, const QHostAddress &address)
{
    QMutexLocker lock(&mutex_);
    addresses_.insert(hostName, address);
}

void FakeNameResolver::addReverse(const QHostAddress &address, const QString &hostName)
{
    QMutexLocker lock(&mutex_);
    names_.insert(address, hostName);
}

QStringList FakeNameResolver::forwardLookups() const
{
    QMutexLocker lock(&mutex_);
    return forwardLookups_;
}

QList<QHostAddress> FakeNameResolver::reverseLookups() const
{
    QMutexLocker lock(&mutex_);
    return reverseLookups_;
}

std::optional<QHostAddress> FakeNameResolver::addressOf(const QString &hostName)
{
    QMutexLocker lock(&mutex_);
    forwardLookups_.append(hostName);
    if (const auto found = addresses_.constFind(hostName); found != addresses_.cend())
        return *found;
    const QHostAddress literal(hostName);
    if (literal.protocol() == QAbstractSocket::IPv4Protocol)
        return literal;
    return std::nullopt;
}

QString FakeNameResolver::hostNameOf(const QHostAddress &address)
{
    QMutexLocker lock(&mutex_);
    reverseLookups_.append(address);
    // An address without a reverse entry gives an empty name.
    return names_.value(address);
}

} // namespace velmo
