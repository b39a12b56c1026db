/*
 * Scripted ICMP echo. Replies are set per target address or as a default. echo records each
 * request and returns the target's reply or the default. One mutex guards the table and the
 * request list, so calls from several threads see them consistently.
 */
#include "platform/fake/fake_icmp_pinger.h"

#include <QMutexLocker>

namespace velmo {

void FakeIcmpPinger::setDefaultReply(const EchoReply &reply)
{
    QMutexLocker lock(&mutex_);
    defaultReply_ = reply;
}

void FakeIcmpPinger::setReply(const QHostAddress &target, const EchoReply &reply)
{
    QMutexLocker lock(&mutex_);
    replies_.insert(target, reply);
}

void FakeIcmpPinger::setAnswering(const QHostAddress &target, int ttl, int roundTripMs)
{
    EchoReply reply;
    reply.outcome = EchoReply::Outcome::Answered;
    reply.from = target;
    reply.ttl = ttl;
    reply.roundTripMs = roundTripMs;
    setReply(target, reply);
}

QList<FakeIcmpPinger::Request> FakeIcmpPinger::requests() const
{
    QMutexLocker lock(&mutex_);
    return requests_;
}

EchoReply FakeIcmpPinger::echo(const QHostAddress &target, int dataBytes,
                               std::chrono::milliseconds timeout)
{
    QMutexLocker lock(&mutex_);
    requests_.append({target, dataBytes, timeout});
    // Targets with no reply of their own get defaultReply_.
    EchoReply reply = replies_.value(target, defaultReply_);
    // An answered reply echoes the requested size: a 32-byte request answers with dataBytes 32.
    // Other outcomes keep the stored value.
    if (reply.answered())
        reply.dataBytes = dataBytes;
    return reply;
}

} // namespace velmo
