#include "app/balloon.h"
#include "messaging/black_list.h"
#include "messaging/tag_codec.h"
#include "messaging/tcp_channel.h"
#include "messaging/tcp_client.h"
#include "platform/fake/fake_platform.h"
#include "util/date_text.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

#include <sys/resource.h>

using namespace velmo;
using namespace std::chrono_literals;

namespace {

// Upper bound in milliseconds for every socket wait and QTRY macro; a check passes as soon as its
// condition holds, so this only limits how long a failure takes to show.
constexpr int kWaitMs = 5000;
const QString kHostA = QStringLiteral("127.0.0.2");
const QString kHostB = QStringLiteral("127.0.0.3");

// Records what a server hands on, one text per call.
class RecordingCommands final : public IncomingCommands
{
public:
    // Copies are returned under the lock, so a test can read them while server threads are still
    // appending.
    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    QStringList dates() const
    {
        QMutexLocker lock(&m_mutex);
        return m_dates;
    }

    void textMessage(const QString &envelope, const QString &peerIp) override
    {
        // The server stamps DATE at receipt, so the date is stored apart and the element is
        // replaced by "<DATE>*</DATE>" to keep expected texts fixed. For example,
        // "...</MESSAGE>\r\n<DATE>d</DATE>" is recorded as "...</MESSAGE>\r\n<DATE>*</DATE>".
        // Masking happens only when the first DATE found is also the element that ends the
        // envelope; otherwise the text is recorded as it came.
        const QString date = GetTag(QStringLiteral("DATE"), envelope);
        QString masked = envelope;
        if (masked.endsWith(MakeTag(QStringLiteral("DATE"), date)))
            masked = masked.chopped(MakeTag(QStringLiteral("DATE"), date).size()) +
                     QStringLiteral("<DATE>*</DATE>");
        QMutexLocker lock(&m_mutex);
        m_dates.append(date);
        m_calls.append(QStringLiteral("message ") + masked + QStringLiteral(" from ") + peerIp);
    }
    void status(const QString &record) override { add(QStringLiteral("status ") + record); }
    void inBlackList(const QString &peerIp) override
    {
        add(QStringLiteral("black list from ") + peerIp);
    }
    void beep() override { add(QStringLiteral("beep")); }
    void transfer(const TransferCommand &command, ConnectionReader &stream) override
    {
        QString data;
        // Only for VLM_FILE is the rest of the stream read, up to the close, as raw data; other
        // transfer headers are recorded with empty data.
        if (command.header == u"<VLM_FILE>")
            data = stream.readTextUntilClosed().value;
        add(QStringLiteral("transfer %1 [%2] [%3] from %4")
                .arg(command.header, command.text, data, command.peerIp));
    }

private:
    void add(const QString &call)
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append(call);
    }

    // mutable so that the const getters can lock it.
    mutable QMutex m_mutex;
    QStringList m_calls;
    QStringList m_dates;
};

// The event lines of a log file without their date and time.
QStringList EventLines(const QString &logFile)
{
    // A log that was never created reads as no events, which matches the empty expectations of the
    // tests.
    QFile file(logFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList events;
    // Lines are split on CRLF and kept from the first " | " on, which drops the date and time;
    // lines without that marker, such as the empty one after the final CRLF, are skipped.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    for (const QString &line : lines) {
        const qsizetype marker = line.indexOf(QStringLiteral(" | "));
        if (marker >= 0)
            events.append(line.mid(marker));
    }
    return events;
}

// A port that is free on both loopback hosts at this moment.
quint16 FreePortOnBothHosts()
{
    // Port 0 lets the system pick a free port on A, and the same number is then tried on B. Both
    // servers close when the loop body ends, so the port is only known to be free at that moment.
    // The function returns 0 after 20 failed tries, and init rejects that value.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QTcpServer onA;
        QTcpServer onB;
        if (onA.listen(QHostAddress(kHostA), 0) &&
            onB.listen(QHostAddress(kHostB), onA.serverPort()))
            return onA.serverPort();
    }
    return 0;
}

int ProcessThreadCount()
{
    // Each entry in /proc/self/task is one thread of this process, so the count includes the
    // test's own threads; tests compare it against a baseline.
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

// Raises the soft limit on open descriptors to at least wanted; false when the hard limit
// does not allow it.
bool RaiseDescriptorLimit(rlim_t wanted)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    // An unlimited or already sufficient soft limit needs no change.
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted)
        return true;
    // Only the soft limit is raised, so a finite hard limit below wanted fails early; a failing
    // setrlimit also gives false.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted)
        return false;
    limit.rlim_cur = wanted;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// A client on one loopback "host" talking to a server on another.
std::unique_ptr<QTcpSocket> ConnectFrom(const QString &from, const QString &to, quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    // Binding the client to a chosen address, with port 0, makes the server see that address as
    // the peer IP. A failed bind or connect returns null, which callers check with QVERIFY.
    if (!socket->bind(QHostAddress(from), 0))
        return nullptr;
    socket->connectToHost(QHostAddress(to), port);
    if (!socket->waitForConnected(kWaitMs))
        return nullptr;
    return socket;
}

void WriteAndClose(QTcpSocket &socket, const QByteArray &bytes)
{
    socket.write(bytes);
    // Waits until the write buffer has drained or a wait fails, so the server gets every byte
    // before the end of the stream.
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kWaitMs)) {
    }
    socket.disconnectFromHost();
    // The socket may already be unconnected after disconnectFromHost, and then waiting would only
    // time out.
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(kWaitMs);
}

// Waits without running the event loop, for tests where the GUI thread must stay busy.
bool WaitWithoutEvents(const std::function<bool()> &condition)
{
    // Polls every 5 ms and gives up after kWaitMs. Unlike the QTRY macros it never processes
    // events, so calls queued to this thread stay pending.
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > kWaitMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

// One balloon as passed to the hook.
struct BalloonRecord
{
    QString title;
    QString text;
    BalloonFlags flags;
};

// Installs a global balloon hook for its lifetime and records every balloon under a mutex, since
// server threads may show them; the hook's int argument is ignored.
class BalloonRecorder
{
public:
    BalloonRecorder()
    {
        SetBalloonHook([this](const QString &title, const QString &text, BalloonFlags flags, int) {
            QMutexLocker lock(&m_mutex);
            m_balloons.append({title, text, flags});
        });
    }
    // The hook is cleared before the members are destroyed, so a late balloon cannot reach a
    // destroyed recorder.
    ~BalloonRecorder() { SetBalloonHook({}); }

    QList<BalloonRecord> balloons() const
    {
        QMutexLocker lock(&m_mutex);
        return m_balloons;
    }

private:
    mutable QMutex m_mutex;
    QList<BalloonRecord> m_balloons;
};

} // namespace

class TestTcpChannel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void dispatchesEachHeader_data();
    void dispatchesEachHeader();
    void messageDateIsTheTimeOfReceipt();
    void blackListGateAnswersOnceAndReadsNothing_data();
    void blackListGateAnswersOnceAndReadsNothing();
    void sendCommandReportsFailureOnlyWhenAsked_data();
    void sendCommandReportsFailureOnlyWhenAsked();
    void sendCommandDeliversHeaderAndCommandLine();
    void connectionBoundClosesTheLongestIdle();
    void connectionsBeyondTheBoundWaitWhileAllAreBusy();
    void connectionIsWatchedBetweenCommands();
    void thousandIdleConnectionsLeaveRoomForAMessage();
    void busyConnectionsShareTheWorkerBound();
    void slowPeersHoldWorkersOnlyUpToTheIdleBound_data();
    void slowPeersHoldWorkersOnlyUpToTheIdleBound();
    void tricklingPeerLosesItsWorkerAtTheBound();
    void silentPeerCostsABoundedWait_data();
    void silentPeerCostsABoundedWait();
    void startFailsOnAnAddressInUse();
    void programCommandsRunOnTheGuiThread();
    void stopGivesUpABlockedHandOverAndIdlePeers();
    void noThreadOutlivesItsConnection();

private:
    // Sends bytes from host B to the server on host A and waits until that connection ended.
    void serveOne(TcpCommandServer &server, const QByteArray &bytes);

    // Recreated by init for every test function and every data row.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakePlatform> m_platform;
    quint16 m_port = 0;
    QString m_logFile;
};

void TestTcpChannel::init()
{
    // A fresh directory per test keeps each log empty at the start; it is removed in cleanup.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_logFile = m_dir->filePath(QStringLiteral("Velmo.log"));
    m_platform = std::make_unique<FakePlatform>();
    // Both hosts need the port, because some tests run a second server on B.
    m_port = FreePortOnBothHosts();
    QVERIFY(m_port != 0);
}

void TestTcpChannel::cleanup()
{
    // Some tests install a nick lookup, which is global state; clearing it keeps it from reaching
    // later tests.
    SetNickLookup({});
    m_platform.reset();
    m_dir.reset();
}

void TestTcpChannel::serveOne(TcpCommandServer &server, const QByteArray &bytes)
{
    // Waits until the server counts the connection before writing and until it is gone afterwards,
    // so every call it makes is recorded when serveOne returns; the QTRY macros run the event loop
    // while they wait.
    const auto client = ConnectFrom(kHostB, kHostA, m_port);
    QVERIFY(client);
    QTRY_COMPARE_WITH_TIMEOUT(server.liveConnections(), 1, kWaitMs);
    WriteAndClose(*client, bytes);
    QTRY_COMPARE_WITH_TIMEOUT(server.liveConnections(), 0, kWaitMs);
}

void TestTcpChannel::dispatchesEachHeader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("log");

    // The server appends this HOST element, holding the peer IP, to STATUS records.
    const QString host = QStringLiteral("<HOST>127.0.0.3</HOST>");
    const QString peer = QStringLiteral(" from 127.0.0.3");
    // Logged when the stream closes before a line has ended.
    const QString streamEnded =
        QStringLiteral(" | Error | 127.0.0.3: Stream ended before the end of the line");

    // The message body is read to the end of the stream rather than by line, so its inner CRLF
    // survives; the line end of the command line stays and a DATE element follows it.
    QTest::newRow("message with several lines arrives whole")
        << QByteArray("<VLM_MESSAGE>\r\n<FROM>PC7</FROM><MESSAGE>one\r\ntwo</MESSAGE>\r\n")
        << QStringList{QStringLiteral("message <FROM>PC7</FROM><MESSAGE>one\r\ntwo</MESSAGE>\r\n"
                                      "<DATE>*</DATE>") +
                       peer}
        << QStringList{};
    QTest::newRow("status gets HOST")
        << QByteArray("<STATUS>\r\n<CODE>1</CODE><FROM>PC7</FROM>\r\n")
        << QStringList{QStringLiteral("status <CODE>1</CODE><FROM>PC7</FROM>") + host}
        << QStringList{};
    // LF alone also ends a line, and the recorded status carries no line end.
    QTest::newRow("lines ended by LF alone")
        << QByteArray("<STATUS>\n<CODE>2</CODE>\n")
        << QStringList{QStringLiteral("status <CODE>2</CODE>") + host} << QStringList{};
    QTest::newRow("beep") << QByteArray("<beep>\r\n") << QStringList{QStringLiteral("beep")}
                          << QStringList{};
    QTest::newRow("refusal by the peer's black list")
        << QByteArray("<in_black_list>\r\n")
        << QStringList{QStringLiteral("black list from 127.0.0.3")} << QStringList{};
    // TCP_Connect dispatches nothing and logs nothing.
    QTest::newRow("probe leaves no trace")
        << QByteArray("<TCP_Connect>\r\n") << QStringList{} << QStringList{};
    QTest::newRow("connection without a byte") << QByteArray() << QStringList{} << QStringList{};
    // One connection may carry several commands; they are handled in order, and the probe in the
    // middle adds nothing.
    QTest::newRow("commands one after another")
        << QByteArray("<beep>\r\n<TCP_Connect>\r\n<STATUS>\r\n<CODE>0</CODE>\r\n<beep>\r\n")
        << QStringList{QStringLiteral("beep"), QStringLiteral("status <CODE>0</CODE>") + host,
                       QStringLiteral("beep")}
        << QStringList{};
    // An unknown header is logged as a warning with the peer IP, and the connection goes on to the
    // next line.
    QTest::newRow("HELLO is one warning")
        << QByteArray("HELLO\r\n") << QStringList{}
        << QStringList{QStringLiteral(" | Warning | 127.0.0.3: HELLO")};
    // <BEEP> is unknown, so it is only logged, while the following <beep> is dispatched.
    QTest::newRow("headers compare case")
        << QByteArray("<BEEP>\r\n<beep>\r\n") << QStringList{QStringLiteral("beep")}
        << QStringList{QStringLiteral(" | Warning | 127.0.0.3: <BEEP>")};
    // 16385 bytes is one over the 16384-byte line bound; the connection ends, so the beep after it
    // is never dispatched.
    QTest::newRow("over-long line ends the connection")
        << QByteArray(16385, 'x') + "\r\n<beep>\r\n"
        << QStringList{}
        << QStringList{QStringLiteral(" | Error | 127.0.0.3: Line longer than 16384 bytes")};
    QTest::newRow("close in the middle of a header")
        << QByteArray("<bee") << QStringList{} << QStringList{streamEnded};
    QTest::newRow("close in the middle of the status line")
        << QByteArray("<STATUS>\r\n<CODE>1") << QStringList{} << QStringList{streamEnded};
    QTest::newRow("close before the status line")
        << QByteArray("<STATUS>\r\n") << QStringList{} << QStringList{streamEnded};
    // One byte more than kMaxStreamTextBytes before the close is rejected and nothing is
    // dispatched.
    QTest::newRow("message beyond the size bound")
        << QByteArray("<VLM_MESSAGE>\r\n") + QByteArray(kMaxStreamTextBytes + 1, 'm')
        << QStringList{}
        << QStringList{QStringLiteral(" | Error | 127.0.0.3: More than %1 bytes before the end "
                                      "of the stream")
                           .arg(kMaxStreamTextBytes)};
    // A file offer reads only its one command line, and the next header is dispatched normally.
    QTest::newRow("offer of one file is one line")
        << QByteArray("<VLM_QUERY_FILE>\r\n<FILE>a.txt</FILE>\r\n<beep>\r\n")
        << QStringList{QStringLiteral("transfer <VLM_QUERY_FILE> [<FILE>a.txt</FILE>] []") + peer,
                       QStringLiteral("beep")}
        << QStringList{};
    // An acceptance is read to the close, including what looks like a later beep, and HOST is
    // appended after all of it.
    QTest::newRow("acceptance is read to the close and gets HOST")
        << QByteArray("<VLM_WRITE_FILE>\r\n<DIR>d</DIR>\r\n<beep>\r\n")
        << QStringList{QStringLiteral("transfer <VLM_WRITE_FILE> [<DIR>d</DIR>\r\n<beep>\r\n") +
                       host + QStringLiteral("] []") + peer}
        << QStringList{};
    // After its command line, the rest of the stream is raw data for the transfer consumer, so the
    // beep inside it is never dispatched.
    QTest::newRow("file data goes to its consumer, never to dispatch")
        << QByteArray("<VLM_FILE>\r\n<FILE>a</FILE>\r\nraw\r\n<beep>\r\n")
        << QStringList{QStringLiteral("transfer <VLM_FILE> [<FILE>a</FILE>] [raw\r\n<beep>\r\n]") +
                       peer}
        << QStringList{};
    // A refusal has no command line, so the next line is read as the next header.
    QTest::newRow("refusal without a command line")
        << QByteArray("<no_accept_files>\r\n<beep>\r\n")
        << QStringList{QStringLiteral("transfer <no_accept_files> [] []") + peer,
                       QStringLiteral("beep")}
        << QStringList{};
}

void TestTcpChannel::dispatchesEachHeader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, log);

    RecordingCommands commands;
    BlackList blackList;
    TcpCommandServer server(commands, blackList, EventLog(m_logFile));
    QVERIFY(server.start({QHostAddress(kHostA)}, m_port).ok());

    serveOne(server, bytes);
    // A failed QVERIFY inside serveOne returns only from serveOne; this check stops the test
    // there.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(commands.calls(), calls);
    QCOMPARE(EventLines(m_logFile), log);
}

void TestTcpChannel::messageDateIsTheTimeOfReceipt()
{
    RecordingCommands commands;
    BlackList blackList;
    TcpCommandServer server(commands, blackList, EventLog(m_logFile));
    QVERIFY(server.start({QHostAddress(kHostA)}, m_port).ok());

    const QDateTime before = QDateTime::currentDateTime();
    serveOne(server, "<VLM_MESSAGE>\r\n<FROM>PC7</FROM><MESSAGE>hi</MESSAGE>\r\n");
    const QDateTime after = QDateTime::currentDateTime();

    QCOMPARE(commands.dates().size(), 1);
    QStringList possible;
    // The date is text at one-second resolution. Candidates run from before, cut to a whole
    // second, up to after, each formatted by DateTimeToText. For example, before at 10:00:00.700
    // and after at 10:00:01.200 give 10:00:00 and 10:00:01.
    for (QDateTime t = before.addMSecs(-before.time().msec()); t <= after; t = t.addSecs(1))
        possible.append(DateTimeToText(t));
    QVERIFY2(possible.contains(commands.dates().first()), qPrintable(commands.dates().first()));
}

void TestTcpChannel::blackListGateAnswersOnceAndReadsNothing_data()
{
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("reverseName");
    QTest::addColumn<bool>("refused");

    // The listed name is compared with the peer's reverse name ignoring case, Cyrillic included,
    // and only as a whole name, so a domain suffix makes no match.
    QTest::newRow("same name") << "EVIL-PC"
                               << "EVIL-PC" << true;
    QTest::newRow("other case") << "EVIL-PC"
                                << "evil-pc" << true;
    QTest::newRow("Cyrillic in other case")
        << QStringLiteral("ПК-Бухгалтер") << QStringLiteral("пк-бухгалтер") << true;
    QTest::newRow("name with a domain is another name") << "EVIL-PC"
                                                        << "evil-pc.example.org" << false;
    QTest::newRow("no reverse name") << "EVIL-PC" << QString() << false;
}

void TestTcpChannel::blackListGateAnswersOnceAndReadsNothing()
{
    QFETCH(QString, listed);
    QFETCH(QString, reverseName);
    QFETCH(bool, refused);

    // The fake resolver knows no name for B unless one is added, and then the gate cannot match.
    if (!reverseName.isEmpty())
        m_platform->nameResolver.addReverse(QHostAddress(kHostB), reverseName);

    // Host A refuses host B; host B runs a copy too and receives the answer.
    RecordingCommands commandsA;
    BlackList blackListA;
    // replace sets the whole list; the unrelated first entry shows that every entry is checked.
    blackListA.replace({QStringLiteral("other"), listed});
    TcpCommandServer serverA(commandsA, blackListA, EventLog(m_logFile));
    QVERIFY(serverA.start({QHostAddress(kHostA)}, m_port).ok());
    RecordingCommands commandsB;
    BlackList blackListB;
    TcpCommandServer serverB(commandsB, blackListB, EventLog(m_logFile));
    QVERIFY(serverB.start({QHostAddress(kHostB)}, m_port).ok());

    // HELLO would be logged as a warning if it were read, so an empty log in the refused case
    // shows that the gate answers before reading anything.
    const auto client = ConnectFrom(kHostB, kHostA, m_port);
    QVERIFY(client);
    WriteAndClose(*client, "HELLO\r\n<beep>\r\n");

    if (refused) {
        // A answers before it closes; B may take a moment to accept the answer.
        QTRY_COMPARE_WITH_TIMEOUT(commandsB.calls().size(), 1, kWaitMs);
        // The refusal arrives at B's server as an in_black_list command, so it shows up in
        // commandsB and not at the client socket.
        QVERIFY(commandsB.calls().first().startsWith(QStringLiteral("black list from ")));
        QTRY_COMPARE_WITH_TIMEOUT(serverA.liveConnections(), 0, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(serverB.liveConnections(), 0, kWaitMs);
        // One answer only, even though the client sent two lines.
        QCOMPARE(commandsB.calls().size(), 1);
        QCOMPARE(commandsA.calls(), QStringList());
        QCOMPARE(EventLines(m_logFile), QStringList()); // the header was never read
    } else {
        // When not refused, both lines are handled: HELLO is logged as a warning and the beep is
        // dispatched.
        QTRY_COMPARE_WITH_TIMEOUT(commandsA.calls(), QStringList{QStringLiteral("beep")}, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(serverA.liveConnections(), 0, kWaitMs);
        QCOMPARE(EventLines(m_logFile),
                 QStringList{QStringLiteral(" | Warning | 127.0.0.3: HELLO")});
        QCOMPARE(commandsB.calls(), QStringList());
    }
}

void TestTcpChannel::sendCommandReportsFailureOnlyWhenAsked_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("showError");

    // Nothing listens on the free port, so the connection is refused; "no-such-pc" fails at name
    // lookup instead.
    QTest::newRow("closed port, with error") << kHostA << true;
    QTest::newRow("closed port, quiet") << kHostA << false;
    QTest::newRow("unknown host, with error") << "no-such-pc" << true;
    QTest::newRow("unknown host, quiet") << "no-such-pc" << false;
}

void TestTcpChannel::sendCommandReportsFailureOnlyWhenAsked()
{
    QFETCH(QString, host);
    QFETCH(bool, showError);

    BalloonRecorder balloons;
    // The nick lookup supplies the name shown in the error balloon.
    SetNickLookup([](const QString &h) -> QString { return QStringLiteral("Ник ") + h; });

    // Nothing listens at the free port.
    R_SendTCPCommand(host, QStringLiteral("<beep>"), QString(), showError, m_port);

    // The balloons are read right after the call with no wait, so the failure must be reported
    // before R_SendTCPCommand returns.
    const QList<BalloonRecord> shown = balloons.balloons();
    if (!showError) {
        QVERIFY(shown.isEmpty());
        return;
    }
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().title, ApplicationTitle());
    QCOMPARE(shown.first().flags, BalloonFlags::Error);
    // The balloon text is the error prefix with the nick and a CRLF, followed by the system's
    // error text.
    const QString prefix = QStringLiteral("Ошибка при передаче на Ник ") + host + "\r\n";
    QVERIFY2(shown.first().text.startsWith(prefix), qPrintable(shown.first().text));
    QVERIFY(shown.first().text.size() > prefix.size()); // the system's error text follows
}

void TestTcpChannel::sendCommandDeliversHeaderAndCommandLine()
{
    RecordingCommands commands;
    BlackList blackList;
    TcpCommandServer server(commands, blackList, EventLog(m_logFile));
    QVERIFY(server.start({QHostAddress(kHostA)}, m_port).ok());
    BalloonRecorder balloons;

    R_SendTCPCommand(kHostA, QStringLiteral("<STATUS>"), QStringLiteral("<CODE>2</CODE>"), true,
                     m_port);
    R_SendTCPCommand(kHostA, QStringLiteral("<beep>"), QString(), true, m_port);

    QTRY_COMPARE_WITH_TIMEOUT(commands.calls().size(), 2, kWaitMs);
    // Each send uses its own connection, and the order in which the two reach the sink is not
    // fixed, so the list is sorted; "beep" sorts before "status ...".
    QStringList calls = commands.calls();
    calls.sort();
    // Sent from the default source address, which is not host B.
    QCOMPARE(calls.first(), QStringLiteral("beep"));
    // Only the 127. prefix is checked, because HOST holds whatever source address the system
    // chose.
    QVERIFY(calls.last().startsWith(QStringLiteral("status <CODE>2</CODE><HOST>127.")));
    QVERIFY(balloons.balloons().isEmpty());
    QCOMPARE(EventLines(m_logFile), QStringList());
}

void TestTcpChannel::connectionBoundClosesTheLongestIdle()
{
    RecordingCommands commands;
    BlackList blackList;
    ServerLimits limits;
    limits.maxConnections = 3;
    TcpCommandServer server(commands, blackList, EventLog(m_logFile), limits);
    QVERIFY(server.start({QHostAddress(kHostA)}, m_port).ok());

    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < limits.maxConnections; ++i) {
        silent.push_back(ConnectFrom(kHostB, kHostA, m_port));
        QVERIFY(silent.back());
        // Waiting after each connect fixes the order of acceptance, so the front socket is the
        // oldest and longest idle.
        QTRY_COMPARE_WITH_TIMEOUT(server.liveConnections(), i + 1, kWaitMs);
    }
    // Only a connection that has been silent for a while counts as idle.
    QTest::qWait(1200);

    // A newcomer takes the place of the first silent peer and is served.
    const auto next = ConnectFrom(kHostB, kHostA, m_port);
    QVERIFY(next);
    // The oldest silent connection is closed to make room, and the newcomer is kept.
    QVERIFY(silent.front()->waitForDisconnected(kWaitMs));
    WriteAndClose(*next, "<beep>\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(commands.calls(), QStringList{QStringLiteral("beep")}, kWaitMs);
    for (std::size_t i = 1; i < silent.size(); ++i) {
        QVERIFY(!silent[i]->waitForReadyRead(50));
        QCOMPARE(silent[i]->state(), QAbstractSocket::ConnectedState);
    }
    // The first silent peer was closed and the newcomer closed itself after its beep, which leaves
    // two of the three places taken.
    QCOMPARE(server.liveConnections(), limits.maxConnections - 1);
}

void TestTcpChannel::connectionsBeyondTheBoundWaitWhileAllAreBusy()
{
    RecordingCommands commands;
    BlackList blackList;
    ServerLimits limits;
    limits.maxConnections = 2;
    TcpCommandServer server(commands, blackList, EventLog(m_logFile), limits);
    QVERIFY(server.start({QHostAddress(kHostA)}, m_port).ok());

    // Both places are taken by peers in the middle of a status command.
    std::vector<std::unique_ptr<QTcpSocket>> busy;
    for (int i = 0; i < limits.maxConnections; ++i) {
        busy.push_back(ConnectFrom(kHostB, kHostA, m_port));
        QVERIFY(busy.back());
        // Each peer stops in the middle of its status line, so its connection holds a worker and
        // counts as busy.
        busy.back()->write("<STATUS>\r\n<CODE>");
        QVERIFY(busy.back()->waitForBytesWritten(kWaitMs));
    }
    QTRY_COMPARE_WITH_TIMEOUT(server.busyConnections(), limits.maxConnections, kWaitMs);

    // A newcomer found in the system's queue is still taken, beyond the bound; then accepting
    // pauses and the next one waits there.
    const auto taken = ConnectFrom(kHostB, kHostA, m_port);
    QVERIFY(taken);
    // This connection is served beyond the bound of two while both others stay busy.
    WriteAndClose(*taken, "<beep>\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(commands.calls(), QStringList{QStringLiteral("beep")}, kWaitMs);
    const auto waiting = ConnectFrom(kHostB, kHostA, m_port);
    QVERIFY(waiting);
    WriteAndClose(*waiting, "<in_black_list>\r\n");
    // The 300 ms pause without a new call shows that the waiting connection is not served;
    // WriteAndClose still succeeds because the system's queue accepted it.
    QTest::qWait(300);
    QCOMPARE(commands.calls(), QStringList{QStringLiteral("beep")});

    // Nothing was dropped: once places are free, the waiting command is served too.
    for (const auto &peer : busy)
        WriteAndClose(*peer, "1</CODE>\r\n");
    // Two statuses, the earlier beep and the black-list answer make four calls.
    QTRY_COMPARE_WITH_TIMEOUT(commands.calls().size(), 4, kWaitMs);
    QCOMPARE(commands.calls().count(QStringLiteral("status <CODE>1</CODE><HOST>127.0.0.3</HOST>")),
             2);
    QVERIFY(commands.calls().contains(QStringLiteral("black list from 127.0.0.3")));
}

void TestTcpChannel::connectionIsWatchedBetweenCommands()
{
    RecordingCommands commands;
    BlackList blackList;
    TcpCommandServer server(commands, blackList, EventLog(m_logFile));
    QVERIFY(server.start({QHostAddress(kHostA)}, m_port).ok());

    const auto client = ConnectFrom(kHostB, kHostA, m_port);
    QVERIFY(client);
    client->write("<beep>\r\n");
    QVERIFY(client->waitForBytesWritten(kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(commands.calls(), QStringList{QStringLiteral("beep")}, kWaitMs);
    // The silent connection gives its worker back but stays open.
    QTRY_COMPARE_WITH_TIMEOUT(server.busyConnections(), 0, kWaitMs);
    QCOMPARE(server.liveConnections(), 1);
    QCOMPARE(client->state(), QAbstractSocket::ConnectedState);

    WriteAndClose(*client, "<STATUS>\r\n<CODE>2</CODE>\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(server.liveConnections(), 0, kWaitMs);
    QCOMPARE(commands.calls(),
             QStringList({QStringLiteral("beep"),
                          QStringLiteral("status <CODE>2</CODE><HOST>127.0.0.3</HOST>")}));
    QCOMPARE(EventLines(m_logFile), QStringList());
}

void TestTcpChannel::thousandIdleConnectionsLeaveRoomForAMessage()
{
    constexpr int kIdle = 1000;
    // Both ends of every connection live in this process, besides the server's reserve.
    if (!RaiseDescriptorLimit(2 * kIdle + 1024))
        QSKIP("The descriptor limit cannot be raised far enough for 1,000 idle connections");

    const int baseline = ProcessThreadCount();
    RecordingCommands commands;
    BlackList blackList;
    ServerLimits limits;
    TcpCommandServer server(commands, blackList, EventLog(m_logFile), limits);
    QVERIFY(server.start({QHostAddress(kHostA)}, m_port).ok());

    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < kIdle; ++i) {
        idle.push_back(ConnectFrom(kHostB, kHostA, m_port));
        QVERIFY(idle.back());
    }
    QTRY_COMPARE_WITH_TIMEOUT(server.liveConnections(), kIdle, kWaitMs);
    // Idle connections take no thread each: at most the baseline, the accept thread and
    // maxWorkers.
    QVERIFY2(ProcessThreadCount() <= baseline + 1 + limits.maxWorkers,
             qPrintable(QString::number(ProcessThreadCount() - baseline)));

    const auto sender = ConnectFrom(kHostB, kHostA, m_port);
    QVERIFY(sender);
    WriteAndClose(*sender, "<VLM_MESSAGE>\r\n<FROM>PC7</FROM><MESSAGE>hi</MESSAGE>\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(commands.calls().size(), 1, kWaitMs);
    QVERIFY(commands.calls().first().startsWith(QStringLiteral("message <FROM>PC7</FROM>")));
    // Once the sender has closed, only the idle connections are left.
    QTRY_COMPARE_WITH_TIMEOUT(server.liveConnections(), kIdle, kWaitMs);

    // stop closes every connection before it returns, so the count is zero at once and the peers
    // see the close.
    server.stop();
    QCOMPARE(server.liveConnections(), 0);
    QVERIFY(idle.back()->waitForDisconnected(kWaitMs));
}

void TestTcpChannel::busyConnectionsShareTheWorkerBound()
{
    RecordingCommands commands;
    BlackList blackList;
    ServerLimits limits;
    limits.maxWorkers = 3;
    const int baseline = ProcessThreadCount();
    TcpCommandServer server(commands, blackList, EventLog(m_logFile), limits);
    QVERIFY(server.start({QHostAddress(kHostA)}, m_port).ok());

    // Each peer stops in the middle of its status line, so each wants a worker.
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    // Twenty peers against three workers, each stopped mid-line.
    for (int i = 0; i < 20; ++i) {
        peers.push_back(ConnectFrom(kHostB, kHostA, m_port));
        QVERIFY(peers.back());
        peers.back()->write("<STATUS>\r\n<CODE>");
        QVERIFY(peers.back()->waitForBytesWritten(kWaitMs));
    }
    // Busy connections are capped at maxWorkers, and the thread count stays within the same bound.
    QTRY_COMPARE_WITH_TIMEOUT(server.busyConnections(), limits.maxWorkers, kWaitMs);
    QVERIFY(ProcessThreadCount() <= baseline + 1 + limits.maxWorkers);

    // Those that waited for a worker are served as well.
    for (const auto &peer : peers)
        WriteAndClose(*peer, "0</CODE>\r\n");
    // All twenty are served in the end, including those that waited for a worker.
    QTRY_COMPARE_WITH_TIMEOUT(commands.calls().size(), int(peers.size()), kWaitMs);
    QCOMPARE(commands.calls().count(QStringLiteral("status <CODE>0</CODE><HOST>127.0.0.3</HOST>")),
             int(peers.size()));
}

void TestTcpChannel::slowPeersHoldWorkersOnlyUpToTheIdleBound_data()
{
    QTest::addColumn<int>("slowPeers");
    QTest::addColumn<int>("timedOutBeforeTheMessage");

    // With one slow peer a second worker is free, so no time-out is logged before the beep; with
    // two, both workers are held until their 1500 ms time-outs are logged, and only then is the
    // beep served.
    QTest::newRow("a worker is free: the message passes the slow peer") << 1 << 0;
    QTest::newRow("all workers held: the message waits for the idle bound") << 2 << 2;
}

void TestTcpChannel::slowPeersHoldWorkersOnlyUpToTheIdleBound()
{
    QFETCH(int, slowPeers);
    QFETCH(int, timedOutBeforeTheMessage);

    RecordingCommands commands;
    BlackList blackList;
    ServerLimits limits;
    limits.maxWorkers = 2;
    limits.idleTimeout = 1500ms;
    TcpCommandServer server(commands, blackList, EventLog(m_logFile), limits);
    QVERIFY(server.start({QHostAddress(kHostA)}, m_port).ok());

    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < slowPeers; ++i) {
        slow.push_back(ConnectFrom(kHostB, kHostA, m_port));
        QVERIFY(slow.back());
        // A header cut off mid-name with no line end keeps the connection waiting for data.
        slow.back()->write("<VLM_MES");
        QVERIFY(slow.back()->waitForBytesWritten(kWaitMs));
    }
    QTRY_COMPARE_WITH_TIMEOUT(server.busyConnections(), slowPeers, kWaitMs);

    const auto sender = ConnectFrom(kHostB, kHostA, m_port);
    QVERIFY(sender);
    WriteAndClose(*sender, "<beep>\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(commands.calls(), QStringList{QStringLiteral("beep")}, kWaitMs);
    // The slow peers' time-outs are logged when their workers give up.
    QCOMPARE(EventLines(m_logFile).size(), timedOutBeforeTheMessage);

    // In the end each slow peer has logged exactly one time-out.
    QTRY_COMPARE_WITH_TIMEOUT(EventLines(m_logFile).size(), slowPeers, kWaitMs);
    for (const QString &line : EventLines(m_logFile))
        QCOMPARE(line, QStringLiteral(" | Error | 127.0.0.3: No data for 1500 ms"));
}

void TestTcpChannel::tricklingPeerLosesItsWorkerAtTheBound()
{
    RecordingCommands commands;
    BlackList blackList;
    ServerLimits limits;
    limits.maxWorkers = 1;
    limits.idleTimeout = 600ms;
    TcpCommandServer server(commands, blackList, EventLog(m_logFile), limits);
    QVERIFY(server.start({QHostAddress(kHostA)}, m_port).ok());

    // A byte now and then, always inside the idle bound, never the end of the line.
    const auto trickler = ConnectFrom(kHostB, kHostA, m_port);
    QVERIFY(trickler);
    QTimer drip;
    // A byte every 100 ms stays under the 600 ms idle bound, so "No data" never fires; the log
    // shows the whole line timing out instead. The lambda is bound to the socket, so it stops when
    // the socket is destroyed.
    QObject::connect(&drip, &QTimer::timeout, trickler.get(), [&] { trickler->write("x"); });
    drip.start(100);
    QTRY_COMPARE_WITH_TIMEOUT(server.busyConnections(), 1, kWaitMs);

    // The only worker is freed at the bound, and the next real command gets through.
    const auto sender = ConnectFrom(kHostB, kHostA, m_port);
    QVERIFY(sender);
    WriteAndClose(*sender, "<beep>\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(commands.calls(), QStringList{QStringLiteral("beep")}, kWaitMs);
    QCOMPARE(EventLines(m_logFile),
             QStringList{QStringLiteral(" | Error | 127.0.0.3: Not complete within 600 ms")});
    drip.stop();
}

void TestTcpChannel::silentPeerCostsABoundedWait_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("log");

    // Silence at the start or between commands closes the connection without a log entry; silence
    // inside a line is logged as an error.
    QTest::newRow("silent from the start") << QByteArray() << QStringList{};
    QTest::newRow("silent after a command") << QByteArray("<TCP_Connect>\r\n") << QStringList{};
    QTest::newRow("silent in the middle of a line")
        << QByteArray("<STAT")
        << QStringList{QStringLiteral(" | Error | 127.0.0.3: No data for "
                                      "300 ms")};
}

void TestTcpChannel::silentPeerCostsABoundedWait()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, log);

    RecordingCommands commands;
    BlackList blackList;
    ServerLimits limits;
    limits.idleTimeout = 300ms;
    TcpCommandServer server(commands, blackList, EventLog(m_logFile), limits);
    QVERIFY(server.start({QHostAddress(kHostA)}, m_port).ok());

    const auto client = ConnectFrom(kHostB, kHostA, m_port);
    QVERIFY(client);
    client->write(bytes);
    // With nothing to write, waitForBytesWritten returns false, which is allowed only for the
    // empty row.
    QVERIFY(client->waitForBytesWritten(kWaitMs) || bytes.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(server.liveConnections(), 1, kWaitMs);

    // The server gives up on the peer, which still holds its end open.
    QVERIFY(client->waitForDisconnected(kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(server.liveConnections(), 0, kWaitMs);
    QCOMPARE(EventLines(m_logFile), log);
    QCOMPARE(commands.calls(), QStringList());
}

void TestTcpChannel::startFailsOnAnAddressInUse()
{
    RecordingCommands commands;
    BlackList blackList;
    TcpCommandServer first(commands, blackList, EventLog(m_logFile));
    QVERIFY(first.start({QHostAddress(kHostA)}, m_port).ok());

    TcpCommandServer second(commands, blackList, EventLog(m_logFile));
    const ChannelStatus status = second.start({QHostAddress(kHostB), QHostAddress(kHostA)}, m_port);
    QVERIFY(!status.ok());
    QVERIFY2(status.errorString.startsWith(kHostA + ':' + QString::number(m_port) + ": "),
             qPrintable(status.errorString));
    // An empty address list also fails to start.
    QVERIFY(!second.start({}, m_port).ok());

    // Nothing of the failed start keeps listening on B; the first server goes on.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress(kHostB), m_port);
    // With nothing listening on B, the connection is refused rather than accepted.
    QVERIFY(!probe.waitForConnected(kWaitMs));
    // The first server is still running and serves commands.
    serveOne(first, "<beep>\r\n");
    QCOMPARE(commands.calls(), QStringList{QStringLiteral("beep")});
}

void TestTcpChannel::programCommandsRunOnTheGuiThread()
{
    BalloonRecorder balloons;
    SetNickLookup([](const QString &host) {
        return host == u"127.0.0.3" ? QStringLiteral("Бухгалтерия") : host;
    });

    // The hand-over targets the thread of this test object, the main thread, which acts as the GUI
    // thread.
    GuiHandOver gui(*this);
    HandOverList<QString> TL_Messages;
    HandOverList<QString> TL_Status;
    QStringList consumed;
    bool onGuiThread = true;
    // Each consumer notes whether it runs on this object's thread and takes the newest entry;
    // "nothing queued" would mark a run that found the list empty.
    const auto consumer = [&](HandOverList<QString> &list) {
        return [&] {
            onGuiThread = onGuiThread && QThread::currentThread() == thread();
            consumed.append(list.takeLast().value_or(QStringLiteral("nothing queued")));
        };
    };
    HandOverQueue<QString> messages(TL_Messages, gui, consumer(TL_Messages));
    HandOverQueue<QString> statuses(TL_Status, gui, consumer(TL_Status));
    ProgramIncomingCommands commands(
        gui, messages, statuses, [] { return QStringLiteral("/sounds/message.wav"); },
        EventLog(m_logFile));
    BlackList blackList;
    TcpCommandServer server(commands, blackList, EventLog(m_logFile));
    QVERIFY(server.start({QHostAddress(kHostA)}, m_port).ok());

    serveOne(server, "<VLM_MESSAGE>\r\n<FROM>PC7</FROM><MESSAGE>hi</MESSAGE>\r\n");
    serveOne(server, "<STATUS>\r\n<CODE>1</CODE>\r\n");
    // One connection carries a refusal, which shows a balloon, a beep, which plays a tone, and a
    // file query that has no transfer handler.
    serveOne(server, "<in_black_list>\r\n<beep>\r\n<VLM_QUERY_FILES>\r\n<FILE>a</FILE>\r\n");

    // Only the message and the status reach the consumers.
    QCOMPARE(consumed.size(), 2);
    QVERIFY(
        consumed[0].startsWith(QStringLiteral("<FROM>PC7</FROM><MESSAGE>hi</MESSAGE>\r\n<DATE>")));
    QCOMPARE(consumed[1], QStringLiteral("<CODE>1</CODE><HOST>127.0.0.3</HOST>"));
    QVERIFY(onGuiThread);
    QVERIFY(TL_Messages.isEmpty() && TL_Status.isEmpty());

    QCOMPARE(balloons.balloons().size(), 1);
    QCOMPARE(balloons.balloons().first().text,
             QStringLiteral("Передача на Бухгалтерия запрещена."));
    QCOMPARE(balloons.balloons().first().flags, BalloonFlags::Error);

    // The beep sounds whatever the message sound settings say: they are not even asked.
    const auto tones = m_platform->soundPlayer.tones();
    QCOMPARE(tones.size(), 1);
    // The beep is a fixed 500 Hz tone lasting 100 ms.
    QCOMPARE(tones.first().frequencyHz, 500);
    QCOMPARE(tones.first().duration, 100ms);
    // The message sound is played once, for the message.
    QCOMPARE(m_platform->soundPlayer.files(), QStringList{QStringLiteral("/sounds/message.wav")});

    // A transfer command without its handler is not dropped silently.
    QCOMPARE(EventLines(m_logFile),
             QStringList{QStringLiteral(" | Warning | 127.0.0.3: <VLM_QUERY_FILES>")});
}

void TestTcpChannel::stopGivesUpABlockedHandOverAndIdlePeers()
{
    GuiHandOver gui(*this);
    HandOverList<QString> TL_Messages;
    HandOverList<QString> TL_Status;
    int consumerRuns = 0;
    // These consumers only count runs; in this test they must never run.
    HandOverQueue<QString> messages(TL_Messages, gui, [&] { ++consumerRuns; });
    HandOverQueue<QString> statuses(TL_Status, gui, [&] { ++consumerRuns; });
    ProgramIncomingCommands commands(
        gui, messages, statuses, [] { return QString(); }, EventLog(m_logFile));
    BlackList blackList;
    auto server = std::make_unique<TcpCommandServer>(commands, blackList, EventLog(m_logFile));
    QVERIFY(server->start({QHostAddress(kHostA)}, m_port).ok());

    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 3; ++i) {
        idle.push_back(ConnectFrom(kHostB, kHostA, m_port));
        QVERIFY(idle.back());
    }
    const auto sender = ConnectFrom(kHostB, kHostA, m_port);
    QVERIFY(sender);
    WriteAndClose(*sender, "<VLM_MESSAGE>\r\n<FROM>PC7</FROM><MESSAGE>hi</MESSAGE>\r\n");

    // This thread is the GUI thread and runs no events: the connection thread now waits for
    // it inside the hand-over while the program shuts down.
    QVERIFY(WaitWithoutEvents([&] { return TL_Messages.size() == 1; }));
    // The three idle peers and the sender are all live, the sender's connection being held inside
    // the blocked hand-over.
    QVERIFY(WaitWithoutEvents([&] { return server->liveConnections() == 4; }));

    QElapsedTimer stopping;
    stopping.start();
    // Destroying the server stops it, and it must finish within 2 s even though the hand-over is
    // blocked and this thread runs no events.
    server.reset();
    QVERIFY2(stopping.elapsed() < 2000, qPrintable(QString::number(stopping.elapsed())));

    for (const auto &peer : idle)
        QVERIFY(peer->state() == QAbstractSocket::UnconnectedState ||
                peer->waitForDisconnected(kWaitMs));
    // The abandoned call never runs the consumer later; the entry stays queued.
    QCoreApplication::processEvents();
    QCOMPARE(consumerRuns, 0);
    QCOMPARE(TL_Messages.size(), 1);
    // gui.run now returns false and does not run the function it is given.
    QVERIFY(!gui.run([&] { ++consumerRuns; }));
    QCOMPARE(consumerRuns, 0);
}

void TestTcpChannel::noThreadOutlivesItsConnection()
{
    const int baseline = ProcessThreadCount();
    {
        RecordingCommands commands;
        BlackList blackList;
        ServerLimits limits;
        limits.idleTimeout = 300ms;
        TcpCommandServer server(commands, blackList, EventLog(m_logFile), limits);
        QVERIFY(server.start({QHostAddress(kHostA)}, m_port).ok());
        // Starting adds exactly one thread, the accept thread.
        QCOMPARE(ProcessThreadCount(), baseline + 1); // the accept thread

        std::vector<std::unique_ptr<QTcpSocket>> peers;
        for (int i = 0; i < 8; ++i) {
            peers.push_back(ConnectFrom(kHostB, kHostA, m_port));
            QVERIFY(peers.back());
        }
        QTRY_COMPARE_WITH_TIMEOUT(server.liveConnections(), 8, kWaitMs);
        // Silent connections are only watched.
        QCOMPARE(ProcessThreadCount(), baseline + 1);
        // Peers vanish in every way: mid-line, after a command, by reset, or by falling silent.
        peers[0]->write("<STATUS>\r\n<CO");
        // Peer 0 holds a worker mid-line and is then reset. Peer 1 is reset while silent. Peers 2
        // and 3 close after a beep and after a bare STATUS header. Peers 4 to 7 stay silent and
        // are closed by the 300 ms idle bound.
        peers[0]->waitForBytesWritten(kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(server.busyConnections(), 1, kWaitMs);
        peers[0]->abort();
        peers[1]->abort();
        WriteAndClose(*peers[2], "<beep>\r\n");
        WriteAndClose(*peers[3], "<STATUS>\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(server.liveConnections(), 0, kWaitMs);
        // Once every connection has ended, no worker thread remains, only the accept thread.
        QTRY_COMPARE_WITH_TIMEOUT(ProcessThreadCount(), baseline + 1, kWaitMs);
    }
    // A joined thread may take a moment more to leave the process's task list.
    QTRY_COMPARE_WITH_TIMEOUT(ProcessThreadCount(), baseline, kWaitMs);
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestTcpChannel)
#include "test_tcp_channel.moc"
