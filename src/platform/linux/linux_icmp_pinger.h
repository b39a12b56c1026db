#pragma once

#include "platform/icmp_pinger.h"

namespace velmo {

// ICMP echo over an unprivileged ICMP datagram socket where net.ipv4.ping_group_range lets
// this process open one, otherwise over a raw socket (root or cap_net_raw).
class LinuxIcmpPinger final : public IcmpPinger
{
public:
    EchoReply echo(const QHostAddress &target, int dataBytes,
                   std::chrono::milliseconds timeout) override;
};

} // namespace velmo
