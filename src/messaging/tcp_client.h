#pragma once

#include "messaging/line_channel.h"

#include <QString>
#include <QTcpSocket>

#include <chrono>
#include <functional>

namespace velmo {

// Port of the command channel on every copy of the program.
inline constexpr quint16 kCommandPort = 2012;
// Linux keeps retrying a silent host for minutes; a user waits about as long as a desktop
// system would let a connect take.
inline constexpr std::chrono::milliseconds kConnectTimeout{20000};
// Longest time a write may make no progress before the connection counts as failed.
inline constexpr std::chrono::milliseconds kWriteIdleTimeout{20000};

// One outgoing connection of the command channel: a bounded connect, lines or raw bytes
// framed by LineWriter, then an orderly close so that the peer sees the end of the stream.
// Blocking; it belongs to the thread that created it.
class CommandClient
{
public:
    CommandClient() = default;
    ~CommandClient(); // aborts a connection that was not closed
    CommandClient(const CommandClient &) = delete;
    CommandClient &operator=(const CommandClient &) = delete;

    // The host is a network name or a dotted IPv4 address, resolved to IPv4 by the platform's
    // name resolver.
    ChannelStatus connectToHost(const QString &host, quint16 port = kCommandPort,
                                std::chrono::milliseconds timeout = kConnectTimeout);
    ChannelStatus writeLine(const QString &line);
    ChannelStatus writeBytes(const QByteArray &bytes);
    // Hands on what is still buffered and closes the connection.
    ChannelStatus close();

    QTcpSocket &socket() { return m_socket; }

private:
    QTcpSocket m_socket;
};

// One connection to host: the header line, the command line unless it is empty, the close.
ChannelStatus SendCommand(const QString &host, const QString &header, const QString &command,
                          quint16 port = kCommandPort,
                          std::chrono::milliseconds connectTimeout = kConnectTimeout);

// SendCommand from any thread. A failure is not reported to the caller; with ShowError the
// user sees an error balloon naming the host's display name and the error.
void R_SendTCPCommand(const QString &sHost, const QString &sHeader, const QString &sCommand,
                      bool ShowError, quint16 port = kCommandPort);

// Text of that balloon.
QString SendFailedText(const QString &nick, const QString &error);

// Display name of a host as the contact list knows it. The program installs the contact
// list's lookup at start-up; until then (and after an empty function) a host is shown as
// it was given. The lookup may be called from any thread.
using NickLookup = std::function<QString(const QString &host)>;
void SetNickLookup(NickLookup lookup);
QString LookUpNick(const QString &host);

} // namespace velmo
