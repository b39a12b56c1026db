/*
 * Exercises the history-log commands. ClearLogFile asks a Yes/No question through the MessageBox
 * test hook, deletes the log only on Yes, and reports a failed deletion in a second, critical box.
 * SeeLogFile hands the log's path to the desktop as a file URL, which a registered URL handler
 * catches here. Each test installs its own hook, and cleanup resets it so that no canned answer
 * reaches the next test.
 */
#include "app/line_writer.h"
#include "app/message_box.h"
#include "conversation/history_commands.h"

#include <QDesktopServices>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace velmo;

namespace {

// Takes the place of the desktop's file opener. QDesktopServices invokes the slot by the name
// given at registration, so open must stay a slot taking a const QUrl reference.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

class TestHistoryCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { MessageBox::setTestHook({}); }
    void clearAsksThenDeletes_data();
    void clearAsksThenDeletes();
    void refusedDeletionIsReported();
    void seeOpensTheFile();
};

void TestHistoryCommands::clearAsksThenDeletes_data()
{
    // Each row pairs the button the hook returns with whether the log should be gone afterwards.
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("deleted");

    QTest::newRow("No keeps the file") << QMessageBox::No << false;
    QTest::newRow("Yes deletes it") << QMessageBox::Yes << true;
}

void TestHistoryCommands::clearAsksThenDeletes()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, deleted);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Анна.log"));
    // Writes one record first so that the file exists before the clear is asked for.
    MyAddToHistory(QStringLiteral("record"), file);
    QList<MessageBox::Request> asked;
    // Captures every request so the test can check the wording, icon and buttons of each dialog
    // shown, as well as how many were shown.
    MessageBox::setTestHook([&](const MessageBox::Request &request) {
        asked << request;
        return answer;
    });

    // The parent is null because the hook answers in place of a real dialog.
    QCOMPARE(ClearLogFile(nullptr, file), deleted);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].caption, QStringLiteral("Подтверждение"));
    QCOMPARE(asked[0].text,
             QStringLiteral("Вы действительно хотите очистить файл истории сообщений?"));
    QCOMPARE(asked[0].icon, QMessageBox::Question);
    QCOMPARE(asked[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(QFile::exists(file), !deleted);

    // The next record starts the file anew.
    MyAddToHistory(QStringLiteral("next"), file);
    QFile log(file);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray bytes = log.readAll();
    // A file started anew begins with a UTF-8 byte order mark followed by the log-start label, and
    // both branches must produce it.
    const QByteArray header = QStringLiteral("\uFEFFЛог начат: ").toUtf8();
    QVERIFY(bytes.startsWith(header));
    // A kept file still holds the first record, so it has one more CR LF than a file started anew:
    // 4 against 3.
    QCOMPARE(bytes.count("\r\n"), deleted ? 3 : 4);
}

void TestHistoryCommands::refusedDeletionIsReported()
{
    // A folder in the file's place cannot be deleted as a file, whoever runs the test.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("busy.log"));
    // Because busy.log is a directory with a child, removing it as a file fails whatever the
    // permissions, and the child also keeps it non-empty.
    QVERIFY(QDir().mkpath(file + QStringLiteral("/inner")));
    QList<MessageBox::Request> asked;
    MessageBox::setTestHook([&](const MessageBox::Request &request) {
        asked << request;
        // Only the confirmation offers Yes, so this answers Yes to it and Ok to the error box that
        // follows.
        return request.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });

    QVERIFY(!ClearLogFile(nullptr, file));
    // There are two requests: the confirmation first, then the error.
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[1].caption, QStringLiteral("Ошибка"));
    QCOMPARE(asked[1].icon, QMessageBox::Critical);
    // The error quotes the full path and separates its lines with CR LF.
    QCOMPARE(asked[1].text, QStringLiteral("Не могу удалить файл \"") + file +
                                QStringLiteral("\".\r\n\r\nФайл может быть занят другим "
                                               "приложением."));
    // The refused path is left in place.
    QVERIFY(QFileInfo::exists(file + QStringLiteral("/inner")));
}

void TestHistoryCommands::seeOpensTheFile()
{
    UrlCatcher catcher;
    // Routes file URLs to the catcher instead of a real opener, and the handler is unset right
    // after so later code reaches the desktop again.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    SeeLogFile(QStringLiteral("/tmp/Logs/Анна Б.log"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(catcher.opened.size(), 1);
    // The space and the Cyrillic letters survive the round trip through the URL.
    QCOMPARE(catcher.opened[0].toLocalFile(), QStringLiteral("/tmp/Logs/Анна Б.log"));
}

QTEST_MAIN(TestHistoryCommands)
#include "test_history_commands.moc"
