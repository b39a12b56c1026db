/*
 * Checks how event-log lines are laid out and what a run writes to the log file. FormatEventLine
 * is tested per kind, with and without a source, by comparing its output with DateTimeToText of
 * the same time plus an expected tail, so only the part after the date is pinned down. A second
 * test drives EventLog through a start line, one warning and a stop line, then reads the raw file
 * back to check the leading bytes, the CR LF line breaks and the order of the lines.
 */
#include "app/event_log.h"
#include "util/date_text.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmo;

class TestEventLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineLayoutPerKind_data();
    void lineLayoutPerKind();
    void runWritesStartAndStopLines();
};

void TestEventLog::lineLayoutPerKind_data()
{
    QTest::addColumn<EventKind>("kind");
    // A separate flag instead of an empty source, so that a missing source (nullopt) and an empty
    // one can each be tested.
    QTest::addColumn<bool>("hasSource");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expectedTail");

    QTest::newRow("information") << EventKind::Information << false << QString()
                                 << QStringLiteral("Запуск программы: user1")
                                 << QStringLiteral(" | Information | Запуск программы: user1");
    QTest::newRow("main-thread error")
        << EventKind::Error << false << QString() << QStringLiteral("Access violation")
        << QStringLiteral(" | Error | Access violation");
    QTest::newRow("connection error") << EventKind::Error << true << QStringLiteral("10.0.0.7")
                                      << QStringLiteral("Connection reset")
                                      << QStringLiteral(" | Error | 10.0.0.7: Connection reset");
    QTest::newRow("warning") << EventKind::Warning << true << QStringLiteral("JvThread_Ping")
                             << QStringLiteral("Пустой список пользователей")
                             << QStringLiteral(
                                    " | Warning | JvThread_Ping: Пустой список пользователей");
    QTest::newRow("listen error, empty source keeps its colon")
        << EventKind::ListenError << true << QString() << QStringLiteral("Address in use")
        << QStringLiteral(" | Listen Error | : Address in use");
    QTest::newRow("thread error") << EventKind::ThreadError << true
                                  << QStringLiteral("JvThread_SendFile")
                                  << QStringLiteral("File not found")
                                  << QStringLiteral(
                                         " | Thread Error | JvThread_SendFile: File not found");
}

void TestEventLog::lineLayoutPerKind()
{
    QFETCH(EventKind, kind);
    QFETCH(bool, hasSource);
    QFETCH(QString, source);
    QFETCH(QString, text);
    QFETCH(QString, expectedTail);

    // A fixed time, formatted the same way on both sides, so the result does not depend on the
    // clock.
    const QDateTime when(QDate(2023, 12, 14), QTime(13, 37, 5));
    const std::optional<QString> maybeSource =
        hasSource ? std::optional<QString>(source) : std::nullopt;
    QCOMPARE(FormatEventLine(when, kind, maybeSource, text), DateTimeToText(when) + expectedTail);
}

void TestEventLog::runWritesStartAndStopLines()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The write calls below are made on a const object.
    const EventLog log(dir.filePath(QStringLiteral("Velmo.log")));

    log.WriteStart(QStringLiteral("user1"));
    log.WriteFrom(EventKind::Warning, QStringLiteral("10.0.0.7"), QStringLiteral("HELLO"));
    log.WriteStop(QStringLiteral("user1"));

    QFile file(log.logFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Three leading marker bytes are required and then skipped by mid(3) before the text is
    // decoded.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    // Six parts: the header, a blank line, the three events, and an empty last part because the
    // file ends with CR LF.
    QCOMPARE(lines.size(), 6);
    QVERIFY(lines[0].startsWith(QStringLiteral("Лог начат: ")));
    QCOMPARE(lines[1], QString());
    QVERIFY2(lines[2].endsWith(QStringLiteral(" | Information | Запуск программы: user1")),
             qPrintable(lines[2]));
    QVERIFY2(lines[3].endsWith(QStringLiteral(" | Warning | 10.0.0.7: HELLO")),
             qPrintable(lines[3]));
    QVERIFY2(lines[4].endsWith(QStringLiteral(" | Information | Завершение программы: user1")),
             qPrintable(lines[4]));
    QCOMPARE(lines[5], QString());
}

QTEST_GUILESS_MAIN(TestEventLog)
#include "test_event_log.moc"
