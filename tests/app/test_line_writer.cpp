/*
 * Exercises the history writer MyAddToHistory and its helpers against real files in temporary
 * folders. A BalloonRecorder installs the balloon hook for its own lifetime, so a test that builds
 * one can assert which error notices the writer raised; it must exist before the write it watches,
 * and its destructor clears the hook. The tests check the exact bytes of a new file (byte order
 * mark, a timestamped header, CRLF records), silence on a missing folder or empty path, a single
 * balloon on an unopenable file, whole records under concurrent writers, and how display names map
 * to file names.
 */
#include "app/balloon.h"
#include "app/line_writer.h"
#include "util/date_text.h"

#include "common/test_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <latch>
#include <memory>
#include <vector>

using namespace velmo;

namespace {

// One balloon as passed to the hook, kept as plain values so fields can be compared after the
// write returns.
struct Balloon
{
    QString title;
    QString text;
    BalloonFlags flags;
    int timeout;
};

// Collects the balloons shown while it lives.
class BalloonRecorder
{
public:
    BalloonRecorder()
    {
        // The lambda captures this, so the recorder must outlive every write that can show a
        // balloon; the destructor resets the hook to an empty function before the members go away.
        SetBalloonHook(
            [this](const QString &title, const QString &text, BalloonFlags flags, int timeout) {
                // The hook can run on writer threads, so each push and each copy in shown() takes
                // the same mutex.
                const QMutexLocker lock(&m_mutex);
                m_shown.push_back({title, text, flags, timeout});
            });
    }
    ~BalloonRecorder() { SetBalloonHook({}); }

    // Returns a copy made under the lock, so the caller can index it while the hook keeps
    // appending.
    std::vector<Balloon> shown() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_shown;
    }

private:
    // Mutable so that the const shown() can lock it.
    mutable QMutex m_mutex;
    std::vector<Balloon> m_shown;
};

} // namespace

class TestLineWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newFileGetsHeaderThenRecords();
    void missingFolderDropsSilently();
    void unopenableFileShowsOneBalloon_data();
    void unopenableFileShowsOneBalloon();
    void concurrentWritersNeverInterleave();
    void deletedFileStartsAgainWithHeader();
    void safeFileBaseName_data();
    void safeFileBaseName();
    void historyFilePath();
};

void TestLineWriter::newFileGetsHeaderThenRecords()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A Cyrillic name with a space checks that the path reaches the file system unchanged.
    const QString path = dir.filePath(QStringLiteral("Иван Петров.log"));
    BalloonRecorder balloons;

    // The header stamp is taken during the first write; the test accepts either reading, so it
    // passes if the clock text changes at most once across the write.
    const QString before = NowText();
    // The embedded CRLF is kept as is: the expected bytes show two lines with one terminating CRLF
    // added.
    MyAddToHistory(QStringLiteral("user1 [14.12.2023 13:37:05]: привет\r\nвторая строка"), path);
    const QString after = NowText();
    // An empty message still makes a record, a lone CRLF between the other two.
    MyAddToHistory(QString(), path);
    MyAddToHistory(QStringLiteral("↑ [x]: Передан файл \"a b.txt\""), path);

    const QByteArray bytes = ReadBytes(path);
    const QByteArray bom("\xEF\xBB\xBF");
    const QByteArray records = QStringLiteral("user1 [14.12.2023 13:37:05]: привет\r\n"
                                              "вторая строка\r\n"
                                              "\r\n"
                                              "↑ [x]: Передан файл \"a b.txt\"\r\n")
                                   .toUtf8();
    const auto expectedWith = [&](const QString &stamp) -> QByteArray {
        // BOM, header text, stamp, then CRLF and an empty CRLF line before the first record; only
        // the first call writes the header.
        return bom + QStringLiteral("Лог начат: ").toUtf8() + stamp.toUtf8() + "\r\n\r\n" + records;
    };
    // Passing the bytes as the message prints the file content when the check fails.
    QVERIFY2(bytes == expectedWith(before) || bytes == expectedWith(after), bytes.constData());
    QVERIFY(balloons.shown().empty());
}

void TestLineWriter::missingFolderDropsSilently()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The Logs subfolder is never created, so the writer has no folder to write into.
    const QString path = dir.filePath(QStringLiteral("Logs/Velmo.log"));
    BalloonRecorder balloons;

    MyAddToHistory(QStringLiteral("line"), path);
    // An empty path is ignored the same way, with no balloon.
    MyAddToHistory(QStringLiteral("line"), QString());

    QVERIFY(!QFile::exists(path));
    // Proves the writer does not create the parent folder on demand.
    QVERIFY(!QDir(dir.filePath(QStringLiteral("Logs"))).exists());
    QVERIFY(balloons.shown().empty());
}

void TestLineWriter::unopenableFileShowsOneBalloon_data()
{
    // Both rows make opening for append fail, once by permissions and once because a folder holds
    // the file's name.
    QTest::addColumn<bool>("readOnlyFile");
    QTest::newRow("read-only file") << true;
    QTest::newRow("folder in the file's place") << false;
}

void TestLineWriter::unopenableFileShowsOneBalloon()
{
    QFETCH(bool, readOnlyFile);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Петя.log"));
    QByteArray before;
    if (readOnlyFile) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old\r\n");
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner));
        // A process that can still append to the file, such as one run as root, would never reach
        // the failure, so the row is skipped rather than failed.
        if (QFile(path).open(QIODevice::Append))
            QSKIP("running with rights that ignore read-only files");
        // Kept to prove the failed write left the old content untouched.
        before = ReadBytes(path);
    } else {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Петя.log")));
    }
    // Created after setup so only balloons from the write below are recorded.
    BalloonRecorder balloons;

    MyAddToHistory(QStringLiteral("record"), path);

    const std::vector<Balloon> shown = balloons.shown();
    // One failed write yields exactly one balloon, whose message quotes the full path.
    QCOMPARE(shown.size(), size_t(1));
    QCOMPARE(shown[0].title, QStringLiteral("Velmo Dispatch"));
    QCOMPARE(shown[0].text, QStringLiteral("Файл \"") + path + QStringLiteral("\" не найден!"));
    QCOMPARE(shown[0].flags, BalloonFlags::Error);
    QCOMPARE(shown[0].timeout, 10);
    if (readOnlyFile)
        QCOMPARE(ReadBytes(path), before);
}

// Threads released at the same moment race for creating the file: without one lock
// around the whole create-header-append, a record lands before or between the header
// lines, or long records mix.
void TestLineWriter::concurrentWritersNeverInterleave()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // 30 rounds, each on a fresh file, repeat the header creation race 30 times.
    constexpr int rounds = 30;
    constexpr int threadCount = 8;
    constexpr int recordsPerThread = 5;
    constexpr int recordLength = 40000;

    for (int round = 0; round < rounds; ++round) {
        const QString path = dir.filePath(QString::number(round) + QStringLiteral(".log"));
        // Each thread blocks in arrive_and_wait until all eight have arrived, so their first
        // writes start together.
        std::latch start(threadCount);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back(QThread::create([t, path, &start] {
                start.arrive_and_wait();
                for (int r = 0; r < recordsPerThread; ++r) {
                    // Each record is "t:r:" and 40000 copies of the thread's own letter, so any
                    // line can be checked alone.
                    MyAddToHistory(QString::number(t) + u':' + QString::number(r) + u':' +
                                       QString(recordLength, QChar(u'a' + t)),
                                   path);
                }
            }));
            threads.back()->start();
        }
        for (auto &thread : threads)
            QVERIFY(thread->wait(60000));

        const QList<QByteArray> lines = ReadBytes(path).split('\n');
        // Header, blank line, 8 × 5 = 40 records, and the empty piece after the final '\n': 43
        // pieces.
        QCOMPARE(lines.size(), 2 + threadCount * recordsPerThread + 1);
        QVERIFY(lines[0].startsWith("\xEF\xBB\xBF"));
        // Splitting on '\n' leaves each CRLF's '\r' at the end of its piece, so the blank header
        // line reads as a lone "\r".
        QCOMPARE(lines[1], QByteArray("\r"));
        QCOMPARE(lines.last(), QByteArray());
        QSet<QByteArray> seen;
        for (qsizetype i = 2; i + 1 < lines.size(); ++i) {
            const QList<QByteArray> parts = lines[i].split(':');
            // Exactly two colons: a third means pieces of two records were joined.
            QCOMPARE(parts.size(), 3);
            const int t = parts[0].toInt();
            QCOMPARE(parts[2], QByteArray(recordLength, char('a' + t)) + '\r');
            // With the line count fixed at 40, 40 distinct "t:r" pairs mean no record was lost or
            // written twice.
            seen.insert(parts[0] + ':' + parts[1]);
        }
        QCOMPARE(seen.size(), threadCount * recordsPerThread);
    }
}

void TestLineWriter::deletedFileStartsAgainWithHeader()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Velmo.log"));
    MyAddToHistory(QStringLiteral("first"), path);
    QVERIFY(DeleteLineFile(path));
    QVERIFY(!QFile::exists(path));
    QVERIFY(DeleteLineFile(path)); // already gone counts as done

    // After deletion the next write starts a new file with a fresh header.
    MyAddToHistory(QStringLiteral("second"), path);
    const QList<QByteArray> lines = ReadBytes(path).split('\n');
    // Header, blank line, the record and the empty piece after the last '\n'.
    QCOMPARE(lines.size(), 4);
    const QByteArray header = "\xEF\xBB\xBF" + QStringLiteral("Лог начат: ").toUtf8();
    QVERIFY(lines[0].startsWith(header));
    QCOMPARE(lines[2], QByteArray("second\r"));
}

void TestLineWriter::safeFileBaseName_data()
{
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("expected");

    // Spaces, hyphens, parentheses and dots, even leading or doubled ones, are kept.
    const QStringList unchanged = {QStringLiteral("Иван Петров"),   QStringLiteral("COMP-01"),
                                   QStringLiteral("user.name"),     QStringLiteral("192.168.0.5"),
                                   QStringLiteral("..hidden"),      QStringLiteral("a..b"),
                                   QStringLiteral("Отдел (2 этаж)")};
    for (const QString &name : unchanged)
        QTest::addRow("kept %s", qPrintable(name)) << name << name;

    // Each of these gives an empty name: the whole-network entry, empty, "." and "..", a path
    // separator, a line break or NUL, and ?, |, :, * or quotes.
    const std::pair<const char *, QString> refused[] = {
        {"whole network", QStringLiteral("<ВСЯ СЕТЬ>")},
        {"empty", QString()},
        {"dot", QStringLiteral(".")},
        {"dot dot", QStringLiteral("..")},
        {"climbing path", QStringLiteral("../../.bashrc")},
        {"slash", QStringLiteral("a/b")},
        {"backslash", QStringLiteral("a\\b")},
        {"line break", QStringLiteral("a\nb")},
        {"NUL", QStringLiteral("a") + QChar(0) + QStringLiteral("b")},
        {"question mark", QStringLiteral("what?")},
        {"bar", QStringLiteral("x|y")},
        {"colon", QStringLiteral("c:name")},
        {"star", QStringLiteral("*")},
        {"quotes", QStringLiteral("\"q\"")},
    };
    for (const auto &[label, name] : refused)
        QTest::addRow("refused %s", label) << name << QString();
}

void TestLineWriter::safeFileBaseName()
{
    QFETCH(QString, displayName);
    QFETCH(QString, expected);
    QCOMPARE(SafeFileBaseName(displayName), expected);
}

void TestLineWriter::historyFilePath()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The folder is given with its trailing slash; the base name and ".log" are appended directly.
    const QString logsDir = dir.path() + u'/';
    QCOMPARE(HistoryFilePath(logsDir, QStringLiteral("Иван")),
             logsDir + QStringLiteral("Иван.log"));

    // The whole-network entry has no file: writing to it creates nothing and says nothing.
    BalloonRecorder balloons;
    // The refused name gives an empty path, which the writer ignores.
    const QString none = HistoryFilePath(logsDir, QStringLiteral("<ВСЯ СЕТЬ>"));
    QVERIFY(none.isEmpty());
    MyAddToHistory(QStringLiteral("record"), none);
    // The logs folder stays empty: no file of any name was made.
    QVERIFY(QDir(logsDir).isEmpty());
    QVERIFY(balloons.shown().empty());
}

QTEST_GUILESS_MAIN(TestLineWriter)
#include "test_line_writer.moc"
