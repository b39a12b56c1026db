// Text messages received by a whole copy of the program (command server, GUI hand-over,
// conversation windows, history files) from 8 concurrent senders, one connection per
// message; printed beside the rate of a bare accept-read-close server in the same run. Then
// checks that every message was shown and recorded exactly once, and measures 100 more
// messages while a second process holds 1,000 idle connections to the copy.
#include "app/line_writer.h"
#include "app/messenger.h"
#include "app/process_values.h"
#include "app/settings_model.h"
#include "app/uMain.h"
#include "contacts/contact_store.h"
#include "conversation/popup_forms.h"
#include "conversation/uPopup.h"
#include "messaging/tag_codec.h"
#include "messaging/tcp_client.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

using namespace velmo;

namespace {

constexpr int kSenders = 8;
constexpr int kMessagesPerSender = 2000;
constexpr int kIdleConnections = 1000;
constexpr int kMessagesWithIdle = 100;
constexpr int kWaitMs = 300000;
// Lets worker threads that have nothing left to do end before threads are counted.
constexpr int kSettleMs = 2500;

const QString kCopyHost = QStringLiteral("127.0.0.2");
const QString kBareHost = QStringLiteral("127.0.0.4");
const QString kIdleSourceHost = QStringLiteral("127.0.0.5");
const QString kMessageHeader = QStringLiteral("<VLM_MESSAGE>");

QString SenderName(int sender)
{
    return QStringLiteral("BENCH-%1").arg(sender + 1);
}

// A text no other message of the run has.
QString MessageText(int round, int sender, int index)
{
    return QStringLiteral("Раунд %1, отправитель %2, сообщение %3: совещание в 15:00")
        .arg(round)
        .arg(sender + 1)
        .arg(index);
}

// How many messages of count sender i sends when count is shared by all senders.
int ShareOf(int count, int sender)
{
    return count / kSenders + (sender < count % kSenders ? 1 : 0);
}

bool RaiseDescriptorLimit(rlim_t wanted)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted)
        return true;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    return setrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= wanted;
}

int ThreadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

// VmRSS of this process in kilobytes.
long ResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Runs this thread's events until condition holds; false after timeoutMs.
bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = kWaitMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition() || elapsed.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start(5);
    if (!condition())
        loop.exec();
    return condition();
}

void Settle()
{
    WaitUntil([] { return false; }, kSettleMs);
}

quint16 FreePortOn(const QString &host)
{
    QTcpServer probe;
    return probe.listen(QHostAddress(host), 0) ? probe.serverPort() : 0;
}

// Which messages a batch sends: each sender its share of count, numbered from first on.
struct Batch
{
    int round;
    int first;
    int count;
};

// kSenders threads, each sending its share of a batch, one connection per message.
class SenderThreads
{
public:
    SenderThreads(const QString &host, quint16 port, Batch batch)
    {
        for (int sender = 0; sender < kSenders; ++sender) {
            m_threads.emplace_back(QThread::create([this, host, port, batch, sender] {
                const int end = batch.first + ShareOf(batch.count, sender);
                for (int i = batch.first; i < end; ++i) {
                    const QString envelope =
                        MakeTextEnvelope(SenderName(sender), MessageText(batch.round, sender, i));
                    if (!SendCommand(host, kMessageHeader, envelope, port).ok())
                        ++m_failures;
                }
            }));
            m_threads.back()->start();
        }
    }
    ~SenderThreads() { waitForAll(); }

    bool finished() const
    {
        for (const auto &thread : m_threads) {
            if (!thread->isFinished())
                return false;
        }
        return true;
    }
    void waitForAll()
    {
        for (const auto &thread : m_threads)
            thread->wait();
    }
    int failures() const { return m_failures.load(); }

private:
    std::vector<std::unique_ptr<QThread>> m_threads;
    std::atomic_int m_failures{0};
};

// The baseline: accepts, reads each connection to its close and counts it; on its own thread.
class BareServer : public QObject
{
public:
    std::atomic_int completed{0};

    quint16 listen(const QString &host)
    {
        // The same accept queue as the command server's.
        m_server.setListenBacklogSize(1024);
        if (!m_server.listen(QHostAddress(host), 0))
            return 0;
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
                connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    socket->readAll();
                    ++completed;
                    socket->deleteLater();
                });
            }
        });
        return m_server.serverPort();
    }

private:
    QTcpServer m_server{this};
};

// One receiving copy: its main window, settings with pop-up windows and history on, and its
// messaging side listening on one loopback address.
struct ReceivingCopy
{
    ReceivingCopy(const QString &folder, quint16 port)
    {
        settings.edit([](Settings &changed) {
            changed.config.CheckBox_Popup_Checked = true;
            changed.config.dxCheckbox_History_Checked = true;
        });
        const QString contactFile = folder + QStringLiteral("/compnames.vlm");
        messenger = std::make_unique<Messenger>(
            form, settings, [] {}, MessengerSetup{contactFile, {QHostAddress(kCopyHost)}, port});
        messenger->loadContactList(0);
        started = messenger->startServer();
    }

    QString nickOf(int sender) { return messenger->contacts().MyGetNick(SenderName(sender)); }

    // Messages shown so far: each is a header line and a body line in its sender's pane.
    int shownMessages()
    {
        int lines = 0;
        for (int sender = 0; sender < kSenders; ++sender) {
            if (TfmVLMPopup *window = messenger->popupForms().find(nickOf(sender)))
                lines += window->historyPane()->document()->blockCount();
        }
        return lines / 2;
    }

    QString paneOf(int sender)
    {
        TfmVLMPopup *window = messenger->popupForms().find(nickOf(sender));
        return window ? window->historyPane()->toPlainText() : QString();
    }

    QString historyOf(int sender)
    {
        QFile file(HistoryFilePath(CurrentProcessValues().s_LogsDir, nickOf(sender)));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    TVLMForm form;
    SettingsModel settings;
    std::unique_ptr<Messenger> messenger;
    bool started = false;
};

// How often each line occurs; with `after`, only the part of each line behind it.
QHash<QString, int> LineCounts(const QString &text, const QString &after = QString())
{
    QHash<QString, int> counts;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!after.isEmpty()) {
            const qsizetype at = line.indexOf(after);
            if (at < 0)
                continue;
            line = line.mid(at + after.size());
        }
        ++counts[line.toString()];
    }
    return counts;
}

// Texts of the round that do not occur exactly once in the panes and in the history files.
struct Check
{
    int notShownOnce = 0;
    int notRecordedOnce = 0;
};

Check CheckRound(ReceivingCopy &copy, int round, int count)
{
    Check check;
    for (int sender = 0; sender < kSenders; ++sender) {
        const QHash<QString, int> pane = LineCounts(copy.paneOf(sender));
        const QHash<QString, int> history =
            LineCounts(copy.historyOf(sender), QStringLiteral("]: "));
        for (int i = 0; i < ShareOf(count, sender); ++i) {
            const QString text = MessageText(round, sender, i);
            check.notShownOnce += pane.value(text) == 1 ? 0 : 1;
            check.notRecordedOnce += history.value(text) == 1 ? 0 : 1;
        }
    }
    return check;
}

double PerSecond(int count, qint64 ms)
{
    return ms > 0 ? 1000.0 * count / double(ms) : 0.0;
}

// Time and send failures of batches; a missed wait makes the time negative.
struct Timed
{
    qint64 ms = 0;
    int failures = 0;

    void add(const Timed &other)
    {
        ms = ms < 0 || other.ms < 0 ? -1 : ms + other.ms;
        failures += other.failures;
    }
};

// Sends a batch to the copy and times it until every message is shown.
Timed SendToCopy(ReceivingCopy &copy, quint16 port, Batch batch)
{
    const int before = copy.shownMessages();
    QElapsedTimer timer;
    timer.start();
    SenderThreads senders(kCopyHost, port, batch);
    const bool done = WaitUntil([&] {
        return senders.finished() &&
               copy.shownMessages() >= before + batch.count - senders.failures();
    });
    if (!done)
        std::printf("copy: %d of %d shown\n", copy.shownMessages() - before, batch.count);
    return {done ? timer.elapsed() : -1, senders.failures()};
}

// Sends a batch to the bare server and times it until every connection has been read.
Timed SendToBareServer(BareServer &bare, quint16 port, Batch batch)
{
    const int before = bare.completed.load();
    QElapsedTimer timer;
    timer.start();
    SenderThreads senders(kBareHost, port, batch);
    const bool done = WaitUntil([&] {
        return senders.finished() &&
               bare.completed.load() >= before + batch.count - senders.failures();
    });
    return {done ? timer.elapsed() : -1, senders.failures()};
}

// The helper process: holds count idle connections from kIdleSourceHost to host:port,
// reports "ready <opened>" and keeps them until its standard input closes.
int HoldIdleConnections(const QString &host, quint16 port, int count)
{
    RaiseDescriptorLimit(rlim_t(count) + 256);
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < count; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        if (!socket->bind(QHostAddress(kIdleSourceHost), 0))
            break;
        socket->connectToHost(QHostAddress(host), port);
        if (!socket->waitForConnected(10000))
            break;
        sockets.push_back(std::move(socket));
    }
    std::printf("ready %zu\n", sockets.size());
    std::fflush(stdout);
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
}

void PrintRate(const char *what, int count, const Timed &timed)
{
    std::printf("%-44s %6d msgs  %8lld ms  %9.0f msgs/s  (%d send failures)\n", what, count,
                static_cast<long long>(timed.ms), PerSecond(count, timed.ms), timed.failures);
}

void PrintCheck(const char *what, const Check &check, int count)
{
    std::printf("%-44s shown once: %d/%d, recorded once: %d/%d -> %s\n", what,
                count - check.notShownOnce, count, count - check.notRecordedOnce, count,
                check.notShownOnce == 0 && check.notRecordedOnce == 0 ? "OK" : "MISMATCH");
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 5 && std::string(argv[1]) == "--hold-idle") {
        QCoreApplication app(argc, argv);
        return HoldIdleConnections(QString::fromLocal8Bit(argv[2]),
                                   quint16(QByteArray(argv[3]).toUInt()), std::atoi(argv[4]));
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RaiseDescriptorLimit(8192);

    QTemporaryDir dir;
    const ProcessValues values =
        BuildProcessValues({dir.filePath(QStringLiteral("data")), QStringLiteral("user"),
                            QStringLiteral("host"), false});
    CreateDataFolders(values);
    SetProcessValues(values);

    const quint16 copyPort = FreePortOn(kCopyHost);
    ReceivingCopy copy(dir.path(), copyPort);
    QThread bareThread;
    BareServer bare;
    bare.moveToThread(&bareThread);
    bareThread.start();
    quint16 barePort = 0;
    QMetaObject::invokeMethod(
        &bare, [&] { barePort = bare.listen(kBareHost); }, Qt::BlockingQueuedConnection);
    if (!copy.started || barePort == 0) {
        std::fprintf(stderr, "cannot listen on %s or %s\n", qPrintable(kCopyHost),
                     qPrintable(kBareHost));
        return 1;
    }

    const int total = kSenders * kMessagesPerSender;
    std::printf("%d senders x %d text messages, one connection each\n", kSenders,
                kMessagesPerSender);
    // Alternating halves, so that a change in the machine's load hits both sides alike.
    Timed baseline;
    Timed received;
    for (int half = 0; half < 2; ++half) {
        const Batch batch{1, half * kMessagesPerSender / 2, total / 2};
        baseline.add(SendToBareServer(bare, barePort, batch));
        received.add(SendToCopy(copy, copyPort, batch));
    }
    PrintRate("bare accept-read-close server (baseline)", total, baseline);
    PrintRate("receiving copy: shown and recorded", total, received);
    std::printf("%-44s %.3f\n", "ratio copy / baseline (msgs/s)",
                PerSecond(total, received.ms) / PerSecond(total, baseline.ms));
    const Check firstCheck = CheckRound(copy, 1, total);
    PrintCheck("every message shown and recorded", firstCheck, total);

    const Timed withoutIdle = SendToCopy(copy, copyPort, {2, 0, kMessagesWithIdle});
    Settle();
    const int threadsBefore = ThreadCount();
    const long rssBefore = ResidentKb();

    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--hold-idle"), kCopyHost, QString::number(copyPort),
                  QString::number(kIdleConnections)});
    if (!holder.waitForReadyRead(kWaitMs)) {
        std::fprintf(stderr, "the idle-connection holder did not start\n");
        return 1;
    }
    const QByteArray ready = holder.readLine().trimmed();
    Settle();
    const int threadsIdle = ThreadCount();
    const long rssIdle = ResidentKb();

    const Timed withIdle = SendToCopy(copy, copyPort, {3, 0, kMessagesWithIdle});
    std::printf("idle connections held by a second process: %s\n", ready.constData());
    PrintRate("receiving copy, no idle connections", kMessagesWithIdle, withoutIdle);
    PrintRate("receiving copy, 1,000 idle connections", kMessagesWithIdle, withIdle);
    PrintCheck("those shown and recorded", CheckRound(copy, 3, kMessagesWithIdle),
               kMessagesWithIdle);
    std::printf("%-44s threads %3d, resident %7ld kB\n", "receiving process before idle",
                threadsBefore, rssBefore);
    std::printf("%-44s threads %3d, resident %7ld kB (+%ld kB, %.1f kB per connection)\n",
                "receiving process with idle connections", threadsIdle, rssIdle,
                rssIdle - rssBefore, double(rssIdle - rssBefore) / kIdleConnections);

    holder.closeWriteChannel();
    holder.waitForFinished(kWaitMs);
    copy.messenger->shutdown();
    bareThread.quit();
    bareThread.wait();
    return 0;
}
