#include "messaging/tcp_channel.h"

#include "app/balloon.h"
#include "contacts/uNetTools.h"
#include "messaging/black_list.h"
#include "messaging/tag_codec.h"
#include "platform/platform.h"
#include "platform/sound_player.h"
#include "util/date_text.h"

#include <QDeadlineTimer>
#include <QIODevice>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QSemaphore>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <list>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace velmo {

namespace {

QString NotCompleteText(std::chrono::milliseconds bound)
{
    return QStringLiteral("Not complete within %1 ms").arg(bound.count());
}

// How often a waiting connection thread looks whether the server is stopping.
constexpr std::chrono::milliseconds kStopCheckSlice{100};
// A listening socket that failed to accept (out of descriptors, say) tries again after this.
constexpr std::chrono::milliseconds kAcceptRetryDelay{1000};
// Unread bytes that a socket may hold; the longest line is well below it.
constexpr qint64 kSocketReadBuffer = 64 * 1024;

const QString kInBlackListHeader = QStringLiteral("<in_black_list>");

// What follows a transfer header on its connection.
enum class Payload
{
    Nothing,
    Line,
    TextToClose,
    LineThenData,
};

struct TransferHeader
{
    QString header;
    Payload payload;
    bool addsHost;
};

const std::vector<TransferHeader> &TransferHeaders()
{
    static const std::vector<TransferHeader> headers = {
        {QStringLiteral("<VLM_QUERY_FILE>"), Payload::Line, false},
        {QStringLiteral("<VLM_QUERY_FILES>"), Payload::TextToClose, false},
        {QStringLiteral("<VLM_IMAGE>"), Payload::Line, false},
        {QStringLiteral("<no_accept_file>"), Payload::Line, false},
        {QStringLiteral("<no_accept_files>"), Payload::Nothing, false},
        {QStringLiteral("<no_accept_image>"), Payload::Nothing, false},
        {QStringLiteral("<VLM_WRITE_FILE>"), Payload::TextToClose, true},
        {QStringLiteral("<VLM_FILE>"), Payload::LineThenData, false},
        {QStringLiteral("<files_saved>"), Payload::Nothing, false},
    };
    return headers;
}

const TransferHeader *FindTransferHeader(const QString &header)
{
    const auto &headers = TransferHeaders();
    const auto found = std::find_if(headers.begin(), headers.end(),
                                    [&](const TransferHeader &h) { return h.header == header; });
    return found == headers.end() ? nullptr : &*found;
}

QString HostElement(const QString &peerIp)
{
    return MakeTag(QStringLiteral("HOST"), peerIp);
}

int SliceMs(const QDeadlineTimer &idle)
{
    return int(std::clamp<qint64>(idle.remainingTime(), 0, kStopCheckSlice.count()));
}

} // namespace

// --- ConnectionReader ---

ConnectionReader::ConnectionReader(QIODevice &device, std::chrono::milliseconds idleTimeout,
                                   const std::atomic_bool &stopping)
    : m_device(device), m_idleTimeout(idleTimeout), m_stopping(stopping)
{}

template<typename Result, typename Attempt>
Result ConnectionReader::withIdleBound(Attempt attempt, const QDeadlineTimer &whole)
{
    QDeadlineTimer idle(m_idleTimeout);
    for (;;) {
        if (stopping()) {
            Result stopped;
            stopped.error = ChannelError::DeviceError;
            stopped.errorString = QStringLiteral("Server stopping");
            return stopped;
        }
        const qint64 before = m_device.bytesAvailable();
        Result result = attempt(SliceMs(idle));
        if (result.error != ChannelError::Timeout)
            return result;
        if (m_device.bytesAvailable() > before) {
            if (whole.hasExpired()) {
                result.errorString = NotCompleteText(m_idleTimeout);
                return result;
            }
            idle.setRemainingTime(m_idleTimeout);
        } else if (idle.hasExpired()) {
            result.errorString = QStringLiteral("No data for %1 ms").arg(m_idleTimeout.count());
            return result;
        }
    }
}

// A line, or a text read to the close, must be complete within the idle bound as a whole: a
// peer that trickles a byte now and then would otherwise hold its worker for ever.
ChannelResult<QString> ConnectionReader::readLine()
{
    return withIdleBound<ChannelResult<QString>>(
        [this](int sliceMs) { return LineReader(m_device).readLine(sliceMs); },
        QDeadlineTimer(m_idleTimeout));
}

ChannelResult<QByteArray> ConnectionReader::readSome(qint64 maxBytes)
{
    return withIdleBound<ChannelResult<QByteArray>>(
        [this, maxBytes](int sliceMs) { return LineReader(m_device).readSome(maxBytes, sliceMs); },
        QDeadlineTimer(QDeadlineTimer::Forever));
}

ChannelResult<QString> ConnectionReader::readTextUntilClosed(qint64 maxBytes)
{
    const QDeadlineTimer whole(m_idleTimeout);
    QByteArray received;
    for (;;) {
        // One byte beyond the bound is enough to tell that the peer overstepped it.
        const ChannelResult<QByteArray> chunk = readSome(maxBytes - received.size() + 1);
        if (!chunk.ok())
            return {chunk, {}};
        if (!chunk.value.isEmpty() && whole.hasExpired())
            return {{ChannelError::Timeout, NotCompleteText(m_idleTimeout)}, {}};
        if (chunk.value.isEmpty())
            return {{}, QString::fromUtf8(received)};
        received += chunk.value;
        if (received.size() > maxBytes) {
            return {
                {ChannelError::TooMuchData,
                 QStringLiteral("More than %1 bytes before the end of the stream").arg(maxBytes)},
                {}};
        }
    }
}

ConnectionReader::Input ConnectionReader::input()
{
    if (m_device.bytesAvailable() > 0)
        return Input::Available;
    auto *socket = qobject_cast<QAbstractSocket *>(&m_device);
    // Anything but a socket has simply ended.
    if (stopping() || !socket || !socket->isReadable())
        return Input::Ended;
    if (socket->waitForReadyRead(0) || socket->bytesAvailable() > 0)
        return Input::Available;
    return socket->state() == QAbstractSocket::ConnectedState ? Input::Silent : Input::Ended;
}

bool ConnectionReader::drained() const
{
    return m_device.bytesAvailable() <= 0;
}

// --- CommandDispatcher ---

CommandDispatcher::CommandDispatcher(IncomingCommands &commands, const BlackList &blackList,
                                     EventLog log, quint16 answerPort)
    : m_commands(commands), m_blackList(blackList), m_log(std::move(log)), m_answerPort(answerPort)
{}

CommandDispatcher::Outcome CommandDispatcher::serve(ConnectionReader &reader,
                                                    const QString &peerIp) const
{
    for (;;) {
        try {
            if (refusedByBlackList(peerIp)) {
                R_SendTCPCommand(peerIp, kInBlackListHeader, QString(), false, m_answerPort);
                return Outcome::Ended;
            }
            if (handleCommand(reader, peerIp) == Next::End)
                return Outcome::Ended;
        } catch (const std::exception &error) {
            m_log.WriteFrom(EventKind::Error, peerIp, QString::fromLocal8Bit(error.what()));
            return Outcome::Ended;
        } catch (...) {
            m_log.WriteFrom(EventKind::Error, peerIp, QStringLiteral("Unknown error"));
            return Outcome::Ended;
        }
        // After a command the connection goes on only while the peer sends more.
        switch (reader.input()) {
        case ConnectionReader::Input::Available:
            continue;
        case ConnectionReader::Input::Silent:
            return Outcome::Idle;
        case ConnectionReader::Input::Ended:
            return Outcome::Ended;
        }
    }
}

bool CommandDispatcher::refusedByBlackList(const QString &peerIp) const
{
    return m_blackList.contains(GetNameByIP(peerIp));
}

CommandDispatcher::Next CommandDispatcher::handleCommand(ConnectionReader &reader,
                                                         const QString &peerIp) const
{
    const ChannelResult<QString> headerLine = reader.readLine();
    if (!headerLine.ok()) {
        // A peer that closes or falls silent between commands has simply finished.
        const bool betweenCommands =
            reader.drained() &&
            (headerLine.error == ChannelError::Closed || headerLine.error == ChannelError::Timeout);
        if (betweenCommands)
            return Next::End;
        return readFailed(headerLine, reader, peerIp);
    }
    const QString &header = headerLine.value;

    if (header == u"<VLM_MESSAGE>") {
        const ChannelResult<QString> envelope = reader.readTextUntilClosed();
        if (!envelope.ok())
            return readFailed(envelope, reader, peerIp);
        m_commands.textMessage(envelope.value + MakeTag(QStringLiteral("DATE"), NowText()), peerIp);
        return Next::End;
    }
    if (header == u"<beep>") {
        m_commands.beep();
        return Next::Command;
    }
    if (header == kInBlackListHeader) {
        m_commands.inBlackList(peerIp);
        return Next::Command;
    }
    if (header == u"<STATUS>") {
        const ChannelResult<QString> record = reader.readLine();
        if (!record.ok())
            return readFailed(record, reader, peerIp);
        m_commands.status(record.value + HostElement(peerIp));
        return Next::Command;
    }
    if (header == u"<TCP_Connect>")
        return Next::Command; // the connection itself was the probe

    const TransferHeader *transfer = FindTransferHeader(header);
    if (!transfer) {
        m_log.WriteFrom(EventKind::Warning, peerIp, header);
        return Next::Command;
    }
    TransferCommand command{header, QString(), peerIp};
    if (transfer->payload == Payload::Line || transfer->payload == Payload::LineThenData) {
        const ChannelResult<QString> line = reader.readLine();
        if (!line.ok())
            return readFailed(line, reader, peerIp);
        command.text = line.value;
    } else if (transfer->payload == Payload::TextToClose) {
        const ChannelResult<QString> text = reader.readTextUntilClosed();
        if (!text.ok())
            return readFailed(text, reader, peerIp);
        command.text = text.value;
    }
    if (transfer->addsHost)
        command.text += HostElement(peerIp);
    m_commands.transfer(command, reader);
    // After a text read to the close or the raw data of a file nothing else can follow.
    return transfer->payload == Payload::Line || transfer->payload == Payload::Nothing
               ? Next::Command
               : Next::End;
}

CommandDispatcher::Next CommandDispatcher::readFailed(const ChannelStatus &status,
                                                      ConnectionReader &reader,
                                                      const QString &peerIp) const
{
    if (!reader.stopping())
        m_log.WriteFrom(EventKind::Error, peerIp, status.errorString);
    return Next::End;
}

// --- TcpCommandServer ---

namespace {

// A worker thread with nothing to do waits this long for the next connection before it ends.
constexpr std::chrono::milliseconds kWorkerLinger{1000};
// A watched connection silent this long is idle for sure: a sender writes at once, and its
// bytes are seen within one turn of the accept thread. Younger ones are never closed to make
// room, so that no message that has already arrived is dropped.
constexpr std::chrono::milliseconds kEvictableSilence{1000};
// While accepting is paused at the connection bound, how often a free place is looked for.
constexpr std::chrono::milliseconds kResumeCheck{50};
// Connections the system may complete before the accept thread takes them. With the usual 50,
// a burst of senders overflows the queue whenever that thread is a moment late, and every
// refused connect costs its sender a retransmission a second later.
constexpr int kListenBacklog = 1024;

// A listening socket whose accepted connections go to a callback on the accept thread.
class ListeningSocket final : public QTcpServer
{
public:
    explicit ListeningSocket(std::function<void(qintptr)> onIncoming)
        : m_onIncoming(std::move(onIncoming))
    {}

protected:
    void incomingConnection(qintptr descriptor) override { m_onIncoming(descriptor); }

private:
    std::function<void(qintptr)> m_onIncoming;
};

// Descriptors left for everything else: files, outgoing connections, the second descriptor a
// worker reads each connection through, and the connections taken beyond the bound.
int DescriptorReserve(const ServerLimits &limits)
{
    return 256 + 2 * std::max(1, limits.maxWorkers) + kListenBacklog;
}

// How many connections the process may keep open without running out of descriptors, which
// would stop it from accepting anything. The soft limit is raised toward what is wanted as far
// as the hard limit allows (desktop sessions start with a soft limit of 1024).
int ConnectionBudget(int wanted, int reserve)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return wanted;
    const rlim_t needed = rlim_t(wanted) + rlim_t(reserve);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
        rlimit raised = limit;
        raised.rlim_cur =
            limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed)
        return wanted;
    // Under a small hard limit the connections still get half of it.
    const rlim_t afterReserve = limit.rlim_cur > rlim_t(reserve) ? limit.rlim_cur - reserve : 0;
    return int(std::min(rlim_t(wanted), std::max<rlim_t>({afterReserve, limit.rlim_cur / 2, 1})));
}

} // namespace

// An accepted connection, counted among the server's open connections until it is closed.
class TcpCommandServer::Connection
{
public:
    Connection(qintptr descriptor, std::atomic_int &open) : m_descriptor(descriptor), m_open(open)
    {
        ++m_open;
    }
    ~Connection()
    {
        ::close(int(m_descriptor));
        --m_open;
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    qintptr descriptor() const { return m_descriptor; }
    // A second descriptor of the same connection: a socket object that closes it when a
    // worker is done leaves the connection open for the watch.
    qintptr duplicate() const { return ::fcntl(int(m_descriptor), F_DUPFD_CLOEXEC, 0); }

private:
    const qintptr m_descriptor;
    std::atomic_int &m_open;
};

// Lives on the accept thread. Watches the connections that have nothing to read and hands
// each on once it becomes readable (bytes or the peer's close); closes those silent for the
// idle time-out. At the connection bound the one silent the longest makes room; when none is
// idle for sure, accepting pauses until a place is free, and new connections wait in the
// system's queue rather than being dropped with what they sent.
class TcpCommandServer::Park final : public QObject
{
public:
    using Handler = std::function<void(std::shared_ptr<Connection>)>;
    using AcceptSwitch = std::function<void(bool accepting)>;

    Park(std::atomic_int &open, int maxConnections, std::chrono::milliseconds idleTimeout,
         Handler onReadable)
        : m_open(open), m_maxConnections(maxConnections), m_idleTimeout(idleTimeout),
          m_onReadable(std::move(onReadable))
    {
        m_idleTimer.setSingleShot(true);
        m_idleTimer.setTimerType(Qt::PreciseTimer);
        connect(&m_idleTimer, &QTimer::timeout, this, [this] { closeSilent(); });
        m_resumeTimer.setInterval(kResumeCheck);
        connect(&m_resumeTimer, &QTimer::timeout, this, [this] { resumeWhenRoom(); });
    }

    void setAcceptSwitch(AcceptSwitch acceptSwitch) { m_acceptSwitch = std::move(acceptSwitch); }

    // A newly accepted connection.
    void admit(qintptr descriptor)
    {
        auto connection = std::make_shared<Connection>(descriptor, m_open);
        if (m_open.load() > m_maxConnections) {
            if (!m_watched.empty() && silentFor(m_watched.front()) >= kEvictableSilence)
                unwatch(m_watched.begin());
            else
                pauseAccepting();
        }
        watch(std::move(connection));
    }

    // A connection with nothing to read now; its idle time starts here.
    void watch(std::shared_ptr<Connection> connection)
    {
        auto *notifier = new QSocketNotifier(connection->descriptor(), QSocketNotifier::Read, this);
        const auto entry = m_watched.insert(
            m_watched.end(), {std::move(connection), notifier, QDeadlineTimer(m_idleTimeout)});
        connect(notifier, &QSocketNotifier::activated, this,
                [this, entry] { m_onReadable(unwatch(entry)); });
        if (!m_idleTimer.isActive())
            armIdleTimer();
    }

private:
    struct Watched
    {
        std::shared_ptr<Connection> connection;
        QSocketNotifier *notifier;
        QDeadlineTimer idle;
    };
    // Every entry waits for the same time-out, so the order of watching is the order of expiry.
    using WatchList = std::list<Watched>;

    std::shared_ptr<Connection> unwatch(WatchList::iterator entry)
    {
        entry->notifier->setEnabled(false);
        entry->notifier->deleteLater(); // it may be emitting right now
        auto connection = std::move(entry->connection);
        m_watched.erase(entry);
        return connection;
    }

    std::chrono::milliseconds silentFor(const Watched &entry) const
    {
        return m_idleTimeout - std::chrono::milliseconds(entry.idle.remainingTime());
    }

    // Connections that the system has queued meanwhile are still taken, so the bound can be
    // overstepped by the length of that queue.
    void pauseAccepting()
    {
        if (m_resumeTimer.isActive())
            return;
        if (m_acceptSwitch)
            m_acceptSwitch(false);
        m_resumeTimer.start();
    }

    void resumeWhenRoom()
    {
        if (m_open.load() >= m_maxConnections)
            return;
        m_resumeTimer.stop();
        if (m_acceptSwitch)
            m_acceptSwitch(true);
    }

    void closeSilent()
    {
        while (!m_watched.empty() && m_watched.front().idle.hasExpired())
            unwatch(m_watched.begin());
        armIdleTimer();
    }

    void armIdleTimer()
    {
        if (!m_watched.empty())
            m_idleTimer.start(std::chrono::milliseconds(m_watched.front().idle.remainingTime()));
    }

    std::atomic_int &m_open;
    const int m_maxConnections;
    const std::chrono::milliseconds m_idleTimeout;
    const Handler m_onReadable;
    AcceptSwitch m_acceptSwitch;
    WatchList m_watched; // silent the longest first
    QTimer m_idleTimer;
    QTimer m_resumeTimer;
};

class TcpCommandServer::AcceptThread final : public QThread
{
public:
    AcceptThread(QList<QHostAddress> addresses, quint16 port,
                 std::function<std::unique_ptr<Park>()> makePark, EventLog log)
        : m_addresses(std::move(addresses)), m_port(port), m_makePark(std::move(makePark)),
          m_log(std::move(log))
    {}

    ChannelStatus waitUntilListening()
    {
        m_ready.acquire();
        return m_status;
    }

    // From a worker: a connection silent between commands goes back to the watch. Once the
    // thread has stopped watching, the connection closes with its last owner instead.
    void watchAgain(std::shared_ptr<Connection> connection)
    {
        QMutexLocker lock(&m_parkMutex);
        if (!m_park)
            return;
        QMetaObject::invokeMethod(
            m_park, [park = m_park, connection] { park->watch(connection); }, Qt::QueuedConnection);
    }

protected:
    void run() override
    {
        const std::unique_ptr<Park> park = m_makePark();
        std::vector<std::unique_ptr<ListeningSocket>> sockets;
        if (m_addresses.isEmpty())
            m_status = {ChannelError::DeviceError, QStringLiteral("No address to listen on")};
        for (const QHostAddress &address : std::as_const(m_addresses)) {
            auto socket = std::make_unique<ListeningSocket>(
                [&park](qintptr descriptor) { park->admit(descriptor); });
            socket->setListenBacklogSize(kListenBacklog);
            if (!socket->listen(address, m_port)) {
                m_status = {ChannelError::DeviceError, QStringLiteral("%1:%2: %3")
                                                           .arg(address.toString())
                                                           .arg(m_port)
                                                           .arg(socket->errorString())};
                break;
            }
            watchAcceptErrors(*socket);
            sockets.push_back(std::move(socket));
        }
        const bool listening = m_status.ok();
        park->setAcceptSwitch([&sockets](bool accepting) {
            for (const auto &socket : sockets) {
                if (accepting)
                    socket->resumeAccepting();
                else
                    socket->pauseAccepting();
            }
        });
        if (listening)
            setPark(park.get());
        m_ready.release();
        if (listening)
            exec();
        // Everything closes here, on its own thread: the listening sockets, the watched
        // connections and those whose return to the watch is still queued.
        sockets.clear();
        setPark(nullptr);
    }

private:
    void setPark(Park *park)
    {
        QMutexLocker lock(&m_parkMutex);
        m_park = park;
    }

    void watchAcceptErrors(ListeningSocket &socket)
    {
        QObject::connect(&socket, &QTcpServer::acceptError, &socket, [this, &socket] {
            // A listening socket has no peer, so the source part stays empty.
            m_log.WriteFrom(EventKind::ListenError, QString(), socket.errorString());
            // Qt stops accepting after such an error; a shortage of descriptors passes.
            QTimer::singleShot(kAcceptRetryDelay, &socket, [&socket] { socket.resumeAccepting(); });
        });
    }

    const QList<QHostAddress> m_addresses;
    const quint16 m_port;
    const std::function<std::unique_ptr<Park>()> m_makePark;
    const EventLog m_log;
    QSemaphore m_ready;
    ChannelStatus m_status;
    QMutex m_parkMutex;
    Park *m_park = nullptr;
};

TcpCommandServer::TcpCommandServer(IncomingCommands &commands, const BlackList &blackList,
                                   EventLog log, ServerLimits limits)
    : m_commands(commands), m_blackList(blackList), m_log(std::move(log)), m_limits(limits)
{
    m_workers.setMaxThreadCount(std::max(1, m_limits.maxWorkers));
    m_workers.setExpiryTimeout(int(kWorkerLinger.count()));
}

TcpCommandServer::~TcpCommandServer()
{
    stop();
}

ChannelStatus TcpCommandServer::start(const QList<QHostAddress> &addresses, quint16 port)
{
    if (m_acceptThread)
        return {ChannelError::DeviceError, QStringLiteral("Already listening")};
    m_stopping = false;
    m_dispatcher = std::make_unique<CommandDispatcher>(m_commands, m_blackList, m_log, port);
    const int maxConnections =
        ConnectionBudget(std::max(1, m_limits.maxConnections), DescriptorReserve(m_limits));
    auto makePark = [this, maxConnections] {
        return std::make_unique<Park>(m_open, maxConnections, m_limits.idleTimeout,
                                      [this](std::shared_ptr<Connection> connection) {
                                          assignWorker(std::move(connection));
                                      });
    };
    m_acceptThread = std::make_unique<AcceptThread>(addresses, port, makePark, m_log);
    m_acceptThread->start();
    const ChannelStatus status = m_acceptThread->waitUntilListening();
    if (!status.ok()) {
        m_acceptThread->wait();
        m_acceptThread.reset();
    }
    return status;
}

void TcpCommandServer::stop()
{
    m_stopping = true;
    if (m_acceptThread) {
        m_commands.stopping();
        m_acceptThread->quit();
        m_acceptThread->wait();
    }
    // Connections still waiting for a worker close here; every busy worker notices the flag
    // within one wait slice.
    m_workers.clear();
    m_workers.waitForDone();
    m_acceptThread.reset();
}

int TcpCommandServer::liveConnections() const
{
    return m_open.load();
}

int TcpCommandServer::busyConnections() const
{
    return m_workers.activeThreadCount();
}

void TcpCommandServer::assignWorker(std::shared_ptr<Connection> connection)
{
    // Beyond the worker bound the connection waits in the pool's queue.
    m_workers.start([this, connection = std::move(connection)] { serveTurn(connection); });
}

void TcpCommandServer::serveTurn(const std::shared_ptr<Connection> &connection)
{
    if (m_stopping.load())
        return;
    QTcpSocket socket;
    if (!socket.setSocketDescriptor(connection->duplicate()))
        return;
    socket.setReadBufferSize(kSocketReadBuffer);
    ConnectionReader reader(socket, m_limits.idleTimeout, m_stopping);
    const CommandDispatcher::Outcome outcome =
        m_dispatcher->serve(reader, PeerAddressText(socket.peerAddress()));
    // Closes the second descriptor only; nothing unread is lost, since an idle connection
    // has nothing buffered.
    socket.abort();
    if (outcome == CommandDispatcher::Outcome::Idle && !m_stopping.load())
        m_acceptThread->watchAgain(connection);
}

QList<QHostAddress> ProgramListenAddresses()
{
    QList<QHostAddress> addresses{QHostAddress(QHostAddress::AnyIPv4)};
    const QList<QHostAddress> local = QNetworkInterface::allAddresses();
    const bool hasIPv6 = std::any_of(local.begin(), local.end(), [](const QHostAddress &a) {
        return a.protocol() == QAbstractSocket::IPv6Protocol;
    });
    // Bound as IPv6 only, so it does not collide with the IPv4 socket on the same port.
    if (hasIPv6)
        addresses.append(QHostAddress(QHostAddress::AnyIPv6));
    return addresses;
}

QString PeerAddressText(const QHostAddress &address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4).toString() : address.toString();
}

// --- GuiHandOver ---

namespace {

// One routine waiting for the GUI thread. Shared by both sides, so a producer that gave up
// leaves nothing dangling behind.
struct PendingCall
{
    enum State
    {
        Waiting,
        Running,
        Abandoned,
    };
    std::atomic_int state{Waiting};
    QSemaphore done;
};

} // namespace

GuiHandOver::GuiHandOver(QObject &guiContext) : m_context(guiContext) {}

bool GuiHandOver::run(std::function<void()> routine)
{
    if (m_stopping.load())
        return false;
    if (QThread::currentThread() == m_context.thread()) {
        routine();
        return true;
    }
    auto call = std::make_shared<PendingCall>();
    QMetaObject::invokeMethod(
        &m_context,
        [call, routine = std::move(routine)] {
            int expected = PendingCall::Waiting;
            if (call->state.compare_exchange_strong(expected, PendingCall::Running))
                routine();
            call->done.release();
        },
        Qt::QueuedConnection);
    // A blocking queued call could not be given up; this wait can.
    while (!call->done.tryAcquire(1, int(kStopCheckSlice.count()))) {
        if (m_stopping.load()) {
            call->state.store(PendingCall::Abandoned);
            return false;
        }
    }
    return true;
}

void GuiHandOver::stop()
{
    m_stopping = true;
}

// --- Sounds ---

void SpeakerBeep(quint16 Frequency, quint32 Duration)
{
    if (SoundPlayer *player = Platform::current().soundPlayer)
        player->playTone(Frequency, std::chrono::milliseconds(Duration));
}

void PlaySoundFile(const QString &fileName)
{
    if (SoundPlayer *player = Platform::current().soundPlayer)
        player->playFile(fileName);
}

void PlayBeepSignal(const QString &soundFile)
{
    SpeakerBeep(500, 100);
    PlaySoundFile(soundFile);
}

// --- ProgramIncomingCommands ---

ProgramIncomingCommands::ProgramIncomingCommands(GuiHandOver &gui, HandOverQueue<QString> &messages,
                                                 HandOverQueue<QString> &statuses,
                                                 std::function<QString()> beepSoundFile,
                                                 EventLog log)
    : m_gui(gui), m_messages(messages), m_statuses(statuses),
      m_beepSoundFile(std::move(beepSoundFile)), m_log(std::move(log))
{}

void ProgramIncomingCommands::textMessage(const QString &envelope, const QString &)
{
    m_messages.handOver(envelope);
}

void ProgramIncomingCommands::status(const QString &record)
{
    m_statuses.handOver(record);
}

void ProgramIncomingCommands::inBlackList(const QString &peerIp)
{
    ShowBalloon(ApplicationTitle(), RefusedByPeerText(LookUpNick(peerIp)), BalloonFlags::Error);
}

void ProgramIncomingCommands::beep()
{
    PlayBeepSignal(m_beepSoundFile ? m_beepSoundFile() : QString());
}

void ProgramIncomingCommands::transfer(const TransferCommand &command, ConnectionReader &stream)
{
    if (m_transfer)
        m_transfer(command, stream);
    else
        m_log.WriteFrom(EventKind::Warning, command.peerIp, command.header);
}

void ProgramIncomingCommands::stopping()
{
    m_gui.stop();
}

QString RefusedByPeerText(const QString &nick)
{
    return QStringLiteral("Передача на ") + nick + QStringLiteral(" запрещена.");
}

} // namespace velmo
