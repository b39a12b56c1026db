/*
 * Implements the sending side of the command channel. CommandClient resolves a host with the
 * platform's name resolver, connects within a timeout, writes through LineWriter with the write
 * idle bound, then closes in order. SendCommand chains these steps for a header and an optional
 * command line and stops at the first failure. R_SendTCPCommand turns that failure into an error
 * balloon naming the host's display name, which comes from a process-wide lookup slot under a
 * mutex.
 */
#include "messaging/tcp_client.h"

#include "app/balloon.h"
#include "platform/name_resolver.h"
#include "platform/platform.h"

#include <QMutex>
#include <QMutexLocker>

#include <optional>
#include <utility>

namespace velmo {

namespace {

// Qt's wait calls take int milliseconds, so kWriteIdleTimeout's 20000 ms is passed as 20000.
int Msecs(std::chrono::milliseconds duration)
{
    return int(duration.count());
}

struct NickLookupSlot
{
    QMutex mutex;
    NickLookup lookup;
};

NickLookupSlot &NickLookupInstance()
{
    // Function-local static: built on first use, shared by every thread through its mutex.
    static NickLookupSlot slot;
    return slot;
}

} // namespace

CommandClient::~CommandClient()
{
    m_socket.abort();
}

ChannelStatus CommandClient::connectToHost(const QString &host, quint16 port,
                                           std::chrono::milliseconds timeout)
{
    NameResolver *resolver = Platform::current().nameResolver;
    // With no resolver installed, every host counts as not found.
    const std::optional<QHostAddress> address = resolver ? resolver->addressOf(host) : std::nullopt;
    if (!address)
        return {ChannelError::DeviceError, QStringLiteral("Host not found")};
    m_socket.connectToHost(*address, port);
    if (!m_socket.waitForConnected(Msecs(timeout))) {
        const QString error = m_socket.errorString();
        m_socket.abort();
        // Only a timed-out wait maps to Timeout; refusal, unreachable host and other socket errors
        // become DeviceError.
        return {m_socket.error() == QAbstractSocket::SocketTimeoutError ? ChannelError::Timeout
                                                                        : ChannelError::DeviceError,
                error};
    }
    return {};
}

ChannelStatus CommandClient::writeLine(const QString &line)
{
    return LineWriter(m_socket).writeLine(line, Msecs(kWriteIdleTimeout));
}

ChannelStatus CommandClient::writeBytes(const QByteArray &bytes)
{
    return LineWriter(m_socket).writeBytes(bytes, Msecs(kWriteIdleTimeout));
}

ChannelStatus CommandClient::close()
{
    m_socket.disconnectFromHost();
    // An already unconnected socket needs no wait. Otherwise a close that does not finish within
    // kWriteIdleTimeout is aborted and reported as DeviceError.
    if (m_socket.state() != QAbstractSocket::UnconnectedState &&
        !m_socket.waitForDisconnected(Msecs(kWriteIdleTimeout))) {
        const QString error = m_socket.errorString();
        m_socket.abort();
        return {ChannelError::DeviceError, error};
    }
    return {};
}

ChannelStatus SendCommand(const QString &host, const QString &header, const QString &command,
                          quint16 port, std::chrono::milliseconds connectTimeout)
{
    // When a step fails, close is skipped and the client's destructor aborts the connection.
    CommandClient client;
    ChannelStatus status = client.connectToHost(host, port, connectTimeout);
    if (status.ok())
        status = client.writeLine(header);
    // An empty command sends the header line alone.
    if (status.ok() && !command.isEmpty())
        status = client.writeLine(command);
    if (status.ok())
        status = client.close();
    return status;
}

void R_SendTCPCommand(const QString &sHost, const QString &sHeader, const QString &sCommand,
                      bool ShowError, quint16 port)
{
    const ChannelStatus status = SendCommand(sHost, sHeader, sCommand, port);
    if (!status.ok() && ShowError) {
        ShowBalloon(ApplicationTitle(), SendFailedText(LookUpNick(sHost), status.errorString),
                    BalloonFlags::Error);
    }
}

QString SendFailedText(const QString &nick, const QString &error)
{
    return QStringLiteral("Ошибка при передаче на ") + nick + QStringLiteral("\r\n") + error;
}

void SetNickLookup(NickLookup lookup)
{
    NickLookupSlot &slot = NickLookupInstance();
    const QMutexLocker lock(&slot.mutex);
    slot.lookup = std::move(lookup);
}

QString LookUpNick(const QString &host)
{
    NickLookup lookup;
    {
        NickLookupSlot &slot = NickLookupInstance();
        const QMutexLocker lock(&slot.mutex);
        // The stored function is copied so SetNickLookup may replace it while the copy runs.
        lookup = slot.lookup;
    }
    // Called outside the lock: the contact list takes locks of its own.
    return lookup ? lookup(host) : host;
}

} // namespace velmo
