#pragma once

#include "platform/name_resolver.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

namespace velmo {

// Resolves from tables filled by the test; a dotted IPv4 text resolves to itself, as the
// system resolver does. Records every lookup. Thread-safe.
class FakeNameResolver final : public NameResolver
{
public:
    void addHost(const QString &hostName, const QHostAddress &address);
    void addReverse(const QHostAddress &address, const QString &hostName);
    QStringList forwardLookups() const;
    QList<QHostAddress> reverseLookups() const;

    std::optional<QHostAddress> addressOf(const QString &hostName) override;
    QString hostNameOf(const QHostAddress &address) override;

private:
    mutable QMutex mutex_;
    QHash<QString, QHostAddress> addresses_;
    QHash<QHostAddress, QString> names_;
    QStringList forwardLookups_;
    QList<QHostAddress> reverseLookups_;
};

} // namespace velmo
