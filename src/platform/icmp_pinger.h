#pragma once

#include <QHostAddress>
#include <QString>

#include <chrono>

namespace velmo {

// Result of one ICMP echo request.
struct EchoReply
{
    enum class Outcome
    {
        Answered,   // the echo reply came back in time
        TimedOut,   // nothing matching arrived before the time-out
        Failed,     // the system refused the request (errorCode tells why)
        Unavailable // this process may open no ICMP socket at all
    };

    Outcome outcome = Outcome::TimedOut;
    QHostAddress from;   // the replying address
    int dataBytes = 0;   // data bytes carried by the reply
    int ttl = 0;         // time to live of the reply packet
    int roundTripMs = 0; // truncated to whole milliseconds
    int errorCode = 0;   // errno for Failed and Unavailable
    QString errorText;   // the system's text for errorCode

    bool answered() const { return outcome == Outcome::Answered; }
};

// Sends ICMP echo requests (IPv4). Blocking; safe to call from several threads at once.
class IcmpPinger
{
public:
    virtual ~IcmpPinger() = default;

    // One echo request carrying dataBytes data bytes; waits at most timeout for its reply.
    virtual EchoReply echo(const QHostAddress &target, int dataBytes,
                           std::chrono::milliseconds timeout) = 0;
};

} // namespace velmo
