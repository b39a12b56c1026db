/*
 * Checks the tag codec through QTest data-driven slots. Each *_data slot adds named columns and
 * rows, and QTest then runs the slot of the same name once per row; that slot fetches the columns
 * by name and compares one call. The rows fix the rules of GetTag: an exact, case-sensitive name,
 * the first opening and the first closing tag each searched from the start, and an empty result
 * for anything missing or out of order. They also fix that MakeTag does no escaping, and how
 * MakeTextEnvelope and HasContinuationMark behave. The slots share no state.
 */
#include "messaging/tag_codec.h"

#include <QTest>

using namespace velmo;

class TestTagCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void getTag_data();
    void getTag();
    void makeTagRoundTrip_data();
    void makeTagRoundTrip();
    void makeTagWritesValueUnchanged();
    void textEnvelope();
    void continuationMark_data();
    void continuationMark();
};

void TestTagCodec::getTag_data()
{
    // Column names and types must match the QFETCH lines in getTag, or the fetch fails at run
    // time.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString envelope = QStringLiteral("<FROM>PC7</FROM><MESSAGE>Hi</MESSAGE>");
    QTest::newRow("from") << "FROM" << envelope << "PC7";
    QTest::newRow("message") << "MESSAGE" << envelope << "Hi";
    QTest::newRow("missing element") << "DATE" << envelope << "";
    // Names are matched case-sensitively, so "from" finds nothing in an envelope that uses FROM.
    QTest::newRow("name case matters") << "from" << envelope << "";
    QTest::newRow("empty value") << "DATE"
                                 << "<DATE></DATE>"
                                 << "";
    // The value ends at the first closing tag, so the trailing "b</MESSAGE>" is ignored.
    QTest::newRow("first close wins") << "MESSAGE"
                                      << "<MESSAGE>a</MESSAGE>b</MESSAGE>"
                                      << "a";
    QTest::newRow("first of two elements") << "FROM"
                                           << "<FROM>one</FROM><FROM>two</FROM>"
                                           << "one";
    // Opening and closing tags are each searched from the start of the text; when the first
    // "</FROM>" lies before the first "<FROM>", the result is empty.
    QTest::newRow("close before open") << "FROM"
                                       << "</FROM>x<FROM>y"
                                       << "";
    // Although a well-formed "<FROM>y</FROM>" follows, the first close still precedes the first
    // open, so the result is empty rather than "y".
    QTest::newRow("close before open, both twice") << "FROM"
                                                   << "</FROM><FROM>y</FROM>"
                                                   << "";
    QTest::newRow("no closing tag") << "FROM"
                                    << "<FROM>PC7"
                                    << "";
    QTest::newRow("no opening tag") << "FROM"
                                    << "PC7</FROM>"
                                    << "";
    // The search includes the closing bracket, so "<FILE>" does not match inside "<FILE_SIZE>",
    // and the later FILE element is found.
    QTest::newRow("prefix name does not match longer name")
        << "FILE"
        << "<FILE_SIZE>10</FILE_SIZE><FILE>a.txt</FILE>"
        << "a.txt";
    QTest::newRow("longer name not matched by prefix")
        << "FILE_SIZE"
        << "<FILE>a.txt</FILE><FILE_SIZE>10</FILE_SIZE>"
        << "10";
    // Values come back raw: CRLF and any markup inside pass through unchanged.
    QTest::newRow("value with line breaks and markup")
        << "MESSAGE"
        << "<MESSAGE>line 1\r\n<b>line 2</b></MESSAGE>"
        << "line 1\r\n<b>line 2</b>";
    // The first <DATE> anywhere wins, even one nested inside the MESSAGE text, so the DATE
    // appended after the record is not the one read.
    QTest::newRow("date inside message supplies the date")
        << "DATE"
        << "<FROM>x</FROM><MESSAGE>t<DATE>1.1.2000</DATE></MESSAGE>\r\n<DATE>now</DATE>"
        << "1.1.2000";
    QTest::newRow("mixed-case name") << "Chars"
                                     << ":)<Chars>:-)</Chars><FileName>smile.gif</FileName>"
                                     << ":-)";
    QTest::newRow("russian value") << "MESSAGE"
                                   << "<MESSAGE>Привет</MESSAGE>"
                                   << "Привет";
    QTest::newRow("empty text") << "FROM"
                                << ""
                                << "";
}

void TestTagCodec::getTag()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // A missing or misordered element yields an empty string, the same as an element written with
    // an empty value.
    QCOMPARE(GetTag(name, text), expected);
}

void TestTagCodec::makeTagRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");

    QTest::newRow("plain") << "FROM"
                           << "PC7";
    QTest::newRow("empty") << "DATE"
                           << "";
    QTest::newRow("line breaks") << "MESSAGE"
                                 << "one\r\ntwo\nthree";
    // A value may hold '>' and another name's closing tag; only its own closing tag would cut it
    // short.
    QTest::newRow("greater-than and other names' tags") << "MESSAGE"
                                                        << "a > b </FROM>";
    QTest::newRow("russian") << "MESSAGE"
                             << "Передача запрещена.";
}

void TestTagCodec::makeTagRoundTrip()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    // MakeTag output is fed straight back to GetTag; the next check puts a CODE element first to
    // show that the search is not anchored at the start.
    const QString element = MakeTag(name, value);
    QCOMPARE(GetTag(name, element), value);
    // Elements of a record are found whatever comes before them.
    QCOMPARE(GetTag(name, MakeTag(QStringLiteral("CODE"), QStringLiteral("1")) + element), value);
}

void TestTagCodec::makeTagWritesValueUnchanged()
{
    QCOMPARE(MakeTag(QStringLiteral("FROM"), QStringLiteral("PC7")),
             QStringLiteral("<FROM>PC7</FROM>"));
    QCOMPARE(MakeTag(QStringLiteral("DATE"), QString()), QStringLiteral("<DATE></DATE>"));
    // No escaping: a value holding its own closing tag is written as it is and read back cut.
    const QString element = MakeTag(QStringLiteral("MESSAGE"), QStringLiteral("a</MESSAGE>b"));
    QCOMPARE(element, QStringLiteral("<MESSAGE>a</MESSAGE>b</MESSAGE>"));
    QCOMPARE(GetTag(QStringLiteral("MESSAGE"), element), QStringLiteral("a"));
}

void TestTagCodec::textEnvelope()
{
    // FROM comes before MESSAGE with no separator, and the message keeps its own CRLF.
    const QString envelope = MakeTextEnvelope(QStringLiteral("PC7"), QStringLiteral("Hi\r\nthere"));
    QCOMPARE(envelope, QStringLiteral("<FROM>PC7</FROM><MESSAGE>Hi\r\nthere</MESSAGE>"));

    // As queued by a receiver: the line end of the command line, then its DATE element.
    const QString queued =
        envelope + QStringLiteral("\r\n") + MakeTag(QStringLiteral("DATE"), QStringLiteral("now"));
    // The CRLF and DATE appended after the envelope leave FROM and MESSAGE intact; DATE here is
    // outside MESSAGE, so it is the first DATE found.
    QCOMPARE(GetTag(QStringLiteral("FROM"), queued), QStringLiteral("PC7"));
    QCOMPARE(GetTag(QStringLiteral("MESSAGE"), queued), QStringLiteral("Hi\r\nthere"));
    QCOMPARE(GetTag(QStringLiteral("DATE"), queued), QStringLiteral("now"));
}

void TestTagCodec::continuationMark_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("marked");

    // Only "-->" as the very last three characters counts; a trailing blank, a shorter arrow or a
    // mark in the middle do not.
    QTest::newRow("marked piece") << "first part-->" << true;
    QTest::newRow("mark alone") << "-->" << true;
    QTest::newRow("last piece") << "last part" << false;
    QTest::newRow("mark not at the end") << "a --> b" << false;
    QTest::newRow("trailing blank after mark") << "part--> " << false;
    QTest::newRow("incomplete mark") << "part->" << false;
    QTest::newRow("empty") << "" << false;
}

void TestTagCodec::continuationMark()
{
    QFETCH(QString, message);
    QFETCH(bool, marked);
    QCOMPARE(HasContinuationMark(message), marked);
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestTagCodec)
#include "test_tag_codec.moc"
