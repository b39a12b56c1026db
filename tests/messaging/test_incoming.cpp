/*
 * Feeds envelopes, built the way the server queues them, to
 * IncomingProcessor::R_ProcessingMessage. RecordingActions turns every action into one string, so
 * each test compares the full ordered list of calls. ProcessorFixture prepares the context:
 * settings with sound off unless a case changes them, a two-name black list, a contact tree that
 * gives PC7 the nick Alice, and a logs folder. The cases cover black-listed senders, header and
 * history formats, pieces marked with "-->" that are joined, and notification switches. They also
 * cover the bound on gathered text and the state left in s_MultiLine.
 */
#include "contacts/contact_columns.h"
#include "messaging/black_list.h"
#include "messaging/incoming.h"
#include "messaging/tag_codec.h"

#include <QTest>

#include <memory>

using namespace velmo;

namespace {

// The trailing slash lets appendHistory strip this prefix, so the expected strings name only the
// log file.
const QString kLogsDir = QStringLiteral("/home/u/Logs/");
// The header shows only the time part of this date, and the history record keeps all of it.
const QString kDate = QStringLiteral("14.12.2023 13:37:05");

// Every action as one line: "blacklist:from", "show:nick|flash|header|body",
// "history:file|record", "balloon:title|text", "beep", "sound:path".
class RecordingActions final : public IncomingActions
{
public:
    void sendInBlackList(const QString &from) override
    {
        calls << QStringLiteral("blacklist:") + from;
    }
    void show(const QString &nick, bool flash, const QString &headerLine,
              const QString &body) override
    {
        // The second field depends on the popup setting: "shown" when it is on, "flash" otherwise.
        calls << QStringLiteral("show:%1|%2|%3|%4")
                     .arg(nick, flash ? QStringLiteral("flash") : QStringLiteral("shown"),
                          headerLine, body);
    }
    void appendHistory(const QString &path, const QString &record) override
    {
        // A path outside the logs folder is recorded whole, so a case that wrote elsewhere would
        // show it in the string.
        const QString file = path.startsWith(kLogsDir) ? path.mid(kLogsDir.size()) : path;
        calls << QStringLiteral("history:") + file + QLatin1Char('|') + record;
    }
    void balloon(const QString &title, const QString &text) override
    {
        calls << QStringLiteral("balloon:") + title + QLatin1Char('|') + text;
    }
    void speakerBeep() override { calls << QStringLiteral("beep"); }
    void playSound(const QString &path) override { calls << QStringLiteral("sound:") + path; }

    QStringList calls;
};

// The envelope as the server queues it: what the sender wrote, then the receipt time.
QString Envelope(const QString &from, const QString &message, const QString &date = kDate)
{
    // The DATE element is appended after CRLF, behind the sender's envelope. If the date is empty,
    // the header and record show empty brackets.
    return MakeTextEnvelope(from, message) + QStringLiteral("\r\n") +
           MakeTag(QStringLiteral("DATE"), date);
}

struct ProcessorFixture
{
    // The change runs after the defaults are set, so a case can turn the play-sound switch back
    // on.
    explicit ProcessorFixture(const std::function<void(ConfigSettings &)> &change = {})
    {
        auto settings = std::make_shared<Settings>();
        // Only the window and history unless a case asks for more.
        settings->config.dxCheckbox_PlaySound_Checked = false;
        if (change)
            change(settings->config);
        context.settings = settings;
        // The names are stored in lower case. The cases look them up as "PC9" and "СЕРВЕР", so the
        // match ignores case, Cyrillic included.
        blackList.replace({QStringLiteral("pc9"), QStringLiteral("сервер")});
        // The lambda captures this, so the fixture must stay at the address where it was built
        // while the context is used.
        context.IsInBlackList = [this](const QString &name) { return blackList.contains(name); };
        // The row for PC7 gives it the nick Alice. Capturing the shared pointer keeps the columns
        // alive after the constructor returns.
        auto contacts = std::make_shared<const ContactColumns>(
            ContactMasterTree({{0, QStringLiteral("PC7;Alice;10.0.0.7;")}}));
        context.MyGetNick = [contacts](const QString &name) { return contacts->MyGetNick(name); };
        context.s_LogsDir = kLogsDir;
    }

    void receive(const QString &from, const QString &message, const QString &date = kDate)
    {
        processor.R_ProcessingMessage(Envelope(from, message, date), context);
    }

    BlackList blackList;
    RecordingActions actions;
    // Members are initialised in declaration order, so actions exists before the processor is
    // given a reference to it.
    IncomingProcessor processor{actions};
    IncomingContext context;
};

} // namespace

class TestIncoming : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blackListedSenderOnlyAnswered_data();
    void blackListedSenderOnlyAnswered();
    void messageShownAndLogged_data();
    void messageShownAndLogged();
    void piecesJoinedIntoOneMessage();
    void markedTextGluedToNextMessage();
    void notificationsPerSetting_data();
    void notificationsPerSetting();
    void gatheredTextIsBounded();
};

void TestIncoming::blackListedSenderOnlyAnswered_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("message");

    QTest::newRow("same case") << "pc9"
                               << "hi";
    QTest::newRow("other case") << "PC9"
                                << "hi";
    QTest::newRow("Cyrillic, other case") << "СЕРВЕР"
                                          << "hi";
    // Even a piece ending in "-->" is dropped for a listed sender, so nothing is gathered in
    // s_MultiLine.
    QTest::newRow("a piece is dropped too") << "Pc9"
                                            << "part-->";
}

void TestIncoming::blackListedSenderOnlyAnswered()
{
    QFETCH(QString, from);
    QFETCH(QString, message);

    // Every notification is switched on so that the case can show none of them fires for a
    // black-listed sender.
    ProcessorFixture fixture([](ConfigSettings &config) {
        config.dxCheckbox_Notifications_Checked = true;
        config.dxCheckbox_SpeakerSound_Checked = true;
        config.dxCheckbox_PlaySound_Checked = true;
    });
    fixture.receive(from, message);

    QCOMPARE(fixture.actions.calls, QStringList{QStringLiteral("blacklist:") + from});
    QCOMPARE(fixture.processor.s_MultiLine(), QString());
}

void TestIncoming::messageShownAndLogged_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QStringList>("calls");

    // PC7 is in the contacts, so its nick Alice names both the window header and the log file.
    QTest::newRow("listed computer: its nick, Alice.log")
        << "PC7" << kDate
        << QStringList{"show:Alice|flash|Alice [13:37:05]:|Hi\r\nthere",
                       "history:Alice.log|Alice [14.12.2023 13:37:05]: Hi\r\nthere"};
    QTest::newRow("unlisted sender under its own name")
        << "PC8" << kDate
        << QStringList{"show:PC8|flash|PC8 [13:37:05]:|Hi\r\nthere",
                       "history:PC8.log|PC8 [14.12.2023 13:37:05]: Hi\r\nthere"};
    // Without a time part, the date itself goes into the header.
    QTest::newRow("date without time (midnight): the date in the header")
        << "PC7"
        << "15.12.2023"
        << QStringList{"show:Alice|flash|Alice [15.12.2023]:|Hi\r\nthere",
                       "history:Alice.log|Alice [15.12.2023]: Hi\r\nthere"};
    QTest::newRow("no DATE element") << "PC7"
                                     << ""
                                     << QStringList{"show:Alice|flash|Alice []:|Hi\r\nthere",
                                                    "history:Alice.log|Alice []: Hi\r\nthere"};
    // The sender's name cannot serve as a log file name, so only the show call is recorded.
    QTest::newRow("name that cannot be a file: shown, no history")
        << "../../etc/x" << kDate
        << QStringList{"show:../../etc/x|flash|../../etc/x [13:37:05]:|Hi\r\nthere"};
}

void TestIncoming::messageShownAndLogged()
{
    QFETCH(QString, from);
    QFETCH(QString, date);

    ProcessorFixture fixture;
    fixture.receive(from, QStringLiteral("Hi\r\nthere"), date);

    QTEST(fixture.actions.calls, "calls");
}

void TestIncoming::piecesJoinedIntoOneMessage()
{
    ProcessorFixture fixture;
    // The marker is removed but the space before it is kept: "one -->" then "two-->" gather as
    // "one two", and " three" completes "one two three".
    fixture.receive(QStringLiteral("PC7"), QStringLiteral("one -->"));
    fixture.receive(QStringLiteral("PC7"), QStringLiteral("two-->"));
    // While a piece is pending, nothing is shown or logged.
    QCOMPARE(fixture.actions.calls, QStringList{});
    QCOMPARE(fixture.processor.s_MultiLine(), QStringLiteral("one two"));

    fixture.receive(QStringLiteral("PC7"), QStringLiteral(" three"));
    QCOMPARE(fixture.actions.calls,
             (QStringList{QStringLiteral("show:Alice|flash|Alice [13:37:05]:|one two three"),
                          QStringLiteral("history:Alice.log|Alice [14.12.2023 13:37:05]: one "
                                         "two three")}));
    QCOMPARE(fixture.processor.s_MultiLine(), QString());
}

void TestIncoming::markedTextGluedToNextMessage()
{
    ProcessorFixture fixture(
        [](ConfigSettings &config) { config.dxCheckbox_History_Checked = false; });
    // The trailing "-->" makes this text a piece, so it is glued to the next message even though
    // PC8 sends it. The header then names PC8, the later sender.
    fixture.receive(QStringLiteral("PC7"), QStringLiteral("see <!-- note -->"));
    fixture.receive(QStringLiteral("PC8"), QStringLiteral("hello"));

    QCOMPARE(fixture.actions.calls,
             QStringList{QStringLiteral("show:PC8|flash|PC8 [13:37:05]:|see <!-- note hello")});
}

void TestIncoming::notificationsPerSetting_data()
{
    QTest::addColumn<bool>("popup");
    QTest::addColumn<bool>("history");
    QTest::addColumn<bool>("notifications");
    QTest::addColumn<bool>("speaker");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<QStringList>("calls");

    const QString flashing = QStringLiteral("show:Alice|flash|Alice [13:37:05]:|hi");
    const QString logged = QStringLiteral("history:Alice.log|Alice [14.12.2023 13:37:05]: hi");
    QTest::newRow("all off: only the window")
        << false << false << false << false << false << QStringList{flashing};
    QTest::newRow("popup on: shown at once")
        << true << false << false << false << false
        << QStringList{"show:Alice|shown|Alice [13:37:05]:|hi"};
    // With every switch on, actions follow this fixed order: show, history, balloon, beep, sound.
    QTest::newRow("all on, in order")
        << false << true << true << true << true
        << QStringList{flashing, logged, "balloon:Alice [13:37:05]:|hi", "beep",
                       "sound:/snd/ding.wav"};
    QTest::newRow("speaker only") << false << false << false << true << false
                                  << QStringList{flashing, "beep"};
}

void TestIncoming::notificationsPerSetting()
{
    QFETCH(bool, popup);
    QFETCH(bool, history);
    QFETCH(bool, notifications);
    QFETCH(bool, speaker);
    QFETCH(bool, sound);

    ProcessorFixture fixture([&](ConfigSettings &config) {
        config.CheckBox_Popup_Checked = popup;
        config.dxCheckbox_History_Checked = history;
        config.dxCheckbox_Notifications_Checked = notifications;
        config.dxCheckbox_SpeakerSound_Checked = speaker;
        config.dxCheckbox_PlaySound_Checked = sound;
        // The sound path is set in every row, but the cases expect it to be played only when the
        // sound switch is on.
        config.FilenameEdit_PlaySound_FileName = QStringLiteral("/snd/ding.wav");
    });
    fixture.receive(QStringLiteral("PC7"), QStringLiteral("hi"));

    QTEST(fixture.actions.calls, "calls");
}

void TestIncoming::gatheredTextIsBounded()
{
    ProcessorFixture fixture([](ConfigSettings &config) {
        config.dxCheckbox_History_Checked = false;
        config.dxCheckbox_Notifications_Checked = true;
    });
    // For an even bound such as 100, a holds 50 characters and b 51, which together come to 101,
    // one past the bound.
    const qsizetype half = IncomingProcessor::kMaxMultiLineChars / 2;
    const QString a(half, u'a');
    const QString b(half + 1, u'b');

    fixture.receive(QStringLiteral("PC7"), a + QStringLiteral("-->"));
    QVERIFY(fixture.actions.calls.isEmpty());
    // The second piece takes the gathered text past the bound, so it is shown at once despite its
    // "-->" and s_MultiLine is cleared.
    fixture.receive(QStringLiteral("PC7"), b + QStringLiteral("-->"));
    QCOMPARE(fixture.actions.calls,
             (QStringList{QStringLiteral("show:Alice|flash|Alice [13:37:05]:|") + a + b,
                          QStringLiteral("balloon:Alice [13:37:05]:|") + a + b}));
    QCOMPARE(fixture.processor.s_MultiLine(), QString());

    fixture.receive(QStringLiteral("PC7"), QStringLiteral("end"));
    // The first two calls belong to the bounded message, and the next message starts from empty
    // gathered text.
    QCOMPARE(fixture.actions.calls.mid(2),
             (QStringList{QStringLiteral("show:Alice|flash|Alice [13:37:05]:|end"),
                          QStringLiteral("balloon:Alice [13:37:05]:|end")}));
}

// None of these tests needs a GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TestIncoming)
#include "test_incoming.moc"
