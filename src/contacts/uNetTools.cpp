/*
 * Thin network helpers on top of the platform's name resolver, ICMP pinger and network browser,
 * plus a raw TCP probe. Each routine that takes a name first resolves it and gives false when
 * there is no address, so an unresolvable name and an unreachable host look alike to the caller.
 */
#include "contacts/uNetTools.h"

#include "platform/icmp_pinger.h"
#include "platform/name_resolver.h"
#include "platform/network_browser.h"
#include "platform/platform.h"

#include <QTcpSocket>

#include <optional>

namespace velmo {
namespace {

std::optional<QHostAddress> resolve(const QString &host)
{
    return Platform::current().nameResolver->addressOf(host);
}

// Qt's wait calls take plain int milliseconds.
int msecs(std::chrono::milliseconds duration)
{
    return int(duration.count());
}

} // namespace

bool IsIP(const QString &s)
{
    if (s.isEmpty())
        return false;
    int dots = 0;
    for (const QChar c : s) {
        if (c == u'.')
            ++dots;
        else if (c < u'0' || c > u'9')
            return false;
    }
    return dots == 3;
}

bool GetIPByName(const QString &name, QString &ip)
{
    const std::optional<QHostAddress> address = resolve(name);
    if (!address)
        return false;
    ip = address->toString();
    return true;
}

QString GetNameByIP(const QString &ip)
{
    const QHostAddress address(ip);
    // Text that does not parse as IPv4, such as a name or an IPv6 address, gives an empty result
    // without a lookup.
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return {};
    return Platform::current().nameResolver->hostNameOf(address);
}

int GetDomainList(QStringList &list)
{
    QStringList names;
    // The browser's result is returned even when it reports an error, and whatever names it
    // collected are still appended, at most kMaxDomainListEntries of them.
    const int result = Platform::current().networkBrowser->appendWorkgroups(names);
    list += names.mid(0, kMaxDomainListEntries);
    return result;
}

bool PingHost(const QString &host)
{
    const std::optional<QHostAddress> address = resolve(host);
    if (!address)
        return false;
    return Platform::current().icmpPinger->echo(*address, kPingDataBytes, kPingTimeout).answered();
}

bool CheckTCPConnect(const QString &host, quint16 port)
{
    const std::optional<QHostAddress> address = resolve(host);
    if (!address)
        return false;

    QTcpSocket socket;
    socket.connectToHost(*address, port);
    // Each wait below uses the full kTcpProbeTimeout, so the whole probe can take longer than one
    // timeout.
    if (!socket.waitForConnected(msecs(kTcpProbeTimeout)))
        return false;
    const QByteArray line = QByteArrayLiteral("<TCP_Connect>\r\n");
    if (socket.write(line) != line.size())
        return false;
    // write only queues the line; the loop waits until all of it has been handed over, failing
    // when one wait runs out.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(msecs(kTcpProbeTimeout)))
            return false;
    }
    // A disconnect that does not finish in time leaves the result true, since the connection and
    // the write already succeeded.
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(msecs(kTcpProbeTimeout));
    return true;
}

} // namespace velmo
