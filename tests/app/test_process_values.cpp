/*
 * Checks how BuildProcessValues turns the inputs (data location, login name, host name, backend
 * flag) into the process-wide folders, file paths, names and platform flags, and how they are
 * published. SetProcessValues accepts only the first set and CurrentProcessValues returns it;
 * valuesAreSetOnce first asserts an empty log path, so it needs that no earlier test set them.
 * CreateDataFolders makes the folders owner-only, and the answer text and main shown flag are
 * separate runtime values with their own getters and setters.
 */
#include "app/process_values.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace velmo;

class TestProcessValues : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buildsPathsAndNames_data();
    void buildsPathsAndNames();
    void flagsFollowTheMessengerBackend();
    void systemInputsStayInTheTestHome();
    void createsPrivateFolders();
    void valuesAreSetOnce();
    void runtimeValues();
};

void TestProcessValues::buildsPathsAndNames_data()
{
    QTest::addColumn<QString>("dataLocation");
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<QString>("expectedComp");

    // Both rows give the same folder: a trailing slash does not double up, and a dotted host name
    // is cut to its first label.
    QTest::newRow("plain") << QStringLiteral("/home/u/.local/share") << QStringLiteral("ws12")
                           << QStringLiteral("ws12");
    QTest::newRow("trailing slash, fully qualified host")
        << QStringLiteral("/home/u/.local/share/") << QStringLiteral("ws12.office.example")
        << QStringLiteral("ws12");
}

void TestProcessValues::buildsPathsAndNames()
{
    QFETCH(QString, dataLocation);
    QFETCH(QString, hostName);
    QFETCH(QString, expectedComp);

    const ProcessValues values =
        BuildProcessValues({dataLocation, QStringLiteral("user1"), hostName, false});
    // Every derived folder ends with a slash, so file names are appended directly.
    const QString dataDir = QStringLiteral("/home/u/.local/share/Velmo Dispatch/");
    QCOMPARE(values.s_DataDir, dataDir);
    QCOMPARE(values.s_LogsDir, dataDir + QStringLiteral("Logs/"));
    QCOMPARE(values.s_ConfDir, dataDir + QStringLiteral("Conf/"));
    QCOMPARE(values.s_IniFile, dataDir + QStringLiteral("Conf/Velmo.ini"));
    QCOMPARE(values.s_LogFile, dataDir + QStringLiteral("Logs/Velmo.log"));
    QCOMPARE(values.s_UserName, QStringLiteral("user1"));
    QCOMPARE(values.s_CompName, expectedComp);
}

void TestProcessValues::flagsFollowTheMessengerBackend()
{
    ProcessInputs inputs{QStringLiteral("/d"), QStringLiteral("u"), QStringLiteral("h"), false};
    ProcessValues values = BuildProcessValues(inputs);
    // Without the backend all three flags are set; with it only IsVistaOrLater is cleared.
    QVERIFY(values.IsWinNT && values.IsWinXP && values.IsVistaOrLater);

    inputs.messengerBackend = true;
    values = BuildProcessValues(inputs);
    QVERIFY(values.IsWinNT && values.IsWinXP && !values.IsVistaOrLater);
}

void TestProcessValues::systemInputsStayInTheTestHome()
{
    // Reads the real environment, so only properties that hold on any machine are checked.
    const ProcessInputs inputs = SystemProcessInputs();
    QCOMPARE(inputs.dataLocation,
             QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QVERIFY(!inputs.loginName.isEmpty());
    const ProcessValues values = BuildProcessValues(inputs);
    QVERIFY(!values.s_CompName.isEmpty());
    QVERIFY(!values.s_CompName.contains(u'.'));
    // Checked only when XDG_DATA_HOME is set, since the generic data location then follows it.
    if (qEnvironmentVariableIsSet("XDG_DATA_HOME"))
        QCOMPARE(values.s_DataDir,
                 qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Velmo Dispatch/"));
}

void TestProcessValues::createsPrivateFolders()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ProcessValues values =
        BuildProcessValues({dir.path(), QStringLiteral("u"), QStringLiteral("h"), false});
    CreateDataFolders(values);
    for (const QString &folder : {values.s_DataDir, values.s_LogsDir, values.s_ConfDir}) {
        const QFileInfo info(folder);
        QVERIFY2(info.isDir(), qPrintable(folder));
        // No group or other permission bit may be set on any of the three folders.
        QCOMPARE(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                       QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
                 QFile::Permissions());
    }
    CreateDataFolders(values); // existing folders are fine

    // A fresh account may not have its data folder yet: it is made, with its parents.
    const ProcessValues fresh =
        BuildProcessValues({dir.filePath(QStringLiteral("missing/share")), QStringLiteral("u"),
                            QStringLiteral("h"), false});
    // Missing parents of the data location are created as well.
    CreateDataFolders(fresh);
    QVERIFY(QFileInfo(fresh.s_LogsDir).isDir());
    QVERIFY(QFileInfo(fresh.s_ConfDir).isDir());
}

void TestProcessValues::valuesAreSetOnce()
{
    QVERIFY(CurrentProcessValues().s_LogFile.isEmpty());

    const ProcessValues first = BuildProcessValues(
        {QStringLiteral("/first"), QStringLiteral("u1"), QStringLiteral("h1"), false});
    const ProcessValues second = BuildProcessValues(
        {QStringLiteral("/second"), QStringLiteral("u2"), QStringLiteral("h2"), true});
    // True for the first call and false for later ones, which keep the first values;
    // IsVistaOrLater shows nothing from the second set got in.
    QVERIFY(SetProcessValues(first));
    QVERIFY(!SetProcessValues(second));
    QCOMPARE(CurrentProcessValues().s_LogFile, first.s_LogFile);
    QCOMPARE(CurrentProcessValues().s_UserName, QStringLiteral("u1"));
    QVERIFY(CurrentProcessValues().IsVistaOrLater);
}

void TestProcessValues::runtimeValues()
{
    // The default away message until something else is set.
    QCOMPARE(AnswerText(), QStringLiteral("Меня нет"));
    SetAnswerText(QStringLiteral("Обед"));
    QCOMPARE(AnswerText(), QStringLiteral("Обед"));

    QVERIFY(!MainShown());
    SetMainShown(true);
    QVERIFY(MainShown());
}

QTEST_GUILESS_MAIN(TestProcessValues)
#include "test_process_values.moc"
