#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

// Small stateless network routines. Each may run on any thread; failures give a negative
// result and are never reported. All blocking ones wait at most a bounded time.
namespace velmo {

inline constexpr quint16 kTcpProbePort = 2012;
inline constexpr int kPingDataBytes = 64;
inline constexpr std::chrono::milliseconds kPingTimeout{2000};
// Linux would keep retrying a silent host for about two minutes.
inline constexpr std::chrono::milliseconds kTcpProbeTimeout{5000};
// Never more domain or workgroup names than this from one enumeration.
inline constexpr int kMaxDomainListEntries = 255;

// True for text made of decimal digits and exactly three dots; the numbers are not checked.
bool IsIP(const QString &s);
// On success ip holds the first IPv4 address of name in dotted form; unchanged otherwise.
bool GetIPByName(const QString &name, QString &ip);
// The host name of a dotted IPv4 address; empty when there is none.
QString GetNameByIP(const QString &ip);
// Appends the network's domain and workgroup names; returns 0 or the browser's error code.
int GetDomainList(QStringList &list);
// One ICMP echo of kPingDataBytes answered within kPingTimeout.
bool PingHost(const QString &host);
// Connects to host, writes the line "<TCP_Connect>" and disconnects; true when all worked.
bool CheckTCPConnect(const QString &host, quint16 port = kTcpProbePort);

} // namespace velmo
