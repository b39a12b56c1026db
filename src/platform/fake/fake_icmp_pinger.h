#pragma once

#include "platform/icmp_pinger.h"

#include <QHash>
#include <QList>
#include <QMutex>

namespace velmo {

// Answers from a table of replies per target; records every request. Thread-safe.
class FakeIcmpPinger final : public IcmpPinger
{
public:
    struct Request
    {
        QHostAddress target;
        int dataBytes = 0;
        std::chrono::milliseconds timeout{};
    };

    // The reply for targets without one of their own; a time-out unless set.
    void setDefaultReply(const EchoReply &reply);
    void setReply(const QHostAddress &target, const EchoReply &reply);
    // Makes target answer with the given TTL and round trip.
    void setAnswering(const QHostAddress &target, int ttl = 64, int roundTripMs = 1);
    QList<Request> requests() const;

    EchoReply echo(const QHostAddress &target, int dataBytes,
                   std::chrono::milliseconds timeout) override;

private:
    mutable QMutex mutex_;
    EchoReply defaultReply_;
    QHash<QHostAddress, EchoReply> replies_;
    QList<Request> requests_;
};

} // namespace velmo
