#pragma once

#include "app/event_log.h"
#include "app/handover_list.h"
#include "messaging/line_channel.h"
#include "messaging/tcp_client.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QIODevice;

namespace velmo {

class BlackList;

// Reads one incoming connection for the server: every wait is bounded by the idle time-out
// and gives up within a short slice once the server is stopping.
class ConnectionReader
{
public:
    ConnectionReader(QIODevice &device, std::chrono::milliseconds idleTimeout,
                     const std::atomic_bool &stopping);

    ChannelResult<QString> readLine();
    ChannelResult<QString> readTextUntilClosed(qint64 maxBytes = kMaxStreamTextBytes);
    // Between 1 and maxBytes raw bytes; an empty value with ok() means the peer has closed.
    ChannelResult<QByteArray> readSome(qint64 maxBytes);

    enum class Input
    {
        Available, // unread bytes are there
        Silent,    // nothing to read, the peer still connected
        Ended,     // the peer has closed or failed, or the server is stopping
    };
    // Looks without waiting.
    Input input();

    // Nothing unread is buffered.
    bool drained() const;
    bool stopping() const { return m_stopping.load(); }

private:
    template<typename Result, typename Attempt>
    Result withIdleBound(Attempt attempt, const QDeadlineTimer &whole);

    QIODevice &m_device;
    std::chrono::milliseconds m_idleTimeout;
    const std::atomic_bool &m_stopping;
};

// A transfer command as the server read it; the owning module decides the rest.
struct TransferCommand
{
    QString header;
    QString text; // the command line, the text up to the close (with HOST for an acceptance),
                  // or empty, as the header asks
    QString peerIp;
};

// Where the server hands its commands. Every call comes on a connection thread, which waits
// until the call returns.
class IncomingCommands
{
public:
    virtual ~IncomingCommands() = default;

    // "<VLM_MESSAGE>": the envelope as received with the DATE element appended.
    virtual void textMessage(const QString &envelope, const QString &peerIp) = 0;
    // "<STATUS>": the command line with the HOST element appended.
    virtual void status(const QString &record) = 0;
    // "<in_black_list>": a peer refused what we sent it.
    virtual void inBlackList(const QString &peerIp) = 0;
    // "<beep>".
    virtual void beep() = 0;
    // Offers, answers and file data. For "<VLM_FILE>" the file's bytes follow on stream up to
    // the close; the connection ends when this returns.
    virtual void transfer(const TransferCommand &command, ConnectionReader &stream) = 0;
    // The server is stopping: calls still waiting for the GUI thread must give up now.
    virtual void stopping() {}
};

// The handling of one connection: the black-list gate, then one command after another for as
// long as the peer has sent any.
class CommandDispatcher
{
public:
    CommandDispatcher(IncomingCommands &commands, const BlackList &blackList, EventLog log,
                      quint16 answerPort);

    enum class Outcome
    {
        Ended, // the connection is finished and may be closed
        Idle,  // between commands with nothing to read yet: more may come later
    };
    Outcome serve(ConnectionReader &reader, const QString &peerIp) const;

private:
    enum class Next
    {
        Command,
        End,
    };

    bool refusedByBlackList(const QString &peerIp) const;
    Next handleCommand(ConnectionReader &reader, const QString &peerIp) const;
    Next readFailed(const ChannelStatus &status, ConnectionReader &reader,
                    const QString &peerIp) const;

    IncomingCommands &m_commands;
    const BlackList &m_blackList;
    EventLog m_log;
    quint16 m_answerPort;
};

struct ServerLimits
{
    // Threads that read connections with something to read; further readable connections
    // wait for one of them.
    int maxWorkers = 32;
    // Open connections in all. A new one takes the place of the connection that has been idle
    // the longest; when none is idle, accepting pauses until a place is free (the system's
    // queue holds the newcomers). The process's descriptor limit can lower it.
    int maxConnections = 4096;
    // Longest silence of a peer, between commands as well as inside one.
    std::chrono::milliseconds idleTimeout = std::chrono::minutes(10);
};

// The server of the command channel. One accept thread listens on the given addresses and
// watches the connections that have nothing to read; a connection costs a worker thread only
// while bytes are waiting (or it closed), and goes back to the watch when it falls silent
// between commands. The commands and the black list must outlive the server.
class TcpCommandServer
{
public:
    TcpCommandServer(IncomingCommands &commands, const BlackList &blackList, EventLog log,
                     ServerLimits limits = {});
    ~TcpCommandServer();
    TcpCommandServer(const TcpCommandServer &) = delete;
    TcpCommandServer &operator=(const TcpCommandServer &) = delete;

    // Listens on every address at port, or on none: the first address that cannot be bound
    // gives the error. Errors of the listening thread afterwards go to the event log.
    ChannelStatus start(const QList<QHostAddress> &addresses, quint16 port = kCommandPort);
    // Closes the listening sockets, ends live connections and joins every thread.
    void stop();

    // Open connections, watched or being read.
    int liveConnections() const;
    // Connections a worker thread is reading now.
    int busyConnections() const;

private:
    class AcceptThread;
    class Connection;
    class Park;

    void assignWorker(std::shared_ptr<Connection> connection);
    void serveTurn(const std::shared_ptr<Connection> &connection);

    IncomingCommands &m_commands;
    const BlackList &m_blackList;
    EventLog m_log;
    ServerLimits m_limits;
    std::atomic_bool m_stopping{false};
    std::atomic_int m_open{0};
    std::unique_ptr<CommandDispatcher> m_dispatcher;
    QThreadPool m_workers;
    std::unique_ptr<AcceptThread> m_acceptThread;
};

// All IPv4 addresses and, where the system has IPv6, all IPv6 addresses.
QList<QHostAddress> ProgramListenAddresses();

// A peer's address as the protocol writes it: dotted IPv4 text, also for an IPv4 address
// that reached an IPv6 socket.
QString PeerAddressText(const QHostAddress &address);

// Runs routines on the GUI thread for other threads and waits until they have run. Once
// stopped, nothing more is run and waiting threads give up, so a GUI thread that stops the
// server and joins its threads never waits on one of them.
class GuiHandOver
{
public:
    // Routines run on the thread of guiContext, which must outlive every call.
    explicit GuiHandOver(QObject &guiContext);

    // True when the routine has run; false when the hand-over is stopping.
    bool run(std::function<void()> routine);
    void stop();
    bool stopped() const { return m_stopping.load(); }

private:
    QObject &m_context;
    std::atomic_bool m_stopping{false};
};

// A hand-over list with its consuming routine: the entry is appended under the list's lock,
// then the routine takes it on the GUI thread while the producer waits.
template<typename T>
class HandOverQueue
{
public:
    HandOverQueue(HandOverList<T> &list, GuiHandOver &gui, std::function<void()> consumer)
        : m_list(list), m_gui(gui), m_consumer(std::move(consumer))
    {}

    // False when the program is stopping: then nothing was appended, or the wait was given
    // up and the entry stays queued.
    bool handOver(T entry)
    {
        if (m_gui.stopped())
            return false;
        m_list.append(std::move(entry));
        return m_gui.run(m_consumer);
    }

private:
    HandOverList<T> &m_list;
    GuiHandOver &m_gui;
    std::function<void()> m_consumer;
};

// PC-speaker tone through the installed sound player; blocks for Duration milliseconds.
void SpeakerBeep(quint16 Frequency, quint32 Duration);
// Starts playing a sound file and returns at once.
void PlaySoundFile(const QString &fileName);
// The "<beep>" command: the 500 Hz tone for 100 ms, then the message sound file, whatever
// the sound settings for received messages say.
void PlayBeepSignal(const QString &soundFile);

// What the program does with the server's commands: text messages and statuses go through
// their hand-over queues, the refusal becomes a balloon, the beep sounds here. Transfer
// commands go to the transfer handler; without one they are written as warning lines.
class ProgramIncomingCommands final : public IncomingCommands
{
public:
    using TransferHandler = std::function<void(const TransferCommand &, ConnectionReader &)>;

    ProgramIncomingCommands(GuiHandOver &gui, HandOverQueue<QString> &messages,
                            HandOverQueue<QString> &statuses,
                            std::function<QString()> beepSoundFile, EventLog log);

    // Set before the server starts.
    void setTransferHandler(TransferHandler handler) { m_transfer = std::move(handler); }

    void textMessage(const QString &envelope, const QString &peerIp) override;
    void status(const QString &record) override;
    void inBlackList(const QString &peerIp) override;
    void beep() override;
    void transfer(const TransferCommand &command, ConnectionReader &stream) override;
    void stopping() override;

private:
    GuiHandOver &m_gui;
    HandOverQueue<QString> &m_messages;
    HandOverQueue<QString> &m_statuses;
    std::function<QString()> m_beepSoundFile;
    EventLog m_log;
    TransferHandler m_transfer;
};

// Text of the balloon for a refusal by a peer's black list.
QString RefusedByPeerText(const QString &nick);

} // namespace velmo
