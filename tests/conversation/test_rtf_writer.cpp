#include "conversation/rtf_writer.h"

#include <QImage>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

using namespace velmo;

class TestRtfWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void escapesText_data();
    void escapesText();
    void writesColouredBoldParagraphs();
    void documentKeepsColourAndWeightOfEachFragment();
};

void TestRtfWriter::escapesText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("rtf");

    QTest::newRow("plain ASCII") << QStringLiteral("Hello, world!") << QByteArray("Hello, world!");
    QTest::newRow("backslash") << QStringLiteral("C:\\dir\\") << QByteArray("C:\\\\dir\\\\");
    QTest::newRow("braces") << QStringLiteral("{x}") << QByteArray("\\{x\\}");
    QTest::newRow("control word look-alike") << QStringLiteral("\\par") << QByteArray("\\\\par");
    QTest::newRow("Cyrillic") << QStringLiteral("Привет")
                              << QByteArray("\\u1055?\\u1088?\\u1080?\\u1074?\\u1077?\\u1090?");
    // U+FF01 is 65281, above the signed 16-bit range, so it is written as 65281 - 65536 = -255.
    QTest::newRow("unit above 0x7FFF is negative")
        << QStringLiteral("\uFF01") << QByteArray("\\u-255?");
    // U+1F600 is stored as the units D83D (55357) and DE00 (56832), which become 55357 - 65536 =
    // -10179 and 56832 - 65536 = -8704.
    QTest::newRow("surrogate pair as two units")
        << QString::fromUcs4(U"\U0001F600") << QByteArray("\\u-10179?\\u-8704?");
    QTest::newRow("line break and tab")
        << QStringLiteral("a\nb\tc") << QByteArray("a\\line b\\tab c");
    // The input has \x01 and \r between the letters and neither leaves anything in the output,
    // while \n and \t in the row above become control words.
    QTest::newRow("other control characters dropped")
        << QStringLiteral("a\x01\rb") << QByteArray("ab");
}

void TestRtfWriter::escapesText()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, rtf);
    QCOMPARE(RtfWriter::escapeText(text), rtf);
}

void TestRtfWriter::writesColouredBoldParagraphs()
{
    // The size is given in points and appears as \fs20 in the expected header, so RTF holds it in
    // half-points.
    RtfWriter writer(QStringLiteral("MS Sans Serif"), 10);
    writer.addParagraph(QStringLiteral("Аня [12:00:00]:"), QColor(0, 0, 128), true);
    writer.addParagraph(QStringLiteral("{a\\b}"), QColor(0, 0, 128), false);
    writer.addParagraph(QStringLiteral("ok"), QColor(255, 0, 0), false);
    // An empty paragraph with an invalid colour gives a bare \par with no group and adds no entry
    // to the colour table.
    writer.addParagraph(QString(), QColor(), false);

    // The colour table starts with an empty default entry. Navy is used twice but listed once as
    // \cf1, and red follows as \cf2, so entries are numbered in order of first use.
    const QByteArray expected = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil MS Sans Serif;}}\r\n"
                                "{\\colortbl ;\\red0\\green0\\blue128;\\red255\\green0\\blue0;}\r\n"
                                "\\viewkind4\\uc1\\pard\\f0\\fs20\r\n"
                                "{\\cf1\\b \\u1040?\\u1085?\\u1103? [12:00:00]:}\\par\r\n"
                                "{\\cf1 \\{a\\\\b\\}}\\par\r\n"
                                "{\\cf2 ok}\\par\r\n"
                                "\\par\r\n"
                                "}\r\n";
    QCOMPARE(writer.toRtf(), expected);
}

void TestRtfWriter::documentKeepsColourAndWeightOfEachFragment()
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat bold;
    bold.setForeground(QColor(0, 0, 255));
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("me:"), bold);
    cursor.insertBlock();
    QTextCharFormat plain;
    plain.setForeground(QColor(0, 128, 0));
    cursor.insertText(QStringLiteral("a "), plain);
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("smile")),
                         QImage(4, 4, QImage::Format_RGB32));
    cursor.insertImage(QStringLiteral("smile"));
    cursor.insertText(QStringLiteral("b"), bold);

    // Size 12 is expected as \fs24, twice the point size.
    const QByteArray rtf = DocumentToRtf(document, QStringLiteral("Arial"), 12);
    QVERIFY(rtf.contains("{\\fonttbl{\\f0\\fnil Arial;}}"));
    QVERIFY(rtf.contains("{\\colortbl ;\\red0\\green0\\blue255;\\red0\\green128\\blue0;}"));
    QVERIFY(rtf.contains("\\fs24"));
    // The image between "a " and "b" adds nothing between their groups. Blue is reused as \cf1 for
    // the second bold fragment, and the block break ends the first paragraph with \par. On
    // failure, QVERIFY2 prints the RTF.
    QVERIFY2(rtf.contains("{\\cf1\\b me:}\\par\r\n{\\cf2 a }{\\cf1\\b b}\\par\r\n"), rtf);
}

QTEST_MAIN(TestRtfWriter)
#include "test_rtf_writer.moc"
