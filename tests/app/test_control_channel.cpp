/*
 * Checks the line protocol and local-socket channel that one running copy of the program uses to
 * receive commands. The first tests cover the codec alone: a ControlMessage must encode to exactly
 * one newline-terminated line and decode back to an equal value, and malformed lines must decode
 * to nothing. The server tests start a ControlServer on this thread and send through
 * SendWhileServing, so the event loop keeps turning while the blocking client waits for its
 * answer. main also works as a bare client when given --send-restore, which the other-user test
 * starts under a different uid.
 */
#include "app/control_channel.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <unistd.h>

using namespace velmo;

// Lets ControlMessage be a QTest data column and be read back out of QSignalSpy arguments through
// QVariant::value.
Q_DECLARE_METATYPE(velmo::ControlMessage)

namespace {

// Sends from another thread, since the server answers on this thread's event loop.
bool SendWhileServing(const QString &path, const ControlMessage &message)
{
    // Atomic because the sender thread sets it while this thread polls it; delivered can stay a
    // plain bool because it is read only after join, which orders the thread's write before that
    // read.
    std::atomic<bool> done = false;
    bool delivered = false;
    std::thread sender([&] {
        delivered = SendControlMessage(path, message);
        done = true;
    });
    // Ten-second bound on the polling; if the sender is still busy when it expires, join below
    // still waits for SendControlMessage to return.
    QDeadlineTimer deadline(10000);
    // qWait runs this thread's event loop between checks, which is what lets the server accept the
    // connection and answer.
    while (!done && !deadline.hasExpired())
        QTest::qWait(10);
    // Joined on every path, including a timeout, because destroying a still-joinable std::thread
    // calls std::terminate.
    sender.join();
    return delivered;
}

} // namespace

// Each _data slot supplies the rows for the slot of the same name without the suffix.
class TestControlChannel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodesWhatItEncodes_data();
    void decodesWhatItEncodes();
    void rejectsMalformedLines_data();
    void rejectsMalformedLines();
    void deliversToTheServer();
    void replacesAStaleSocket();
    void keepsServingAfterGarbage();
    void refusesAnotherUser();
    void instanceLockIsExclusive();

private:
    // One temporary folder for the whole object; every server test uses its own file name inside
    // it, so their sockets never collide.
    QTemporaryDir m_dir;
};

void TestControlChannel::decodesWhatItEncodes_data()
{
    QTest::addColumn<ControlMessage>("message");
    QTest::newRow("quit") << ControlMessage{ControlMessage::Type::User, 0, {}};
    QTest::newRow("restore") << ControlMessage{ControlMessage::Type::User, 1, {}};
    QTest::newRow("file with blanks and Cyrillic") << ControlMessage{
        ControlMessage::Type::CopyData, 3, QStringLiteral("/tmp/Отчёт за май.doc")};
    // CR LF and a lone LF inside the text must still encode to a single line, and the literal %20
    // must come back as written rather than being read as an escape.
    QTest::newRow("file list with line breaks")
        << ControlMessage{ControlMessage::Type::CopyData, 4, QStringLiteral("/a b\r\n/c%20d\n")};
    // Empty text must round-trip even though the "no text" row below, a CopyData line carrying
    // only a code, is rejected; so the encoding of an empty text has to differ from that line.
    QTest::newRow("empty text") << ControlMessage{ControlMessage::Type::CopyData, 1, {}};
}

void TestControlChannel::decodesWhatItEncodes()
{
    QFETCH(ControlMessage, message);
    const QByteArray line = EncodeControlMessage(message);
    // Exactly one newline, and it is the last byte, so no text can split a message across lines.
    QCOMPARE(line.count('\n'), 1);
    QVERIFY(line.endsWith('\n'));
    // Compares whole optionals, so both the decode succeeding and every field matching are
    // required.
    QCOMPARE(DecodeControlMessage(line), std::optional(message));
}

void TestControlChannel::rejectsMalformedLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("unknown") << QByteArray("WM_CLOSE 0\n");
    QTest::newRow("no code") << QByteArray("WM_USER \n");
    QTest::newRow("letters") << QByteArray("WM_USER x\n");
    QTest::newRow("no text") << QByteArray("WM_COPYDATA 3\n");
    QTest::newRow("bad kind") << QByteArray("WM_COPYDATA a b\n");
    // A lower-case name is rejected, so the message names are matched with case.
    QTest::newRow("lower case") << QByteArray("wm_user 1\n");
}

void TestControlChannel::rejectsMalformedLines()
{
    QFETCH(QByteArray, line);
    QCOMPARE(DecodeControlMessage(line), std::nullopt);
}

void TestControlChannel::deliversToTheServer()
{
    const QString path = m_dir.filePath(QStringLiteral("deliver"));
    ControlServer server;
    // On failure the server's own error text is printed with the test message.
    QVERIFY2(server.listen(path), qPrintable(server.errorString()));
    QSignalSpy received(&server, &ControlServer::messageReceived);

    const ControlMessage quit{ControlMessage::Type::User, 0, {}};
    QVERIFY(SendWhileServing(path, quit));
    // Checked right after the send returns, with no further event processing, so the server must
    // emit messageReceived before the client sees its answer.
    QCOMPARE(received.size(), 1);
    // First emission, first signal argument.
    QCOMPARE(received.at(0).at(0).value<ControlMessage>(), quit);
}

void TestControlChannel::replacesAStaleSocket()
{
    // A copy that crashed leaves its socket file behind; nobody answers on it.
    const QString path = m_dir.filePath(QStringLiteral("stale"));
    {
        QFile leftover(path);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
    }
    // With nobody listening on the leftover file, a send must fail rather than hang.
    QVERIFY(!SendControlMessage(path, {ControlMessage::Type::User, 1, {}}, 500));

    ControlServer server;
    // listen has to succeed with the leftover file already at the path, so the server must clear
    // it out of the way itself.
    QVERIFY2(server.listen(path), qPrintable(server.errorString()));
    QSignalSpy received(&server, &ControlServer::messageReceived);
    QVERIFY(SendWhileServing(path, {ControlMessage::Type::User, 1, {}}));
    QCOMPARE(received.size(), 1);
}

void TestControlChannel::keepsServingAfterGarbage()
{
    const QString path = m_dir.filePath(QStringLiteral("garbage"));
    ControlServer server;
    QVERIFY(server.listen(path));
    QSignalSpy received(&server, &ControlServer::messageReceived);

    QLocalSocket rogue;
    rogue.connectToServer(path);
    QVERIFY(rogue.waitForConnected(1000));
    // Three lines that cannot be decoded: an unknown word, a non-numeric code and raw binary
    // bytes.
    rogue.write("HELLO\nWM_USER banana\n\x01\x02\xff\n");
    rogue.flush();
    // Nothing is read from the socket, so the count only grows; 6 bytes for three lines means each
    // answer line is two bytes long.
    QTRY_COMPARE(rogue.bytesAvailable(), qint64(6)); // one answer per line
    // No malformed line may surface as a message.
    QCOMPARE(received.size(), 0);

    // A good message afterwards must still arrive, so one bad client does not stop the server.
    QVERIFY(SendWhileServing(path, {ControlMessage::Type::User, 1, {}}));
    QCOMPARE(received.size(), 1);
}

void TestControlChannel::refusesAnotherUser()
{
    // Only root may change its uid, which setpriv needs to do below.
    if (::getuid() != 0)
        QSKIP("switching to another user needs root");
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        QSKIP("setpriv is not installed");

    // A folder and socket that everybody may reach, so that only the credential check
    // stands between the other user and the program.
    QTemporaryDir open;
    // 0x7777 sets every read, write and execute flag of Qt's permission enum for owner, user,
    // group and others.
    QFile::setPermissions(open.path(), QFileDevice::Permissions(0x7777));
    const QString path = open.filePath(QStringLiteral("shared"));
    ControlServer server;
    QVERIFY(server.listen(path));
    // Set again on the socket file, which exists only once listen has created it.
    QFile::setPermissions(path, QFileDevice::Permissions(0x7777));
    QSignalSpy received(&server, &ControlServer::messageReceived);

    QProcess other;
    // Runs this same test binary as uid and gid 65534 with no extra groups; main then takes its
    // --send-restore branch and only sends.
    other.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                          QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                          QStringLiteral("--send-restore"), path});
    QVERIFY(other.waitForStarted());
    // Waits up to ten seconds for the child to exit on its own.
    QTRY_COMPARE_WITH_TIMEOUT(other.state(), QProcess::NotRunning, 10000);
    QCOMPARE(other.exitCode(), 1); // the other user's message was not answered
    QCOMPARE(received.size(), 0);
}

void TestControlChannel::instanceLockIsExclusive()
{
    const QString path = m_dir.filePath(QStringLiteral("instance.lock"));
    InstanceLock first(path);
    QVERIFY(first.tryAcquire());
    InstanceLock second(path);
    // A second lock on the same path fails even within the same process while the first one is
    // held.
    QVERIFY(!second.tryAcquire());
}

// A hand-written main instead of QTEST_MAIN, so the binary can also start as a bare client.
int main(int argc, char *argv[])
{
    // The other-user test runs this binary as a bare client.
    if (argc == 3 && qstrcmp(argv[1], "--send-restore") == 0) {
        QCoreApplication app(argc, argv);
        // The exit status is all the parent sees: 0 when the message was delivered, 1 when it was
        // not.
        return SendControlMessage(QString::fromLocal8Bit(argv[2]),
                                  {ControlMessage::Type::User, 1, {}}, 2000)
                   ? 0
                   : 1;
    }
    QCoreApplication app(argc, argv);
    TestControlChannel test;
    // Runs the slots in the order they are declared, each _data slot feeding its test.
    return QTest::qExec(&test, argc, argv);
}

#include "test_control_channel.moc"
