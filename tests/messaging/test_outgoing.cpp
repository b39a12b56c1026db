#include "app/balloon.h"
#include "contacts/contact_columns.h"
#include "messaging/outgoing.h"
#include "platform/fake/fake_platform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <mutex>

using namespace velmo;
using namespace std::chrono_literals;

namespace {

// Loopback, yet distinct from 127.0.0.1. ContextFor stores it as Alice's address, so failures to
// it are reported under the nick Alice.
const QHostAddress kPeerHost(QStringLiteral("127.0.0.2"));

// Entry indexes of the contact list below.
enum Entry
{
    Alice = 0,
    X = 1,
    Y = 2,
    G = 3,
    G1 = 4,
    G2 = 5,
    Empty = 6,
    Down = 7,
    // D1 is the only member of DOWN; StateOf can mark it unreachable to leave that group with no
    // reachable member.
    D1 = 8
};

// Each entry is a depth and a text: depth 1 places an entry under the bracketed group before it.
// The third semicolon field is the stored IP, which the sendByIp rows expect in place of the name.
// Y, G2 and D1 leave it empty and are sent by name.
std::shared_ptr<const ContactColumns> Contacts()
{
    const QList<ContactEntry> entries = {
        {0, QStringLiteral("PC7;Alice;10.0.0.7;")},
        {0, QStringLiteral("PCX;X;10.0.0.10;")},
        {0, QStringLiteral("PCY;Y;;")},
        {0, QStringLiteral("[G]")},
        {1, QStringLiteral("PCG1;G1;10.0.0.21;")},
        {1, QStringLiteral("PCG2;G2;;")},
        {0, QStringLiteral("[EMPTY]")},
        {0, QStringLiteral("[DOWN]")},
        {1, QStringLiteral("PCD1;D1;;")},
    };
    return std::make_shared<const ContactColumns>(ContactMasterTree(entries));
}

// The tree as the main window draws it: groups with icon 4, the given entries unreachable,
// the given entries ticked.
AddressState StateOf(int itemIndex, const QString &text, const QList<int> &checked,
                     const QList<int> &unreachable, int selected)
{
    AddressState state;
    state.contacts = Contacts();
    state.itemIndex = itemIndex;
    state.text = text;
    state.selectedNode = selected;
    // Set only when at least one entry is ticked, so unticked rows leave the flag false.
    state.f_Checked = !checked.isEmpty();
    for (int i = 0; i < state.contacts->size(); ++i) {
        AddressNode node;
        node.depth = state.contacts->depth(i);
        node.icon = state.contacts->isGroup(i) ? kIconGroup
                    : unreachable.contains(i)  ? kIconUnreachable
                                               : 0;
        node.checked = checked.contains(i);
        state.nodes << node;
    }
    return state;
}

// Starts from default Settings, changes only its config part and hands the result out as const,
// the form the sender and the contexts take.
std::shared_ptr<const Settings> SettingsWith(const std::function<void(ConfigSettings &)> &change)
{
    auto settings = std::make_shared<Settings>();
    change(settings->config);
    return settings;
}

// Collects every balloon shown while it lives.
class BalloonRecorder
{
public:
    // The hook may run on a delivery thread while the test thread reads texts(), hence the mutex.
    // The destructor resets the hook to an empty function so that later balloons do not reach this
    // destroyed recorder.
    BalloonRecorder()
    {
        SetBalloonHook([this](const QString &, const QString &text, BalloonFlags flags, int) {
            const std::lock_guard lock(m_mutex);
            m_texts << text;
            m_flags << flags;
        });
    }
    ~BalloonRecorder() { SetBalloonHook({}); }

    QStringList texts() const
    {
        const std::lock_guard lock(m_mutex);
        return m_texts;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_texts;
    QList<BalloonFlags> m_flags;
};

// What deliveries did to the windows, in order, as "caption:...", "red:window|text",
// "favorite:name" and "hide".
class RecordingEffects final : public SendEffects
{
public:
    // Each override only appends its prefixed string; the mutex covers the delivery threads that
    // call these while the test thread polls calls().
    void setMainCaption(const QString &caption) override
    {
        add(QStringLiteral("caption:") + caption);
    }
    void showFailureLine(const QString &windowName, const QString &text) override
    {
        add(QStringLiteral("red:") + windowName + QLatin1Char('|') + text);
    }
    void addFavorite(const QString &name) override { add(QStringLiteral("favorite:") + name); }
    void hideMainWindow() override { add(QStringLiteral("hide")); }

    QStringList calls() const
    {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    void add(const QString &call)
    {
        const std::lock_guard lock(m_mutex);
        m_calls << call;
    }

    mutable std::mutex m_mutex;
    QStringList m_calls;
};

// A listener on a loopback address that keeps what each connection sent up to its close.
class Receiver
{
public:
    // Each accepted connection gets its own shared buffer captured by both lambdas. Bytes are
    // appended on readyRead, and on disconnect the remainder is added and the whole buffer is
    // pushed to payloads. So payloads holds only connections that have closed, in the order they
    // closed, and grows only while the test thread runs an event loop, as
    // QTRY_COMPARE_WITH_TIMEOUT does.
    bool listen(const QHostAddress &address, quint16 port = 0)
    {
        if (!m_server.listen(address, port))
            return false;
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [socket, buffer] { *buffer += socket->readAll(); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    m_payloads << *buffer;
                    // deleteLater is needed because the socket is still emitting disconnected
                    // here.
                    socket->deleteLater();
                });
            }
        });
        return true;
    }
    quint16 port() const { return m_server.serverPort(); }
    const QList<QByteArray> &payloads() const { return m_payloads; }

private:
    QTcpServer m_server;
    QList<QByteArray> m_payloads;
};

// A port on the peer address where nothing listens.
quint16 ClosedPort()
{
    // Binds an ephemeral port on the peer address and closes it, leaving a port with no listener;
    // 0 means the bind failed, and callers check for it.
    QTcpServer probe;
    if (!probe.listen(kPeerHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// A listener whose accept queue is full, so that further connects stay unanswered the way
// they do towards a host that drops packets.
class StalledListener
{
public:
    // With a backlog of 0 and accepting paused, filler connects soon stop being answered. Up to 8
    // fillers get 300 ms each, and the first one that does not connect shows the queue is full, so
    // stall returns true. If all 8 connect it returns false and the tests skip. The fillers stay
    // alive to keep the queue full.
    bool stall()
    {
        m_server.setListenBacklogSize(0);
        if (!m_server.listen(kPeerHost, 0))
            return false;
        m_server.pauseAccepting();
        for (int i = 0; i < 8; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(kPeerHost, m_server.serverPort());
            if (!socket->waitForConnected(300))
                return true;
            m_fillers.push_back(std::move(socket));
        }
        return false;
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
    std::vector<std::unique_ptr<QTcpSocket>> m_fillers;
};

// The main window's address side: R_Answer points the box at a nick the way the window does.
class FakeAddressWindow final : public AddressWindow
{
public:
    explicit FakeAddressWindow(AddressState state) : m_state(std::move(state)) {}

    // MyGetIndex finds the nick in the contacts. A hit selects that entry, while a miss sets
    // itemIndex to -1 and puts the nick in the box, so addressState() then reports a typed
    // address.
    void R_Answer(const QString &nick) override
    {
        calls << QStringLiteral("R_Answer:") + nick;
        const int index = m_state.contacts->MyGetIndex(nick);
        m_state.itemIndex = index;
        if (index < 0)
            m_state.text = nick;
        else
            m_state.selectedNode = index;
    }
    AddressState addressState() const override { return m_state; }
    void setAddressText(const QString &text) override
    {
        calls << QStringLiteral("text:") + text;
        m_state.text = text;
    }
    void focusAddressBox() override { calls << QStringLiteral("focus"); }
    void clearMarks(const QList<int> &entryIndexes) override
    {
        QStringList indexes;
        for (int index : entryIndexes)
            indexes << QString::number(index);
        calls << QStringLiteral("clearMarks:") + indexes.join(QLatin1Char(','));
    }
    void PM_Tree_DeSelAllClick() override { calls << QStringLiteral("deselectAll"); }

    // Each window method appends one prefixed string here, which is compared as a list against the
    // rows' windowCalls.
    QStringList calls;

private:
    AddressState m_state;
};

// A MessageSender whose deliveries and history records are only written down.
struct SenderFixture
{
    // The setup lambdas capture this, so the fixture must stay where it was built. logsDir is
    // never created: appendHistory only records the path relative to it plus the record, so no
    // file is written. sendMessage records "address|text|single" or "...|multi" from the status
    // flag, and pause records milliseconds.
    explicit SenderFixture(AddressState state,
                           std::shared_ptr<const Settings> settings = std::make_shared<Settings>())
        : window(std::move(state))
    {
        MessageSenderSetup setup;
        setup.settings = [settings] { return settings; };
        setup.window = &window;
        setup.sendMessage = [this](const QString &address, const QString &text, bool status) {
            sent << address + QLatin1Char('|') + text +
                        (status ? QStringLiteral("|single") : QStringLiteral("|multi"));
        };
        setup.appendHistory = [this](const QString &record, const QString &path) {
            history << QDir(logsDir).relativeFilePath(path) + QLatin1Char('|') + record;
        };
        setup.pause = [this](std::chrono::milliseconds pause) { pauses << int(pause.count()); };
        setup.MyGetNick = [contacts = Contacts()](const QString &name) {
            return contacts->MyGetNick(name);
        };
        setup.s_LogsDir = logsDir;
        setup.s_UserName = QStringLiteral("ivan");
        sender = std::make_unique<MessageSender>(std::move(setup));
    }

    const QString logsDir = QStringLiteral("/logs/");
    FakeAddressWindow window;
    std::unique_ptr<MessageSender> sender;
    QStringList sent;
    QStringList history;
    QList<int> pauses;
};

// A delivery context towards the loopback peer.
SendContext ContextFor(std::shared_ptr<const Settings> settings, SendEffects *effects, quint16 port,
                       std::chrono::milliseconds timeout = 5s)
{
    SendContext context;
    context.settings = std::move(settings);
    context.contacts = std::make_shared<const ContactColumns>(ContactMasterTree(
        {{0, QStringLiteral("PCB;Alice;127.0.0.2;")}, {0, QStringLiteral("PCC;Bob;;")}}));
    context.s_CompName = QStringLiteral("PC-A");
    context.effects = effects;
    context.options.port = port;
    context.options.timeout = timeout;
    return context;
}

// Cycles through 32 letters starting at Cyrillic а. The text is non-ASCII and its pieces differ
// when shifted, so a wrongly cut or reordered split cannot rejoin into the original.
QString Text(int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(u'а' + i % 32);
    return text;
}

// Matches a bracketed run that starts and ends with a digit, the time stamp in a history record,
// so records can be compared with it replaced by [T].
const QRegularExpression kNowText(QStringLiteral(R"(\[\d[^\]]*\d\])"));

} // namespace

class TestOutgoing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void getAdressList_data();
    void getAdressList();

    void cutMultiLineMessage_data();
    void cutMultiLineMessage();

    void sendMessageTargetsAndHistory_data();
    void sendMessageTargetsAndHistory();
    void sendMessageRefusals_data();
    void sendMessageRefusals();
    void messengerRoadSendsPieces();

    void deliveryWritesEnvelope_data();
    void deliveryWritesEnvelope();
    void failedDelivery_data();
    void failedDelivery();
    void failedDeliveryStillLogged();
    void silentPeerBoundedByTimeout();
    void cancelStopsWaitingDelivery();
    void singleTargetEffects_data();
    void singleTargetEffects();
};

// Columns run from address box state and options to the expected targets, error balloon and marks
// to clear. Entry indexes refer to Contacts().
void TestOutgoing::getAdressList_data()
{
    QTest::addColumn<int>("itemIndex");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("checked");
    QTest::addColumn<QList<int>>("unreachable");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("domains");
    QTest::addColumn<bool>("autoUnCheck");
    QTest::addColumn<bool>("sendByIp");
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QList<int>>("cleared");

    const QString none;
    const QString noUsers = QStringLiteral("Нет доступных пользователей!");
    const QString emptyGroup = QStringLiteral("Данная группа не содержит пользователей!");
    const QStringList twoDomains{QStringLiteral("A"), QStringLiteral("B")};

    // Pieces are split at ';' and blank pieces dropped. A known nick resolves to its name (Alice
    // to PC7), while an unknown name passes through.
    QTest::newRow("typed names, an empty piece and a nick")
        << -1 << "PC1; ;Alice" << QList<int>{} << QList<int>{} << -1 << QStringList{} << true
        << false << QStringList{"PC1", "PC7"} << none << QList<int>{};
    // Nick lookup ignores case and surrounding spaces; with sendByIp the stored IP replaces the
    // name.
    QTest::newRow("typed nick in another case, sent by IP")
        << -1 << " alice ;;" << QList<int>{} << QList<int>{} << -1 << QStringList{} << true << true
        << QStringList{"10.0.0.7"} << none << QList<int>{};
    // The whole-network address becomes one wildcard target per workgroup, and with no workgroups
    // simply nothing, without an error.
    QTest::newRow("whole network, two workgroups")
        << -1 << "<ВСЯ СЕТЬ>" << QList<int>{} << QList<int>{} << -1 << twoDomains << true << false
        << QStringList{"A*", "B*"} << none << QList<int>{};
    QTest::newRow("whole network, no workgroup")
        << -1 << "<ВСЯ СЕТЬ>" << QList<int>{} << QList<int>{} << -1 << QStringList{} << true
        << false << QStringList{} << none << QList<int>{};
    // Ticks take priority over the text and selection. The unreachable Y and the group G are
    // skipped, and with unticking on every tick, sent or not, is returned for clearing.
    QTest::newRow("ticked X, unreachable Y and group G, unticking on")
        << int(Alice) << "X;Y" << QList<int>{X, Y, G} << QList<int>{Y} << int(Alice)
        << QStringList{} << true << false << QStringList{"PCX"} << none << QList<int>{X, Y, G};
    QTest::newRow("ticked X, unreachable Y and group G, unticking off")
        << int(Y) << "X;Y" << QList<int>{X, Y, G} << QList<int>{Y} << int(Y) << QStringList{}
        << false << false << QStringList{"PCX"} << none << QList<int>{};
    // When nothing ticked is sendable the noUsers balloon is set, yet the ticks are still returned
    // for clearing.
    QTest::newRow("only a group and an unreachable contact ticked")
        << int(X) << "Y" << QList<int>{Y, Empty} << QList<int>{Y} << int(X) << QStringList{} << true
        << false << QStringList{} << noUsers << QList<int>{Y, Empty};
    QTest::newRow("window named by the ticked list sends to all of it")
        << -1 << "X;Y" << QList<int>{X, Y} << QList<int>{Y} << -1 << QStringList{} << true << false
        << QStringList{"PCX", "PCY"} << none << QList<int>{};
    // Members follow the tree order; G1 goes by its stored IP and G2, having none, by name.
    QTest::newRow("group: its reachable members in order")
        << int(G) << "[G]" << QList<int>{} << QList<int>{} << int(G) << QStringList{} << true
        << true << QStringList{"10.0.0.21", "PCG2"} << none << QList<int>{};
    QTest::newRow("group without members")
        << int(Empty) << "[EMPTY]" << QList<int>{} << QList<int>{} << int(Empty) << QStringList{}
        << true << false << QStringList{} << emptyGroup << QList<int>{};
    // Unlike an empty group, an all-unreachable group yields no targets and no error balloon.
    QTest::newRow("group whose members are all unreachable")
        << int(Down) << "[DOWN]" << QList<int>{} << QList<int>{D1} << int(Down) << QStringList{}
        << true << false << QStringList{} << none << QList<int>{};
    // A single selected entry is sent even when marked unreachable, by name because it has no IP.
    QTest::newRow("one entry, unreachable or not")
        << int(Y) << "Y" << QList<int>{} << QList<int>{Y} << int(Y) << QStringList{} << true << true
        << QStringList{"PCY"} << none << QList<int>{};
    QTest::newRow("one entry with a stored IP, sent by IP")
        << int(Alice) << "Alice" << QList<int>{} << QList<int>{} << int(Alice) << QStringList{}
        << true << true << QStringList{"10.0.0.7"} << none << QList<int>{};
}

void TestOutgoing::getAdressList()
{
    QFETCH(int, itemIndex);
    QFETCH(QString, text);
    QFETCH(QList<int>, checked);
    QFETCH(QList<int>, unreachable);
    QFETCH(int, selected);
    QFETCH(QStringList, domains);
    QFETCH(bool, autoUnCheck);
    QFETCH(bool, sendByIp);

    AddressState state = StateOf(itemIndex, text, checked, unreachable, selected);
    state.Domain_List = domains;
    state.dxCheckbox_AutoUnCheck = autoUnCheck;
    state.sendOptions.sendByIp = sendByIp;
    const AddressList list = GetAdressList(state);

    QTEST(list.targets, "targets");
    QTEST(list.errorBalloon, "error");
    QTEST(list.marksToClear, "cleared");
}

void TestOutgoing::cutMultiLineMessage_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("isWinNT");
    QTest::addColumn<bool>("isWinXP");
    // 900 on NT gives 50 then 850, so the short remainder goes first. Rows with isWinXP true
    // expect a 500 ms pause and the rest 100. The before-NT lengths 51, 101 and 98 add up to 250.
    QTest::addColumn<QList<int>>("pieceLengths"); // without the marks
    QTest::addColumn<int>("pause");

    QTest::newRow("NT, 300: one piece") << 300 << true << true << QList<int>{300} << 500;
    QTest::newRow("NT, 900: remainder first") << 900 << true << true << QList<int>{50, 850} << 500;
    QTest::newRow("NT, 1700: two full pieces")
        << 1700 << true << false << QList<int>{850, 850} << 100;
    QTest::newRow("NT, 850: exactly one piece") << 850 << true << true << QList<int>{850} << 500;
    QTest::newRow("before NT, 250: one extra character a piece")
        << 250 << false << false << QList<int>{51, 101, 98} << 100;
    QTest::newRow("before NT, 100: one piece") << 100 << false << false << QList<int>{100} << 100;
}

// Each piece but the last must end in "-->". With those marks removed, the pieces must have the
// listed lengths and join back to the exact text, so nothing is lost or repeated.
void TestOutgoing::cutMultiLineMessage()
{
    QFETCH(int, length);
    QFETCH(bool, isWinNT);
    QFETCH(bool, isWinXP);
    QFETCH(QList<int>, pieceLengths);

    const QString text = Text(length);
    const MessengerPieces cut = CutMultiLineMessage(text, isWinNT, isWinXP);

    QCOMPARE(cut.pieces.size(), pieceLengths.size());
    QString joined;
    for (qsizetype i = 0; i < cut.pieces.size(); ++i) {
        QString piece = cut.pieces.at(i);
        const bool last = i == cut.pieces.size() - 1;
        QCOMPARE(piece.endsWith(QLatin1String("-->")), !last);
        if (!last)
            piece.chop(3);
        QCOMPARE(piece.size(), pieceLengths.at(i));
        joined += piece;
    }
    QCOMPARE(joined, text);
    QTEST(int(cut.pause.count()), "pause");
}

// sent holds "address|text|single/multi" and windowCalls the FakeAddressWindow strings. Y is
// unreachable in every row, and W is the only workgroup.
void TestOutgoing::sendMessageTargetsAndHistory_data()
{
    QTest::addColumn<QString>("adress");
    QTest::addColumn<QList<int>>("checked");
    QTest::addColumn<bool>("history");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("records"); // file|record, with the time replaced by [T]
    QTest::addColumn<QStringList>("windowCalls");

    // The history file is named after the nick MyGetNick returns, not the typed case. The record
    // has two spaces after the colon because the message keeps its own leading space.
    QTest::newRow("one contact: single, logged under its nick, spaces kept")
        << "alice" << QList<int>{} << true << QStringList{"PC7| hi |single"}
        << QStringList{"Alice.log|ivan [T]:  hi "} << QStringList{"R_Answer:alice"};
    QTest::newRow("history off: nothing logged")
        << "Alice" << QList<int>{} << false << QStringList{"PC7| hi |single"} << QStringList{}
        << QStringList{"R_Answer:Alice"};
    // Each target of a typed list is sent as multi with its own record. PC1 has no nick, so its
    // file is PC1.log. The typed text is written back to the box.
    QTest::newRow("typed list: every target multi, one record each")
        << "PC1;X" << QList<int>{} << true << QStringList{"PC1| hi |multi", "PCX| hi |multi"}
        << QStringList{"PC1.log|ivan [T]:  hi ", "X.log|ivan [T]:  hi "}
        << QStringList{"R_Answer:PC1;X", "text:PC1;X"};
    // X, Y and G (1, 2, 3) are ticked, so only PCX is sendable and goes as single. The visited
    // marks are cleared, then everything is deselected.
    QTest::newRow("marks: visited marks cleared, then all")
        << "Y" << QList<int>{X, Y, G} << true << QStringList{"PCX| hi |single"}
        << QStringList{"X.log|ivan [T]:  hi "}
        << QStringList{"R_Answer:Y", "clearMarks:1,2,3", "deselectAll"};
    QTest::newRow("whole network: no history file for a group address")
        << "<ВСЯ СЕТЬ>" << QList<int>{} << true << QStringList{"W*| hi |single"} << QStringList{}
        << QStringList{"R_Answer:<ВСЯ СЕТЬ>", "text:<ВСЯ СЕТЬ>"};
}

void TestOutgoing::sendMessageTargetsAndHistory()
{
    QFETCH(QString, adress);
    QFETCH(QList<int>, checked);
    QFETCH(bool, history);

    // Declared before the fixture so it outlives the sender.
    const FakePlatform platform;
    AddressState state = StateOf(Alice, QStringLiteral("Alice"), checked, {Y}, Alice);
    state.Domain_List = QStringList{QStringLiteral("W")};
    SenderFixture fixture(state, SettingsWith([&](ConfigSettings &config) {
                              config.dxCheckbox_History_Checked = history;
                          }));
    fixture.sender->R_SendMessage(adress, QStringLiteral(" hi "));

    QTEST(fixture.sent, "sent");
    QStringList records;
    for (QString record : std::as_const(fixture.history))
        records << record.replace(kNowText, QStringLiteral("[T]"));
    QTEST(records, "records");
    QTEST(fixture.window.calls, "windowCalls");
}

void TestOutgoing::sendMessageRefusals_data()
{
    QTest::addColumn<QString>("adress");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("windowCalls");
    QTest::addColumn<QStringList>("balloons");

    // A blank message stops everything before the address is even looked at, so no window call is
    // made.
    QTest::newRow("blank message: nothing at all") << "Alice"
                                                   << " \t\r\n " << QStringList{} << QStringList{};
    // A blank typed address clears the box, focuses it and shows a balloon; nothing is sent or
    // logged.
    QTest::newRow("blank typed address") << "   "
                                         << "hi" << QStringList{"R_Answer:   ", "text:", "focus"}
                                         << QStringList{"Не указано сетевое имя !"};
    QTest::newRow("empty group") << "[EMPTY]"
                                 << "hi" << QStringList{"R_Answer:[EMPTY]"}
                                 << QStringList{"Данная группа не содержит пользователей!"};
}

void TestOutgoing::sendMessageRefusals()
{
    QFETCH(QString, adress);
    QFETCH(QString, message);

    const FakePlatform platform;
    const BalloonRecorder balloons;
    SenderFixture fixture(StateOf(Alice, QStringLiteral("Alice"), {}, {}, Alice));
    fixture.sender->R_SendMessage(adress, message);

    QVERIFY(fixture.sent.isEmpty());
    QVERIFY(fixture.history.isEmpty());
    QTEST(fixture.window.calls, "windowCalls");
    QTEST(balloons.texts(), "balloons");
}

// With the own protocol off, the 900 characters go as two pieces cut the same way as the NT rows
// above, both as multi with one 500 ms pause. History keeps a single record of the whole text.
void TestOutgoing::messengerRoadSendsPieces()
{
    const FakePlatform platform; // its Messenger service is present
    SenderFixture fixture(
        StateOf(Alice, QStringLiteral("Alice"), {}, {}, Alice),
        SettingsWith([](ConfigSettings &config) { config.dxCheckbox_TCPMessage_Checked = false; }));
    const QString text = Text(900);
    fixture.sender->R_SendMessage(QStringLiteral("Alice"), text);

    const QStringList expected{QStringLiteral("PC7|") + text.left(50) + QStringLiteral("-->|multi"),
                               QStringLiteral("PC7|") + text.mid(50) + QStringLiteral("|multi")};
    QCOMPARE(fixture.sent, expected);
    QCOMPARE(fixture.pauses, QList<int>{500});
    QCOMPARE(fixture.history.size(), 1); // one record for the whole text
    QVERIFY(fixture.history.first().endsWith(text));
}

void TestOutgoing::deliveryWritesEnvelope_data()
{
    QTest::addColumn<bool>("fromOn");
    QTest::addColumn<QByteArray>("expected");

    // The message keeps its surrounding spaces and inner CRLF on the wire. FROM is the computer
    // name unless the From option is on, in which case Edit_From_Text is used.
    const QByteArray message = QStringLiteral(" Привет\r\nмир ").toUtf8();
    QTest::newRow("computer name")
        << false << "<VLM_MESSAGE>\r\n<FROM>PC-A</FROM><MESSAGE>" + message + "</MESSAGE>\r\n";
    QTest::newRow("another name") << true
                                  << "<VLM_MESSAGE>\r\n<FROM>" + QStringLiteral("Склад").toUtf8() +
                                         "</FROM><MESSAGE>" + message + "</MESSAGE>\r\n";
}

// The payload is complete only once the delivery thread closes the socket and the event loop runs
// the Receiver's disconnected handler, hence the QTRY wait. Status false means a delivery that
// succeeds touches no window.
void TestOutgoing::deliveryWritesEnvelope()
{
    QFETCH(bool, fromOn);

    const FakePlatform platform;
    Receiver receiver;
    QVERIFY(receiver.listen(kPeerHost));
    RecordingEffects effects;
    DeliveryRegistry registry;
    const auto settings = SettingsWith([&](ConfigSettings &config) {
        config.dxCheckbox_From_Checked = fromOn;
        config.Edit_From_Text = QStringLiteral("Склад");
    });
    QVERIFY(StartThreadSend(registry, ContextFor(settings, &effects, receiver.port()),
                            QStringLiteral("127.0.0.2"), QStringLiteral(" Привет\r\nмир "), false));

    QTRY_COMPARE_WITH_TIMEOUT(receiver.payloads().size(), 1, 10000);
    QTEST(receiver.payloads().first(), "expected");
    QVERIFY(registry.waitForAll(5s));
    QCOMPARE(effects.calls(), QStringList{});
}

// The port is always closed, so the own protocol always fails. What follows depends on whether the
// Messenger service is present and what it returns.
void TestOutgoing::failedDelivery_data()
{
    QTest::addColumn<bool>("tcpMessage");
    QTest::addColumn<bool>("messengerPresent");
    QTest::addColumn<int>("messengerResult");
    QTest::addColumn<int>("messengerSends");
    QTest::addColumn<QStringList>("effects");

    QTest::newRow("no Messenger service: red line under the nick")
        << true << false << 0 << 0
        << QStringList{"red:Alice|Ошибка при передаче сообщения на Alice."};
    QTest::newRow("Messenger service takes over") << true << true << 0 << 1 << QStringList{};
    QTest::newRow("Messenger service fails too")
        << true << true << 53 << 1
        << QStringList{"red:Alice|Ошибка 53 при передаче сообщения на Alice."};
    QTest::newRow("own protocol off: Messenger service only")
        << false << true << 0 << 1 << QStringList{};
}

void TestOutgoing::failedDelivery()
{
    QFETCH(bool, tcpMessage);
    QFETCH(bool, messengerPresent);
    QFETCH(int, messengerResult);

    FakePlatform platform;
    platform.messengerService.setPresent(messengerPresent);
    platform.messengerService.setSendResult(messengerResult);
    const quint16 port = ClosedPort();
    QVERIFY(port != 0);
    RecordingEffects effects;
    const auto settings = SettingsWith(
        [&](ConfigSettings &config) { config.dxCheckbox_TCPMessage_Checked = tcpMessage; });
    TThreadSend send(ContextFor(settings, &effects, port), QStringLiteral("127.0.0.2"),
                     QStringLiteral("hi"), false);
    CancelToken token;
    // Success comes only from the Messenger service being present and returning 0; the closed port
    // alone always fails.
    QCOMPARE(send.Execute(token), messengerResult == 0 && messengerPresent);

    QTEST(int(platform.messengerService.sent().size()), "messengerSends");
    if (!platform.messengerService.sent().isEmpty()) {
        const FakeMessengerService::Sent sent = platform.messengerService.sent().first();
        QCOMPARE(sent.recipient, QStringLiteral("127.0.0.2"));
        QCOMPARE(sent.sender, QStringLiteral("PC-A"));
        QCOMPARE(sent.text, QStringLiteral("hi"));
    }
    QTEST(effects.calls(), "effects");
}

// Drives the whole chain, with MessageSender starting a real thread send to a closed port.
// appendHistory is left unset, and Alice.log is still expected in the temporary directory after
// the delivery fails.
void TestOutgoing::failedDeliveryStillLogged()
{
    FakePlatform platform;
    platform.messengerService.setPresent(false);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const quint16 port = ClosedPort();
    QVERIFY(port != 0);
    const auto settings =
        SettingsWith([](ConfigSettings &config) { config.dxCheckbox_IP_Checked = true; });

    AddressState state;
    state.contacts = ContextFor(settings, nullptr, port).contacts;
    // One default node per contact in ContextFor's list, so node indexes match the two entries.
    state.nodes = {AddressNode{}, AddressNode{}};
    state.sendOptions.sendByIp = true;
    FakeAddressWindow window(state);
    RecordingEffects effects;
    DeliveryRegistry registry;
    MessageSenderSetup setup;
    setup.settings = [settings] { return settings; };
    setup.window = &window;
    setup.sendMessage = [&](const QString &address, const QString &text, bool status) {
        StartThreadSend(registry, ContextFor(settings, &effects, port), address, text, status);
    };
    setup.MyGetNick = [contacts = state.contacts](const QString &name) {
        return contacts->MyGetNick(name);
    };
    setup.s_LogsDir = dir.path() + QLatin1Char('/');
    setup.s_UserName = QStringLiteral("ivan");
    MessageSender(setup).R_SendMessage(QStringLiteral("Alice"), QStringLiteral("hi"));

    QVERIFY(registry.waitForAll(10s));
    QCOMPARE(effects.calls(),
             (QStringList{QStringLiteral("caption:") + BusyCaption(),
                          QStringLiteral("red:Alice|Ошибка при передаче сообщения на Alice."),
                          QStringLiteral("caption:Velmo Dispatch")}));
    QFile history(dir.filePath(QStringLiteral("Alice.log")));
    QVERIFY(history.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(history.readAll());
    QVERIFY2(content.endsWith(QStringLiteral("]: hi\r\n")), qPrintable(content));
    // The new record starts after a CRLF and carries the user name followed by the time stamp
    // bracket.
    QVERIFY(content.contains(QStringLiteral("\r\nivan [")));
}

void TestOutgoing::silentPeerBoundedByTimeout()
{
    FakePlatform platform;
    platform.messengerService.setPresent(false);
    StalledListener peer;
    if (!peer.stall())
        QSKIP("this system answers every connect to a full listener");
    RecordingEffects effects;
    // The stalled listener never answers, so only the 400 ms timeout can end Execute.
    TThreadSend send(ContextFor(std::make_shared<Settings>(), &effects, peer.port(), 400ms),
                     QStringLiteral("127.0.0.2"), QStringLiteral("hi"), false);
    CancelToken token;
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(!send.Execute(token));

    // The lower bound of 350 ms allows timer slack below 400 and shows the wait was not cut short
    // by a refusal; the upper bound shows it did end.
    QVERIFY2(elapsed.elapsed() >= 350 && elapsed.elapsed() < 5000,
             qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(effects.calls(),
             QStringList{QStringLiteral("red:Alice|Ошибка при передаче сообщения на Alice.")});
}

void TestOutgoing::cancelStopsWaitingDelivery()
{
    FakePlatform platform;
    platform.messengerService.setPresent(false);
    StalledListener peer;
    if (!peer.stall())
        QSKIP("this system answers every connect to a full listener");
    RecordingEffects effects;
    DeliveryRegistry registry;
    // The 60 s timeout means only the cancel can end this delivery within the 5 s checked below.
    QVERIFY(StartThreadSend(registry,
                            ContextFor(std::make_shared<Settings>(), &effects, peer.port(), 60s),
                            QStringLiteral("127.0.0.2"), QStringLiteral("hi"), true));
    QCOMPARE(registry.runningCount(), 1);
    const QStringList busy{QStringLiteral("caption:") + BusyCaption()};
    // The busy caption shows the thread has started before the cancel is issued.
    QTRY_COMPARE_WITH_TIMEOUT(effects.calls(), busy, 5000);
    QTest::qWait(200); // into the connect

    QElapsedTimer elapsed;
    elapsed.start();
    registry.cancelAll();
    QVERIFY(registry.waitForAll(5s));
    QVERIFY(elapsed.elapsed() < 5000);
    QCOMPARE(effects.calls(), busy); // no window is touched after a cancel
    // After cancelAll the registry refuses any new delivery, so StartThreadSend returns false.
    QVERIFY(!StartThreadSend(registry, ContextFor(std::make_shared<Settings>(), &effects, 1),
                             QStringLiteral("127.0.0.2"), QStringLiteral("hi"), false));
}

// Only a single (status true) delivery touches windows. Success adds the busy and idle captions, a
// favorite when the target was a name (AutoAddUser) and a hide (Min). Failure gives the captions
// around the red line only.
void TestOutgoing::singleTargetEffects_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("status");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QStringList>("effects");

    const QString busy = QStringLiteral("caption:") + BusyCaption();
    const QString idle = QStringLiteral("caption:Velmo Dispatch");
    QTest::newRow("single by name: caption, contact added, window hidden")
        << "PCB" << true << true << QStringList{busy, idle, "favorite:PCB", "hide"};
    QTest::newRow("single by IP: no contact added")
        << "127.0.0.2" << true << true << QStringList{busy, idle, "hide"};
    QTest::newRow("one of several: nothing") << "PCB" << false << true << QStringList{};
    QTest::newRow("single, failed: caption and red line only")
        << "PCB" << true << false
        << QStringList{busy, "red:Alice|Ошибка при передаче сообщения на Alice.", idle};
}

void TestOutgoing::singleTargetEffects()
{
    QFETCH(QString, target);
    QFETCH(bool, status);
    QFETCH(bool, reachable);

    FakePlatform platform;
    platform.messengerService.setPresent(false);
    // Maps PCB to the peer address so the by-name rows reach the same Receiver as the by-IP row.
    platform.nameResolver.addHost(QStringLiteral("PCB"), kPeerHost);
    Receiver receiver;
    QVERIFY(receiver.listen(kPeerHost));
    // The Receiver listens in every row; the unreachable rows simply aim at a closed port instead.
    const quint16 port = reachable ? receiver.port() : ClosedPort();
    RecordingEffects effects;
    const auto settings = SettingsWith([](ConfigSettings &config) {
        config.dxCheckbox_AutoAddUser_Checked = true;
        config.dxCheckbox_Min_Checked = true;
    });
    TThreadSend send(ContextFor(settings, &effects, port), target, QStringLiteral("hi"), status);
    CancelToken token;
    QCOMPARE(send.Execute(token), reachable);

    QTEST(effects.calls(), "effects");
    // The payload is recorded only after the disconnect reaches the test thread's event loop, so
    // it is awaited after Execute returns.
    if (reachable)
        QTRY_COMPARE_WITH_TIMEOUT(receiver.payloads().size(), 1, 10000);
}

QTEST_GUILESS_MAIN(TestOutgoing)
#include "test_outgoing.moc"
