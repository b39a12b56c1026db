#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QIODevice;

namespace velmo {

// Framing of the command channel: UTF-8 text lines ended by CR LF when written; on reading an
// LF ends a line and a CR right before it is dropped. Some connections carry text up to the
// peer's close, or raw bytes after a command line.
//
// The reader and the writer work on any QIODevice without owning it. With a socket they use
// the blocking waits, so they belong on the thread that owns the socket (a server connection
// thread or a worker); with a QBuffer everything is already there.

inline constexpr qsizetype kMaxLineBytes = 16384;
// Upper bound of what a connection may send before its close (message envelopes, offer lists):
// a hostile peer costs at most this much memory.
inline constexpr qint64 kMaxStreamTextBytes = 4 * 1024 * 1024;
inline constexpr int kWaitForever = -1;

enum class ChannelError
{
    None,
    Timeout,     // nothing arrived (or nothing left) within the idle bound
    Closed,      // the stream ended before what was asked for was complete
    LineTooLong, // a line longer than kMaxLineBytes
    TooMuchData, // more bytes before the close than the caller allows
    DeviceError, // the device failed (reset connection, not open, ...)
};

struct ChannelStatus
{
    ChannelError error = ChannelError::None;
    QString errorString;

    bool ok() const { return error == ChannelError::None; }
};

template<typename T>
struct ChannelResult : ChannelStatus
{
    T value{};
};

// Time-outs of the reader and the writer are idle bounds in milliseconds: the longest wait for
// the next bytes to arrive (or to leave); kWaitForever never gives up.
class LineReader
{
public:
    explicit LineReader(QIODevice &device) : m_device(device) {}

    // One line without its LF (and the CR before it), decoded from UTF-8; invalid bytes become
    // U+FFFD. Consumes exactly the line and its end, so bytes that follow stay in the device.
    ChannelResult<QString> readLine(int idleTimeoutMs = kWaitForever);

    // Everything up to the end of the stream, decoded from UTF-8. Fails with TooMuchData as soon
    // as more than maxBytes have arrived.
    ChannelResult<QString> readTextUntilClosed(qint64 maxBytes = kMaxStreamTextBytes,
                                               int idleTimeoutMs = kWaitForever);

    // Between 1 and maxBytes raw bytes, waiting for them when none are buffered; an empty value
    // with ok() means the stream has ended.
    // maxBytes must be positive.
    ChannelResult<QByteArray> readSome(qint64 maxBytes, int idleTimeoutMs = kWaitForever);

private:
    ChannelStatus waitForMoreData(int idleTimeoutMs);

    QIODevice &m_device;
};

class LineWriter
{
public:
    explicit LineWriter(QIODevice &device) : m_device(device) {}

    // Writes the text as UTF-8 followed by CR LF. Line breaks inside the text are written as
    // they are: a message text may span lines.
    ChannelStatus writeLine(const QString &line, int idleTimeoutMs = kWaitForever);

    // Writes the bytes and waits until the device has handed all of them on.
    ChannelStatus writeBytes(const QByteArray &bytes, int idleTimeoutMs = kWaitForever);

private:
    QIODevice &m_device;
};

} // namespace velmo
