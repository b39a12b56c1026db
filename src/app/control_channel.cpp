/*
 * Carries control messages between processes of the same user over a per-user local socket, one
 * text line per message. A sender connects, writes the encoded line and waits for a fixed answer
 * line. ControlServer accepts connections, drops peers whose user id differs, reads complete
 * lines, answers each one, then emits messageReceived with the decoded message. InstanceLock wraps
 * a lock file that only one holder can take at a time.
 */
#include "app/control_channel.h"

#include "platform/local_peer.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QUrl>

namespace velmo {

namespace {

constexpr QByteArrayView kUserPrefix = "WM_USER ";
constexpr QByteArrayView kCopyDataPrefix = "WM_COPYDATA ";
// The reply to every line read, whether it decodes or not; the sender compares the line it reads
// against exactly these bytes.
constexpr QByteArrayView kAnswer = "1\n";

// File lists handed over by the file-manager helpers can be long, but not endless.
constexpr qint64 kMaxLineBytes = 1 << 20;

// Yields the number only when the view converts to an int, so "12x" or an empty view gives
// nullopt.
std::optional<int> ParseNumber(QByteArrayView text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

// User messages carry only the code. CopyData percent-encodes the UTF-8 text, so blanks and line
// breaks in it can neither split the line nor be taken for the separator. Example: kind 2 with
// text "a b" becomes "WM_COPYDATA 2 a%20b\n".
QByteArray EncodeControlMessage(const ControlMessage &message)
{
    if (message.type == ControlMessage::Type::User)
        return kUserPrefix.toByteArray() + QByteArray::number(message.code) + '\n';
    return kCopyDataPrefix.toByteArray() + QByteArray::number(message.code) + ' ' +
           message.text.toUtf8().toPercentEncoding() + '\n';
}

// Accepts a line with or without its trailing newline. An unknown prefix, a code that is not a
// number, or a CopyData line without a blank after its kind gives nullopt.
std::optional<ControlMessage> DecodeControlMessage(QByteArray line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.startsWith(kUserPrefix)) {
        // Example: "WM_USER 1" leaves "1" after the prefix, giving a User message with code 1 and
        // empty text.
        const auto code = ParseNumber(QByteArrayView(line).sliced(kUserPrefix.size()));
        if (!code)
            return std::nullopt;
        return ControlMessage{ControlMessage::Type::User, *code, {}};
    }
    if (line.startsWith(kCopyDataPrefix)) {
        const QByteArrayView rest = QByteArrayView(line).sliced(kCopyDataPrefix.size());
        // The first blank ends the kind; the encoded text holds no raw blanks, so everything after
        // it is text.
        const qsizetype blank = rest.indexOf(' ');
        if (blank < 0)
            return std::nullopt;
        const auto kind = ParseNumber(rest.first(blank));
        if (!kind)
            return std::nullopt;
        const QByteArray text =
            QByteArray::fromPercentEncoding(rest.sliced(blank + 1).toByteArray());
        return ControlMessage{ControlMessage::Type::CopyData, *kind, QString::fromUtf8(text)};
    }
    return std::nullopt;
}

// Falls back to the temp directory when no runtime location is reported; the user id in the name
// keeps users on one machine apart.
QString ControlChannelPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/Velmo Dispatch.") + QString::number(CurrentUserId());
}

ControlServer::ControlServer(QObject *parent) : QObject(parent)
{
    // UserAccessOption limits the socket to its owner; the peer check in acceptPending is a second
    // guard.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &ControlServer::acceptPending);
}

bool ControlServer::listen(const QString &path)
{
    // Removing a leftover socket at path first keeps listen from failing on it.
    QLocalServer::removeServer(path);
    return m_server.listen(path);
}

void ControlServer::acceptPending()
{
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        // Each socket is deleted once it disconnects.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer whose user id differs from this process's is dropped before anything is read.
        if (PeerUserId(socket->socketDescriptor()) != CurrentUserId()) {
            socket->abort();
            continue;
        }
        // With room for one byte beyond the line limit, the buffer fills past kMaxLineBytes only
        // when a line is too long, which readFrom then detects.
        socket->setReadBufferSize(kMaxLineBytes + 1);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Reads at once, as data may have arrived before the readyRead connection was made.
        readFrom(socket);
    }
}

void ControlServer::readFrom(QLocalSocket *socket)
{
    // Handles every complete line in the buffer; a partial line waits for the next readyRead.
    while (socket->canReadLine()) {
        // A limit of kMaxLineBytes + 1 lets readLine return at most kMaxLineBytes bytes.
        const auto message = DecodeControlMessage(socket->readLine(kMaxLineBytes + 1));
        // Every line is answered, even one that does not decode, so the sender does not wait out
        // its timeout.
        socket->write(kAnswer.data(), kAnswer.size());
        // The message may end the program: the answer goes out first.
        socket->flush();
        if (message)
            Q_EMIT messageReceived(*message);
    }
    // More than the limit buffered with no complete line means the line can never fit, so the
    // connection is dropped.
    if (socket->bytesAvailable() > kMaxLineBytes)
        socket->abort();
}

// Blocking client: connect, write, then wait until a whole line comes back. Each wait gets the
// full timeoutMs, so the total can reach several times that. True only when the answer is exactly
// kAnswer.
bool SendControlMessage(const QString &path, const ControlMessage &message, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(EncodeControlMessage(message));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // waitForReadyRead may return with part of a line, so the loop waits again until a full line
    // is there.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readLine() == kAnswer;
}

// A stale lock time of 0 means a lock file's age alone never makes it stale.
InstanceLock::InstanceLock(const QString &path) : m_lock(std::make_unique<QLockFile>(path))
{
    m_lock->setStaleLockTime(0);
}

// One attempt without waiting; false while another holder has the lock. The lock is held as long
// as this object lives.
bool InstanceLock::tryAcquire()
{
    return m_lock->tryLock(0);
}

} // namespace velmo
