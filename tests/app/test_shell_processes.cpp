// Runs the real program as separate processes inside the test's desktop session: start-up
// files, the one-copy rule, control messages and the orderly ways of ending.
#include "app/control_channel.h"

#include "common/test_files.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace velmo;

namespace {

// The program is run by the path given at compile time; initTestCase checks that the file exists
// before any test starts it.
const QString kProgram = QStringLiteral(VELMO_PROGRAM_PATH);

} // namespace

// init gives each test a fresh home folder, so files written in one test never reach the next.
// m_first is the copy that owns the control channel; it keeps running between the steps of one
// test until it ends itself or cleanup kills it.
class TestShellProcesses : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void firstRunCreatesFilesAndSecondCopyHandsOver();
    void quitMessageEndsLikeExit_data();
    void quitMessageEndsLikeExit();
    void strayMessagesAreIgnored();
    void secondRunRestoresThePosition();
    void autorunSwitches();

private:
    void startFirst(const QStringList &arguments = {});
    QString dataDir() const
    {
        // The trailing slash lets callers append "Logs/…" and "Conf/…" directly.
        return m_home->filePath(QStringLiteral(".local/share/Velmo Dispatch/"));
    }
    QString logText() const { return ReadUtf8(dataDir() + QStringLiteral("Logs/Velmo.log")); }
    QString iniText() const { return ReadUtf8(dataDir() + QStringLiteral("Conf/Velmo.ini")); }
    QString channel() const
    {
        // The channel name is the run folder path plus the numeric user id, for example ending in
        // ".1000" for uid 1000. It therefore lives inside this test's XDG_RUNTIME_DIR.
        return m_home->filePath(QStringLiteral("run/Velmo Dispatch.")) +
               QString::number(::getuid());
    }
    bool channelAnswers() const;
    bool mainWindowVisible() const;
    int runToEnd(const QStringList &arguments);

    // Replaced in each init; the old QTemporaryDir is destroyed then, which removes its folder.
    std::unique_ptr<QTemporaryDir> m_home;
    QProcessEnvironment m_environment;
    // Outlives single tests; init resets only its environment and channel mode.
    QProcess m_first;
};

void TestShellProcesses::initTestCase()
{
    // Without an X display no window can be shown, so the whole case is skipped rather than
    // failed.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the test desktop session (scripts/with-desktop)");
    QVERIFY(QFile::exists(kProgram));
}

void TestShellProcesses::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    // These folders are created before the environment points the program at them, so the XDG
    // paths set below exist.
    QDir(m_home->path()).mkpath(QStringLiteral(".local/share"));
    QDir(m_home->path()).mkpath(QStringLiteral(".config"));
    QDir(m_home->path()).mkdir(QStringLiteral("run"));
    // Qt's standard paths expect a runtime folder to be owner-only (0700), and this sets that.
    QFile::setPermissions(m_home->filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Starting from the system environment keeps DISPLAY and the rest of the session; only the
    // home folder and XDG folders are moved into the temporary folder.
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("HOME"), m_home->path());
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                         m_home->filePath(QStringLiteral(".config")));
    m_environment.insert(QStringLiteral("XDG_DATA_HOME"),
                         m_home->filePath(QStringLiteral(".local/share")));
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                         m_home->filePath(QStringLiteral("run")));
    m_first.setProcessEnvironment(m_environment);
    // The first copy's output goes straight to the test's own output instead of piling up unread
    // in QProcess buffers.
    m_first.setProcessChannelMode(QProcess::ForwardedChannels);
}

void TestShellProcesses::cleanup()
{
    // Kills rather than ending politely, so that a test which failed midway never leaves a copy
    // holding the channel for the next test.
    if (m_first.state() != QProcess::NotRunning) {
        m_first.kill();
        m_first.waitForFinished();
    }
}

bool TestShellProcesses::channelAnswers() const
{
    QLocalSocket socket;
    socket.connectToServer(channel());
    // A connection within 200 ms counts as an answer; callers poll this, so a slow start only
    // costs more tries.
    return socket.waitForConnected(200);
}

// Returns only once the control channel accepts a connection (polled for up to 10 s), so the steps
// that follow act on a copy that takes messages.
void TestShellProcesses::startFirst(const QStringList &arguments)
{
    m_first.start(kProgram, arguments);
    QVERIFY(m_first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(channelAnswers(), 10000);
}

// The visible windows of the first copy, told apart by size: the tray icon's window is a
// small square, the main window is not.
bool TestShellProcesses::mainWindowVisible() const
{
    QProcess search;
    // Asks for every visible window of m_first's process id whose name matches any character, then
    // prints the geometry of each window found ("%@" stands for the whole result list).
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--all"),
                  QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                  QString::number(m_first.processId()), QStringLiteral("--name"),
                  QStringLiteral("."), QStringLiteral("getwindowgeometry"), QStringLiteral("%@")});
    search.waitForFinished();
    const QRegularExpression geometry(QStringLiteral("Geometry: (\\d+)x(\\d+)"));
    auto match = geometry.globalMatch(QString::fromUtf8(search.readAllStandardOutput()));
    while (match.hasNext()) {
        // Only the width, the first capture, is tested; a width of 200 or more counts as the main
        // window.
        if (match.next().captured(1).toInt() >= 200)
            return true;
    }
    return false;
}

int TestShellProcesses::runToEnd(const QStringList &arguments)
{
    // A separate QProcess with the same environment, so this copy finds the same channel and the
    // same data files as m_first.
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.start(kProgram, arguments);
    // After 10 s the copy is killed and -1 is returned, which never equals the 0 the tests expect.
    if (!process.waitForFinished(10000)) {
        process.kill();
        return -1;
    }
    return process.exitCode();
}

void TestShellProcesses::firstRunCreatesFilesAndSecondCopyHandsOver()
{
    startFirst({QStringLiteral("m")});
    // The log must begin with a byte order mark and the header text, and hold exactly one start
    // record.
    const QString log = logText();
    QVERIFY2(log.startsWith(QStringLiteral("\uFEFFЛог начат: ")), qPrintable(log));
    QCOMPARE(log.count(QStringLiteral(" | Information | Запуск программы: ")), 1);
    const QString ini = iniText();
    QVERIFY(ini.startsWith(QChar(0xFEFF)));
    // The settings file is written with a BOM and CR LF line ends.
    QVERIFY(ini.contains(QStringLiteral("[fmConfig]\r\n")));
    QVERIFY(ini.contains(QStringLiteral("dxCheckbox_RUS_Checked=TRUE\r\n")));
    // The auto folder setting defaults to the home folder, here the temporary one.
    QVERIFY(ini.contains(QStringLiteral("Edit_AutoFolder_Text=") + m_home->path()));

    // Started with m, only the tray icon shows. A second copy hands over to the first and
    // leaves without a trace; the first runs its restore action and shows its window.
    QVERIFY(!mainWindowVisible());
    QCOMPARE(runToEnd({}), 0);
    // An unchanged log shows that the second copy wrote no start record of its own.
    QCOMPARE(logText(), log);
    QCOMPARE(m_first.state(), QProcess::Running);
    // Polled, because the first copy shows its window some time after the handover.
    QTRY_VERIFY(mainWindowVisible());
}

void TestShellProcesses::quitMessageEndsLikeExit_data()
{
    QTest::addColumn<bool>("bySignal");
    // Two rows: the User 0 control message over the channel, and SIGTERM sent by terminate(). Both
    // must leave the same end record and settings.
    QTest::newRow("WM_USER 0") << false;
    QTest::newRow("SIGTERM") << true;
}

void TestShellProcesses::quitMessageEndsLikeExit()
{
    QFETCH(bool, bySignal);
    startFirst();
    // On Unix QProcess::terminate sends SIGTERM.
    if (bySignal)
        m_first.terminate();
    else
        QVERIFY(SendControlMessage(channel(), {ControlMessage::Type::User, 0, {}}));
    QVERIFY(m_first.waitForFinished(10000));
    // NormalExit means the program returned from its own code rather than being ended by the
    // signal, so SIGTERM has to be handled.
    QCOMPARE(m_first.exitStatus(), QProcess::NormalExit);

    const QString log = logText();
    QCOMPARE(log.count(QStringLiteral(" | Information | Завершение программы: ")), 1);
    // The last record must be complete, ending with CR LF.
    QVERIFY(log.endsWith(QStringLiteral("\r\n")));
    const QString ini = iniText();
    QVERIFY(ini.contains(QStringLiteral("[VLMForm]\r\n")));
    QVERIFY(ini.contains(QStringLiteral("S_Answering=Меня нет\r\n")));
    QVERIFY(ini.contains(QStringLiteral("ComboBox_Comp_ItemIndex=")));
}

void TestShellProcesses::strayMessagesAreIgnored()
{
    startFirst();
    // User 2 before and User 1 after the junk write are both expected to leave the program
    // running.
    QVERIFY(SendControlMessage(channel(), {ControlMessage::Type::User, 2, {}}));
    QLocalSocket rogue;
    rogue.connectToServer(channel());
    QVERIFY(rogue.waitForConnected(1000));
    // 70000 bytes with no line break, then text shaped like a message header. The program is
    // expected to drop this and keep serving the channel.
    rogue.write(QByteArray(70000, 'x') + "\nWM_USER\n\n");
    rogue.waitForBytesWritten(1000);
    rogue.abort();
    QVERIFY(SendControlMessage(channel(), {ControlMessage::Type::User, 1, {}}));
    // Checked after the last message has been sent: the copy still runs and its log has no end
    // record.
    QCOMPARE(m_first.state(), QProcess::Running);
    QVERIFY(!logText().contains(QStringLiteral("Завершение программы")));
}

void TestShellProcesses::secondRunRestoresThePosition()
{
    startFirst();
    // The first run ends with User 0 so that its settings, including the window position, are
    // written on exit.
    QVERIFY(SendControlMessage(channel(), {ControlMessage::Type::User, 0, {}}));
    QVERIFY(m_first.waitForFinished(10000));

    // Move the stored window somewhere else; the next run must put it there and keep it.
    QString ini = iniText();
    // Rewrites every NormPos key, with or without a "(WxH)" suffix, and keeps the suffix through
    // \1. For example, "NormPos(1280x1024)=0,0,10,10" becomes
    // "NormPos(1280x1024)=300,200,600,700".
    ini.replace(QRegularExpression(QStringLiteral("NormPos(\\(\\d+x\\d+\\))?=[^\\r]*")),
                QStringLiteral("NormPos\\1=300,200,600,700"));
    QFile file(dataDir() + QStringLiteral("Conf/Velmo.ini"));
    // WriteOnly truncates the file. The text still starts with U+FEFF from ReadUtf8, so toUtf8
    // writes the byte order mark back.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ini.toUtf8());
    file.close();

    startFirst();
    QVERIFY(SendControlMessage(channel(), {ControlMessage::Type::User, 0, {}}));
    QVERIFY(m_first.waitForFinished(10000));
    // After the second run the form section opens with FormVersion=0, and plain NormPos holds the
    // rectangle written above.
    QVERIFY2(iniText().contains(QStringLiteral("[VLMForm]\r\nFormVersion=0\r\n")),
             qPrintable(iniText()));
    QVERIFY2(iniText().contains(QStringLiteral("NormPos=300,200,600,700\r\n")),
             qPrintable(iniText()));
}

void TestShellProcesses::autorunSwitches()
{
    // The autostart entry lies under this test's XDG_CONFIG_HOME.
    const QString entry = m_home->filePath(QStringLiteral(".config/autostart/Velmo.desktop"));
    // The "A" switch writes an entry whose Exec line runs the quoted program path with the m
    // argument.
    startFirst({QStringLiteral("A")});
    QVERIFY(
        ReadUtf8(entry).contains(QStringLiteral("Exec=\"") + kProgram + QStringLiteral("\" m\n")));
    QVERIFY(SendControlMessage(channel(), {ControlMessage::Type::User, 0, {}}));
    QVERIFY(m_first.waitForFinished(10000));

    // The "d" switch removes the entry; startFirst has returned by the time the file is checked.
    startFirst({QStringLiteral("d")});
    QVERIFY(!QFile::exists(entry));
}

// The test process itself needs no widgets; the windows belong to the child processes.
QTEST_GUILESS_MAIN(TestShellProcesses)
#include "test_shell_processes.moc"
