/*
 * Reads and writes the command channel's line framing on a borrowed QIODevice. readLine peeks a
 * bounded head and consumes only the line found in it, while readTextUntilClosed gathers chunks
 * from readSome until the stream ends. Every read that finds nothing buffered waits through
 * waitForMoreData, which turns a fruitless wait into Timeout, Closed or DeviceError by asking
 * EndOfWait. LineWriter writes the bytes and then blocks until the device's write buffer has
 * drained, with the same idle bound.
 */
#include "messaging/line_channel.h"

#include <QAbstractSocket>
#include <QIODevice>

#include <utility>

namespace velmo {

namespace {

ChannelStatus Failure(ChannelError error, const QString &text)
{
    return {error, text};
}

// A failed result carries a default value, so callers decide by the status alone.
template<typename T>
ChannelResult<T> FailedResult(const ChannelStatus &status)
{
    return {status, T{}};
}

template<typename T>
ChannelResult<T> Success(T value)
{
    return {ChannelStatus{}, std::move(value)};
}

ChannelStatus TimedOut(int idleTimeoutMs)
{
    return Failure(ChannelError::Timeout,
                   QStringLiteral("No progress for %1 ms").arg(idleTimeoutMs));
}

ChannelStatus LineTooLong()
{
    return Failure(ChannelError::LineTooLong,
                   QStringLiteral("Line longer than %1 bytes").arg(kMaxLineBytes));
}

ChannelStatus NotReadable()
{
    return Failure(ChannelError::DeviceError, QStringLiteral("Device not open for reading"));
}

// Without an LF among the first bytes, the line already exceeds the bound unless the only byte
// past it is a CR that an LF may still follow.
bool ExceedsLineBound(const QByteArray &headWithoutLf)
{
    const qsizetype size = headWithoutLf.size();
    // With kMaxLineBytes at 16384, a head of 16385 bytes ending in CR can still be a valid
    // 16384-byte line once its LF arrives; any other head longer than 16384 bytes without an LF is
    // already too long.
    if (size <= kMaxLineBytes)
        return false;
    return !(size == kMaxLineBytes + 1 && headWithoutLf.back() == '\r');
}

// Why a wait on a device ended without new bytes. A socket keeps its last error, so an earlier
// time-out must not hide a later close.
ChannelStatus EndOfWait(const QIODevice &device, int idleTimeoutMs)
{
    const auto *socket = qobject_cast<const QAbstractSocket *>(&device);
    if (!socket)
        return Failure(ChannelError::Closed, QStringLiteral("End of stream"));
    const QAbstractSocket::SocketError error = socket->error();
    // A socket that is still connected has not ended: a time-out error means the idle bound
    // passed, and any other error is the device's own.
    if (socket->state() == QAbstractSocket::ConnectedState) {
        if (error == QAbstractSocket::SocketTimeoutError)
            return TimedOut(idleTimeoutMs);
        return Failure(ChannelError::DeviceError, socket->errorString());
    }
    // Once the socket is no longer connected, these errors are taken as the peer's close rather
    // than as a device failure.
    if (error == QAbstractSocket::RemoteHostClosedError ||
        error == QAbstractSocket::SocketTimeoutError ||
        error == QAbstractSocket::UnknownSocketError)
        return Failure(ChannelError::Closed, QStringLiteral("Connection closed by the peer"));
    return Failure(ChannelError::DeviceError, socket->errorString());
}

} // namespace

ChannelStatus LineReader::waitForMoreData(int idleTimeoutMs)
{
    if (!m_device.isReadable())
        return NotReadable();
    const qint64 before = m_device.bytesAvailable();
    // Also counts bytes that turned up even though waitForReadyRead reported false, so buffered
    // data is not mistaken for an empty wait.
    if (m_device.waitForReadyRead(idleTimeoutMs) || m_device.bytesAvailable() > before)
        return {};
    return EndOfWait(m_device, idleTimeoutMs);
}

ChannelResult<QString> LineReader::readLine(int idleTimeoutMs)
{
    if (!m_device.isReadable())
        return FailedResult<QString>(NotReadable());
    for (;;) {
        // Only a bounded head is ever copied out of the device; the rest stays unread.
        const QByteArray head = m_device.peek(kMaxLineBytes + 2);
        const qsizetype lf = head.indexOf('\n');
        if (lf >= 0) {
            // For "ab\r\n" lf is 3 and textSize is 2; for a lone "\n" lf is 0 and textSize is 0.
            const qsizetype textSize = (lf > 0 && head.at(lf - 1) == '\r') ? lf - 1 : lf;
            if (textSize > kMaxLineBytes)
                return FailedResult<QString>(LineTooLong());
            // Skips the LF too, so the next read starts on the following line.
            m_device.skip(lf + 1);
            return Success(QString::fromUtf8(head.constData(), textSize));
        }
        if (ExceedsLineBound(head))
            return FailedResult<QString>(LineTooLong());

        ChannelStatus waited = waitForMoreData(idleTimeoutMs);
        if (!waited.ok()) {
            // A close in the middle of a line is still Closed, but the text says the line was cut
            // short.
            if (waited.error == ChannelError::Closed)
                waited.errorString = QStringLiteral("Stream ended before the end of the line");
            return FailedResult<QString>(waited);
        }
    }
}

ChannelResult<QByteArray> LineReader::readSome(qint64 maxBytes, int idleTimeoutMs)
{
    if (maxBytes <= 0)
        return FailedResult<QByteArray>(
            Failure(ChannelError::DeviceError, QStringLiteral("Nothing asked for")));
    while (m_device.bytesAvailable() <= 0) {
        const ChannelStatus waited = waitForMoreData(idleTimeoutMs);
        // For readSome a close is the normal end of the stream: it is reported as success with an
        // empty value, which readTextUntilClosed uses as its stop signal.
        if (waited.error == ChannelError::Closed)
            return Success(QByteArray());
        if (!waited.ok())
            return FailedResult<QByteArray>(waited);
    }
    // Reads no more than what is already buffered, so this call does not block.
    const QByteArray chunk = m_device.read(qMin(maxBytes, m_device.bytesAvailable()));
    if (chunk.isEmpty())
        return FailedResult<QByteArray>(Failure(ChannelError::DeviceError, m_device.errorString()));
    return Success(chunk);
}

ChannelResult<QString> LineReader::readTextUntilClosed(qint64 maxBytes, int idleTimeoutMs)
{
    QByteArray received;
    for (;;) {
        // Asking for one byte beyond the bound is enough to tell that the peer overstepped it.
        const ChannelResult<QByteArray> chunk =
            readSome(maxBytes - received.size() + 1, idleTimeoutMs);
        if (!chunk.ok())
            return FailedResult<QString>(chunk);
        if (chunk.value.isEmpty())
            return Success(QString::fromUtf8(received));
        received += chunk.value;
        if (received.size() > maxBytes)
            return FailedResult<QString>(Failure(
                ChannelError::TooMuchData,
                QStringLiteral("More than %1 bytes before the end of the stream").arg(maxBytes)));
    }
}

ChannelStatus LineWriter::writeLine(const QString &line, int idleTimeoutMs)
{
    return writeBytes(line.toUtf8() + "\r\n", idleTimeoutMs);
}

ChannelStatus LineWriter::writeBytes(const QByteArray &bytes, int idleTimeoutMs)
{
    // A partial write counts as a failure; nothing is retried.
    if (m_device.write(bytes) != bytes.size())
        return Failure(ChannelError::DeviceError, m_device.errorString());
    while (m_device.bytesToWrite() > 0) {
        // Keeps waiting while the device still holds unsent bytes; each wait gets the full idle
        // bound again.
        if (m_device.waitForBytesWritten(idleTimeoutMs))
            continue;
        const auto *socket = qobject_cast<const QAbstractSocket *>(&m_device);
        // Only a socket reporting a time-out counts as Timeout; any other failed wait is a
        // DeviceError.
        if (socket && socket->error() == QAbstractSocket::SocketTimeoutError)
            return TimedOut(idleTimeoutMs);
        return Failure(ChannelError::DeviceError, m_device.errorString());
    }
    return {};
}

} // namespace velmo
