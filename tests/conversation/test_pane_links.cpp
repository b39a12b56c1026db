/*
 * Checks FindPaneLinks and LinkToOpen. FindPaneLinks scans one line of pane text and returns the
 * start, length and URL of each link. LinkToOpen swaps a local-file link for its containing folder
 * when the target is executable or is a desktop entry. Data rows cover trailing punctuation,
 * scheme case, bare www addresses, brackets, several links on one line, and text that only looks
 * like a scheme. A received-file note checks that a percent-encoded file URL at the end of a line
 * is found whole.
 */
#include "conversation/pane_links.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmo;

class TestPaneLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findsLinks_data();
    void findsLinks();
    void receivedFileNoteOpensTheSavedFile();
    void linksThatWouldRunOpenTheirFolder_data();
    void linksThatWouldRunOpenTheirFolder();
};

void TestPaneLinks::findsLinks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("links"); // the linked text
    // This is the URL each link resolves to, which can differ from the linked text.
    QTest::addColumn<QStringList>("urls");

    // The closing full stop is left out of both the linked text and the URL.
    QTest::newRow("web address ending a sentence")
        << QStringLiteral("см. http://example.com/a?b=1.")
        << QStringList{"http://example.com/a?b=1"} << QStringList{"http://example.com/a?b=1"};
    // In the URL the scheme and host are lowered but the path keeps its case, while the linked
    // text stays as typed.
    QTest::newRow("upper-case scheme")
        << QStringLiteral("HTTPS://EXAMPLE.COM/X") << QStringList{"HTTPS://EXAMPLE.COM/X"}
        << QStringList{"https://example.com/X"};
    QTest::newRow("www without scheme")
        << QStringLiteral("зайди на www.example.org, там всё") << QStringList{"www.example.org"}
        << QStringList{"http://www.example.org"};
    // The angle brackets are excluded, and mailto links need no slashes to count.
    QTest::newRow("two links, brackets")
        << QStringLiteral("<ftp://h/f> и mailto:a@b.c") << QStringList{"ftp://h/f", "mailto:a@b.c"}
        << QStringList{"ftp://h/f", "mailto:a@b.c"};
    QTest::newRow("scheme alone is no link")
        << QStringLiteral("http: and www. and file:") << QStringList{} << QStringList{};
    // The scheme must begin a word, so letters glued in front stop the match.
    QTest::newRow("scheme inside a word")
        << QStringLiteral("xhttp://a") << QStringList{} << QStringList{};
    QTest::newRow("no links") << QStringLiteral("Привет, как дела?") << QStringList{}
                              << QStringList{};
}

void TestPaneLinks::findsLinks()
{
    QFETCH(QString, text);
    QFETCH(QStringList, links);
    QFETCH(QStringList, urls);

    QStringList foundLinks;
    QStringList foundUrls;
    for (const PaneLink &link : FindPaneLinks(text)) {
        // Slicing the text by start and length checks the offsets themselves, not only the
        // resulting URL.
        foundLinks << text.mid(link.start, link.length);
        foundUrls << link.url.toString();
    }
    QCOMPARE(foundLinks, links);
    QCOMPARE(foundUrls, urls);
}

void TestPaneLinks::receivedFileNoteOpensTheSavedFile()
{
    // Mimics a received-file note, with the link as the last thing on the line and its spaces
    // percent-encoded.
    const QString note = QStringLiteral("↓ [12:00:00]: Принят файл \"отчёт 1.txt\" "
                                        "file:/home/u/Файлы%20Velmo%20Dispatch/отчёт%201.txt");
    const QList<PaneLink> links = FindPaneLinks(note);
    QCOMPARE(links.size(), 1);
    // The link ends at the last character, so nothing at the end of the path is cut off.
    QCOMPARE(links[0].start + links[0].length, note.size());
    QVERIFY(links[0].url.isLocalFile());
    // Decoding restores the spaces and Cyrillic letters of the local path.
    QCOMPARE(links[0].url.toLocalFile(),
             QStringLiteral("/home/u/Файлы Velmo Dispatch/отчёт 1.txt"));
}

void TestPaneLinks::linksThatWouldRunOpenTheirFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<bool>("opensFolder");
    QTest::newRow("document") << "report.txt" << false << false;
    // Either the owner-execute bit or a .desktop suffix in any letter case makes the link open the
    // folder.
    QTest::newRow("executable file") << "tool" << true << true;
    QTest::newRow("desktop entry") << "launch.desktop" << false << true;
    QTest::newRow("desktop entry, capitals") << "Launch.DESKTOP" << false << true;
    // An empty name stands for a path that is never created, and such a link is returned
    // unchanged.
    QTest::newRow("missing file") << "" << false << false;
}

void TestPaneLinks::linksThatWouldRunOpenTheirFolder()
{
    QFETCH(QString, name);
    QFETCH(bool, executable);
    QFETCH(bool, opensFolder);
    QTemporaryDir dir;
    // The missing-file row still needs a path, so it uses a name no branch ever creates.
    const QString path = dir.filePath(name.isEmpty() ? QStringLiteral("gone.txt") : name);
    if (!name.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Every created file gets the same shebang content, so content alone does not decide the
        // outcome; the document row proves that.
        file.write("#!/bin/sh\n");
        file.close();
        // The permission is added after close, through the path the QFile still holds.
        if (executable)
            file.setPermissions(file.permissions() | QFile::ExeOwner);
    }
    const QUrl link = QUrl::fromLocalFile(path);
    // The expected folder URL comes from dir.path(), which is the file's parent.
    QCOMPARE(LinkToOpen(link), opensFolder ? QUrl::fromLocalFile(dir.path()) : link);
    const QUrl web(QStringLiteral("https://example.org/tool"));
    // Links that are not local files pass through whatever their path looks like.
    QCOMPARE(LinkToOpen(web), web);
}

QTEST_MAIN(TestPaneLinks)
#include "test_pane_links.moc"
