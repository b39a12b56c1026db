#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QLocalSocket;

namespace velmo {

// A request from another process of the same user: a second copy, the closer, or the helpers
// that hand over files. `User` carries a command code (0 save and quit, 1 restore); `CopyData`
// carries a kind (1 to 4) and its text.
struct ControlMessage
{
    enum class Type
    {
        User,
        CopyData
    };

    Type type = Type::User;
    int code = 0;
    QString text;

    bool operator==(const ControlMessage &) const = default;
};

// One line per message: "WM_USER <code>" or "WM_COPYDATA <kind> <percent-encoded UTF-8>".
QByteArray EncodeControlMessage(const ControlMessage &message);
std::optional<ControlMessage> DecodeControlMessage(QByteArray line);

// The per-user name of the control channel and of its instance lock.
QString ControlChannelPath();

// Listens for control messages. Only clients of the same user are served: the socket is
// private to the user and each peer's credentials are checked on connection.
class ControlServer : public QObject
{
    Q_OBJECT

public:
    explicit ControlServer(QObject *parent = nullptr);

    // Replaces a socket left behind by a crashed copy.
    bool listen(const QString &path);
    QString errorString() const { return m_server.errorString(); }

Q_SIGNALS:
    void messageReceived(const velmo::ControlMessage &message);

private:
    void acceptPending();
    void readFrom(QLocalSocket *socket);

    QLocalServer m_server;
};

// Sends one message and waits for the answer; false when no copy answers in time.
bool SendControlMessage(const QString &path, const ControlMessage &message, int timeoutMs = 3000);

// The one-copy-per-user rule: the first copy holds a lock file for its whole run. A lock left
// by a crashed copy is taken over.
class InstanceLock
{
public:
    explicit InstanceLock(const QString &path);

    bool tryAcquire();

private:
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace velmo
