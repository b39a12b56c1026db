// One message to a group of 200 members through MessageSender, one delivery thread per
// member, timed until every one of 200 listeners has received the whole message; printed as
// a ratio against 200 bare connect-write-close calls made one after another in the same run.
#include "contacts/contact_columns.h"
#include "messaging/outgoing.h"
#include "messaging/tag_codec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace velmo;
using namespace std::chrono_literals;

namespace {

constexpr int kMembers = 200;
constexpr int kRounds = 7;
constexpr int kWaitMs = 60000;

QString MemberAddress(int i)
{
    return QStringLiteral("127.0.0.%1").arg(i + 2);
}

QString MessageText()
{
    return QStringLiteral("Совещание переносится на 15:00, переговорная на третьем этаже.");
}

QByteArray ExpectedBytes()
{
    // These are the exact bytes a listener must receive: the header line, then the envelope, each
    // ending in CRLF. Any other bytes count as wrong in ListenerFarm.
    return "<VLM_MESSAGE>\r\n" + MakeTextEnvelope(QStringLiteral("BENCH"), MessageText()).toUtf8() +
           "\r\n";
}

// 200 listeners on 127.0.0.2 ... 127.0.0.201 sharing one port, living on their own thread.
// Each connection whose bytes up to its close are the whole expected message releases one
// unit of `received`.
class ListenerFarm : public QObject
{
public:
    QSemaphore received;
    std::atomic<int> wrong{0};

    // Runs on the farm's thread.
    quint16 listenAll()
    {
        // The first server listens on port 0 and gets a free port, and every later server reuses
        // that port on its own address. If that port is taken on any address, the whole set is
        // dropped and a new port is tried, up to 10 times; 0 means every attempt failed.
        for (int attempt = 0; attempt < 10; ++attempt) {
            m_servers.clear();
            quint16 port = 0;
            bool ok = true;
            for (int i = 0; i < kMembers && ok; ++i) {
                auto server = std::make_unique<QTcpServer>();
                ok = server->listen(QHostAddress(MemberAddress(i)), port);
                port = server->serverPort();
                if (ok)
                    watch(server.get());
                // A server that failed to listen is still stored, so the next clear() or
                // closeAll() destroys it together with the rest.
                m_servers.push_back(std::move(server));
            }
            if (ok)
                return port;
        }
        return 0;
    }

    void closeAll() { m_servers.clear(); }

private:
    void watch(QTcpServer *server)
    {
        connect(server, &QTcpServer::newConnection, this, [this, server] {
            while (QTcpSocket *socket = server->nextPendingConnection()) {
                // Both handlers share this buffer, so it holds everything read from the socket
                // until it disconnects.
                auto bytes = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket,
                        [socket, bytes] { *bytes += socket->readAll(); });
                connect(socket, &QTcpSocket::disconnected, socket, [this, socket, bytes] {
                    *bytes += socket->readAll();
                    // Only an exact match releases a unit. A short, split or extra write counts as
                    // wrong, and the run fails.
                    if (*bytes == m_expected)
                        received.release();
                    else
                        ++wrong;
                    // The socket is deleted later, not at once, because this runs inside its own
                    // disconnected signal.
                    socket->deleteLater();
                });
            }
        });
    }

    const QByteArray m_expected = ExpectedBytes();
    std::vector<std::unique_ptr<QTcpServer>> m_servers;
};

// The main window's address side with the group "[BENCH]" selected.
class GroupSelected final : public AddressWindow
{
public:
    explicit GroupSelected(std::shared_ptr<const ContactColumns> contacts)
    {
        // Node 0 is the group itself, with the group icon, and it is both the item and the
        // selected node. The other nodes take their depth from the contact columns.
        m_state.contacts = std::move(contacts);
        m_state.itemIndex = 0;
        m_state.text = QStringLiteral("[BENCH]");
        m_state.selectedNode = 0;
        for (int i = 0; i < m_state.contacts->size(); ++i)
            m_state.nodes << AddressNode{false, i == 0 ? kIconGroup : 0,
                                         m_state.contacts->depth(i)};
    }
    void R_Answer(const QString &) override {}
    AddressState addressState() const override { return m_state; }
    void setAddressText(const QString &) override {}
    void focusAddressBox() override {}
    void clearMarks(const QList<int> &) override {}
    void PM_Tree_DeSelAllClick() override {}

private:
    AddressState m_state;
};

std::shared_ptr<const ContactColumns> BenchGroup()
{
    // One depth-0 group line, followed by 200 depth-1 member lines whose first field is the
    // member's loopback address.
    QList<ContactEntry> entries{{0, QStringLiteral("[BENCH]")}};
    for (int i = 0; i < kMembers; ++i)
        entries << ContactEntry{1, MemberAddress(i) + QStringLiteral(";Участник %1;;").arg(i)};
    return std::make_shared<const ContactColumns>(ContactMasterTree(entries));
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Milliseconds from the start of `send` until every listener has the message; -1 on a miss.
double TimeUntilAllReceived(ListenerFarm &farm, const std::function<void()> &send)
{
    QElapsedTimer timer;
    timer.start();
    send();
    // tryAcquire takes all 200 units, so each round starts again from zero. The time includes the
    // call to send itself.
    if (!farm.received.tryAcquire(kMembers, kWaitMs))
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

void BareConnectWriteClose(quint16 port)
{
    const QByteArray bytes = ExpectedBytes();
    for (int i = 0; i < kMembers; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(MemberAddress(i)), port);
        // A member that cannot be reached is skipped, so its unit is never released and the round
        // comes out as -1.
        if (!socket.waitForConnected(5000))
            continue;
        socket.write(bytes);
        // Waits until every byte is flushed before closing, so the listener sees the whole message
        // before the disconnect.
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(5000)) {
        }
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(5000);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    QThread farmThread;
    ListenerFarm farm;
    farm.moveToThread(&farmThread);
    farmThread.start();
    quint16 port = 0;
    // The listeners are created on the farm thread, so their accept and read handlers run there
    // while the main thread sends and waits.
    QMetaObject::invokeMethod(
        &farm, [&farm] { return farm.listenAll(); }, Qt::BlockingQueuedConnection, &port);
    if (port == 0) {
        std::fprintf(stderr, "could not open %d listeners on one port\n", kMembers);
        return 1;
    }

    const auto contacts = BenchGroup();
    auto settings = std::make_shared<Settings>();
    // The history option is turned off for this run.
    settings->config.dxCheckbox_History_Checked = false;
    DeliveryRegistry registry;
    GroupSelected window(contacts);
    MessageSenderSetup setup;
    setup.settings = [settings] { return std::shared_ptr<const Settings>(settings); };
    setup.window = &window;
    // Each address MessageSender picks gets its own delivery through the registry, aimed at the
    // farm's shared port.
    setup.sendMessage = [&](const QString &address, const QString &text, bool status) {
        SendContext context;
        context.settings = settings;
        context.contacts = contacts;
        context.s_CompName = QStringLiteral("BENCH");
        context.options.port = port;
        StartThreadSend(registry, context, address, text, status);
    };
    MessageSender sender(setup);

    std::vector<double> fanout;
    std::vector<double> bare;
    for (int round = 0; round < kRounds; ++round) {
        fanout.push_back(TimeUntilAllReceived(
            farm, [&] { sender.R_SendMessage(QStringLiteral("[BENCH]"), MessageText()); }));
        // All delivery threads must finish before the baseline round starts, so the two
        // measurements never overlap.
        registry.waitForAll(60s);
        bare.push_back(TimeUntilAllReceived(farm, [&] { BareConnectWriteClose(port); }));
    }
    // Comparing with -1.0 exactly works here because TimeUntilAllReceived returns that literal on
    // a miss.
    if (std::find(fanout.begin(), fanout.end(), -1.0) != fanout.end() ||
        std::find(bare.begin(), bare.end(), -1.0) != bare.end() || farm.wrong > 0) {
        std::fprintf(stderr, "not every listener received the whole message (%d wrong)\n",
                     farm.wrong.load());
        return 1;
    }

    // The median of 7 sorted values is the 4th one, at index 3.
    const double fanoutMs = Median(fanout);
    const double bareMs = Median(bare);
    std::printf("send to a group of %d (one delivery thread each), median of %d: %.1f ms\n",
                kMembers, kRounds, fanoutMs);
    std::printf("baseline, %d bare connect-write-close calls in a row:        %.1f ms\n", kMembers,
                bareMs);
    std::printf("ratio send / baseline: %.2f\n", fanoutMs / bareMs);

    // The servers belong to the farm thread, so they are destroyed there before the thread stops.
    QMetaObject::invokeMethod(
        &farm, [&farm] { farm.closeAll(); }, Qt::BlockingQueuedConnection);
    farmThread.quit();
    farmThread.wait();
    return 0;
}
