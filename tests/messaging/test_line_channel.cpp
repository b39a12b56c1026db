/*
 * Checks LineReader and LineWriter at the byte level against an in-memory QBuffer, and against a
 * connected loopback TCP pair for time-outs, peer closes and large transfers. Each reader case
 * feeds fixed bytes and calls readLine, readSome or readTextUntilClosed in a set order. It then
 * checks both the ChannelResult value and its ChannelError. Every data-driven case pairs an _data
 * function that declares columns and rows with a body that fetches them by name, so the column
 * names and types must match between the two. Socket cases write, and usually close, the client
 * side before reading the accepted side.
 */
#include "messaging/line_channel.h"

#include <QBuffer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace velmo;

// Lets ChannelError serve as a QTest column type and a QFETCH target; without it
// addColumn<ChannelError> does not compile.
Q_DECLARE_METATYPE(velmo::ChannelError)

namespace {

// A connected loopback pair in this thread: the kernel buffers what one side writes, so the
// other side's blocking reads see it without a second thread.
struct LoopbackPair
{
    QTcpServer server;
    QTcpSocket client;
    // Server-side end of the pair; it is null until connect() succeeds and is owned here rather
    // than by the server.
    std::unique_ptr<QTcpSocket> accepted;

    // Listens on an ephemeral port (0), connects the client and waits up to 5 s each for the
    // connection and for the server's accept. On any failure it returns false with accepted still
    // null, so callers must check the result before dereferencing accepted.
    bool connect()
    {
        if (!server.listen(QHostAddress::LocalHost, 0))
            return false;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        if (!client.waitForConnected(5000) || !server.waitForNewConnection(5000))
            return false;
        accepted.reset(server.nextPendingConnection());
        // QTcpServer makes pending connections its children; detaching stops the server from
        // deleting the socket the unique_ptr also owns. Members are destroyed in reverse order, so
        // accepted goes first.
        accepted->setParent(nullptr);
        return true;
    }

    // Closing the client makes the accepted side see end of stream after the bytes already sent.
    // The wait happens only when the disconnect did not finish at once.
    void closeClient()
    {
        client.disconnectFromHost();
        if (client.state() != QAbstractSocket::UnconnectedState)
            client.waitForDisconnected(5000);
    }
};

// QByteArray takes the size first and the fill character second; this helper keeps that order out
// of the test rows.
QByteArray Repeated(char c, qsizetype count)
{
    return QByteArray(count, c);
}

} // namespace

// Every private slot runs as one test function; the slots with a matching _data slot run once per
// row.
class TestLineChannel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readLines_data();
    void readLines();
    void bytesAfterLineStayUnread();
    void readTextUntilClosed_data();
    void readTextUntilClosed();
    void readSomeAtEndOfStream();
    void readFromClosedDevice();
    void writeLine_data();
    void writeLine();

    void socketMessageReadToClose();
    void socketCloseMidLine();
    void socketIdleTimeout();
    void socketLineTooLongWithoutLf();
    void socketStreamTooLong();
    void socketRawBytesAfterCommandLine();
};

// Each row gives raw input, the lines readLine must return in order, and the error the next
// readLine must report once they are used up. The kMaxLineBytes rows show that the limit counts
// line content without the LF and one final CR. max + "\r\n" passes, but in max + "\r\r\n" the
// first CR is content, making kMaxLineBytes + 1 bytes and LineTooLong.
void TestLineChannel::readLines_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<ChannelError>("errorAfterLines");

    const QByteArray max = Repeated('x', kMaxLineBytes);
    const QString maxText = QString::fromLatin1(max);

    QTest::newRow("lf") << QByteArray("one\ntwo\n") << QStringList{"one", "two"}
                        << ChannelError::Closed;
    QTest::newRow("cr lf") << QByteArray("one\r\ntwo\r\n") << QStringList{"one", "two"}
                           << ChannelError::Closed;
    // CRLF ends the first empty line and the bare LF ends the second.
    QTest::newRow("empty lines") << QByteArray("\r\n\n") << QStringList{"", ""}
                                 << ChannelError::Closed;
    // Only a CR directly before the LF is dropped; a CR elsewhere stays in the text.
    QTest::newRow("lone cr kept") << QByteArray("a\rb\r\n") << QStringList{"a\rb"}
                                  << ChannelError::Closed;
    QTest::newRow("only the last cr dropped")
        << QByteArray("a\r\r\n") << QStringList{"a\r"} << ChannelError::Closed;
    QTest::newRow("utf-8") << QByteArray("<VLM_MESSAGE>\r\nПривет\r\n")
                           << QStringList{"<VLM_MESSAGE>", "Привет"} << ChannelError::Closed;
    // Each bad byte becomes one U+FFFD: 0xff, and 0xc3 whose continuation byte never comes because
    // 'z' follows it.
    QTest::newRow("invalid utf-8 replaced")
        << QByteArray("a\xff\xc3z\r\n") << QStringList{"a\uFFFD\uFFFDz"} << ChannelError::Closed;
    // A partial line at end of stream is dropped, not returned, and the read reports Closed.
    QTest::newRow("end mid-line") << QByteArray("one\r\ntw") << QStringList{"one"}
                                  << ChannelError::Closed;
    // A CR with no LF after it does not complete a line.
    QTest::newRow("end after cr") << QByteArray("one\r") << QStringList{} << ChannelError::Closed;
    QTest::newRow("empty stream") << QByteArray() << QStringList{} << ChannelError::Closed;

    QTest::newRow("16384 bytes, lf") << max + "\nnext\n"
                                     << QStringList{maxText, "next"} << ChannelError::Closed;
    QTest::newRow("16384 bytes, cr lf") << max + "\r\nnext\n"
                                        << QStringList{maxText, "next"} << ChannelError::Closed;
    // The trailing CR still waiting for an LF is not counted toward the limit, so this ends as
    // Closed rather than LineTooLong.
    QTest::newRow("16384 bytes, cr, then end")
        << max + "\r" << QStringList{} << ChannelError::Closed;
    QTest::newRow("16385 bytes, lf") << max + "y\n" << QStringList{} << ChannelError::LineTooLong;
    QTest::newRow("16385 bytes ending in cr, lf") << max + "\r\r\n"
                                                  << QStringList{} << ChannelError::LineTooLong;
    QTest::newRow("16385 bytes, cr lf") << max + "y\r\n"
                                        << QStringList{} << ChannelError::LineTooLong;
    // LineTooLong is reported once the limit is passed, even though no line end ever arrives.
    QTest::newRow("16385 bytes, no line end")
        << max + "y" << QStringList{} << ChannelError::LineTooLong;
    // The good line before the overlong one is still delivered before the error.
    QTest::newRow("long line after a short one") << "ok\n" + max + max + "\n"
                                                 << QStringList{"ok"} << ChannelError::LineTooLong;
}

// Reads exactly lines.size() lines, each of which must succeed, then one more. That last read must
// carry the row's error, a non-empty errorString and an empty value, so a failure never returns
// partial text.
void TestLineChannel::readLines()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, lines);
    QFETCH(ChannelError, errorAfterLines);

    // QBuffer refers to input instead of copying it, so input must outlive buffer; declaring it
    // first as a local ensures that.
    QBuffer buffer(&input);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    LineReader reader(buffer);
    for (const QString &expected : lines) {
        const ChannelResult<QString> line = reader.readLine();
        QVERIFY2(line.ok(), qPrintable(line.errorString));
        QCOMPARE(line.value, expected);
    }
    const ChannelResult<QString> last = reader.readLine();
    QCOMPARE(last.error, errorAfterLines);
    QVERIFY(!last.errorString.isEmpty());
    QVERIFY(last.value.isEmpty());
}

// LineReader must not read ahead past the line it returns. After two readLine calls the device
// itself still holds the raw tail, with its own CRLF and non-UTF-8 bytes, so a caller can switch
// from lines to raw bytes on the same device.
void TestLineChannel::bytesAfterLineStayUnread()
{
    // The explicit length 4 is needed because the literal starts with a NUL, where the char*
    // constructor would stop.
    const QByteArray raw = QByteArray("\x00\x01\r\n", 4) + "\xff raw";
    QByteArray input = "<VLM_FILE>\r\n<FROM>PC7</FROM>\r\n" + raw;
    QBuffer buffer(&input);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    LineReader reader(buffer);

    QCOMPARE(reader.readLine().value, QStringLiteral("<VLM_FILE>"));
    QCOMPARE(reader.readLine().value, QStringLiteral("<FROM>PC7</FROM>"));
    QCOMPARE(buffer.readAll(), raw);
}

// The bound is inclusive: 10 bytes under a bound of 10 succeed, while 11 give TooMuchData with
// empty text. Inner CR and LF are kept as sent. Decoding covers the whole stream, so the two-byte
// character under a bound of 2 still comes out as one character.
void TestLineChannel::readTextUntilClosed_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<ChannelError>("error");
    QTest::addColumn<QString>("text");

    const QByteArray message("<FROM>PC7</FROM><MESSAGE>line 1\r\nline 2\nПока</MESSAGE>\r\n");
    QTest::newRow("multi-line message kept whole")
        << message << kMaxStreamTextBytes << ChannelError::None << QString::fromUtf8(message);
    // Unlike readLine, an empty stream here is success with empty text, not Closed.
    QTest::newRow("nothing before the close")
        << QByteArray() << qint64(10) << ChannelError::None << QString();
    QTest::newRow("exactly the bound")
        << Repeated('a', 10) << qint64(10) << ChannelError::None << QStringLiteral("aaaaaaaaaa");
    QTest::newRow("one byte over the bound")
        << Repeated('a', 11) << qint64(10) << ChannelError::TooMuchData << QString();
    QTest::newRow("invalid utf-8 replaced")
        << QByteArray("\xfe!") << qint64(10) << ChannelError::None << QStringLiteral("\uFFFD!");
    QTest::newRow("multi-byte character across the whole stream")
        << QByteArray("\xd0\x9f") << qint64(2) << ChannelError::None << QStringLiteral("П");
}

void TestLineChannel::readTextUntilClosed()
{
    QFETCH(QByteArray, input);
    QFETCH(qint64, maxBytes);
    QFETCH(ChannelError, error);
    QFETCH(QString, text);

    QBuffer buffer(&input);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const ChannelResult<QString> result = LineReader(buffer).readTextUntilClosed(maxBytes);
    QCOMPARE(result.error, error);
    QCOMPARE(result.value, text);
}

// readSome returns at most the requested count, then the short remainder. At end of stream it
// returns success with an empty value, which is the end marker that the raw-byte loop further down
// stops on.
void TestLineChannel::readSomeAtEndOfStream()
{
    QByteArray input("abcdef");
    QBuffer buffer(&input);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    LineReader reader(buffer);

    QCOMPARE(reader.readSome(4).value, QByteArray("abcd"));
    QCOMPARE(reader.readSome(4).value, QByteArray("ef"));
    const ChannelResult<QByteArray> end = reader.readSome(4);
    QVERIFY(end.ok());
    QVERIFY(end.value.isEmpty());
}

// The buffer is never opened, so both kinds of read fail with DeviceError rather than Closed.
void TestLineChannel::readFromClosedDevice()
{
    QBuffer buffer;
    LineReader reader(buffer);
    QCOMPARE(reader.readLine().error, ChannelError::DeviceError);
    QCOMPARE(reader.readSome(1).error, ChannelError::DeviceError);
}

// writeLine encodes as UTF-8 with no byte-order mark and appends CRLF. CR and LF inside the text
// are written unchanged, so they reach the peer as extra line breaks.
void TestLineChannel::writeLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("header") << "<VLM_MESSAGE>" << QByteArray("<VLM_MESSAGE>\r\n");
    QTest::newRow("empty") << "" << QByteArray("\r\n");
    QTest::newRow("utf-8 without bom") << "Привет"
                                       << QByteArray("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2"
                                                     "\xd0\xb5\xd1\x82\r\n");
    QTest::newRow("line breaks inside kept") << "a\r\nb\nc" << QByteArray("a\r\nb\nc\r\n");
}

void TestLineChannel::writeLine()
{
    QFETCH(QString, line);
    QFETCH(QByteArray, bytes);

    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    const ChannelStatus status = LineWriter(buffer).writeLine(line);
    QVERIFY2(status.ok(), qPrintable(status.errorString));
    QCOMPARE(buffer.data(), bytes);
}

// Shows readLine and readTextUntilClosed sharing one reader. The header comes off as a line, and
// the rest, including its inner CRLF and the CRLF that writeLine added, comes back whole.
void TestLineChannel::socketMessageReadToClose()
{
    LoopbackPair pair;
    QVERIFY(pair.connect());

    LineWriter writer(pair.client);
    const QString envelope =
        QStringLiteral("<FROM>PC7</FROM><MESSAGE>строка 1\r\nline 2</MESSAGE>");
    QVERIFY(writer.writeLine(QStringLiteral("<VLM_MESSAGE>")).ok());
    QVERIFY(writer.writeLine(envelope).ok());
    // Closing before reading lets readTextUntilClosed see the end of stream after the buffered
    // data instead of waiting for its 5 s limit.
    pair.closeClient();

    LineReader reader(*pair.accepted);
    QCOMPARE(reader.readLine(5000).value, QStringLiteral("<VLM_MESSAGE>"));
    const ChannelResult<QString> text = reader.readTextUntilClosed(kMaxStreamTextBytes, 5000);
    QVERIFY2(text.ok(), qPrintable(text.errorString));
    QCOMPARE(text.value, envelope + QStringLiteral("\r\n"));
}

void TestLineChannel::socketCloseMidLine()
{
    LoopbackPair pair;
    QVERIFY(pair.connect());
    // writeBytes sends the bytes as given, with no CRLF added, so the second line stays
    // unfinished.
    QVERIFY(LineWriter(pair.client).writeBytes("<STATUS>\r\n<CODE>1</CO").ok());
    pair.closeClient();

    LineReader reader(*pair.accepted);
    QCOMPARE(reader.readLine(5000).value, QStringLiteral("<STATUS>"));
    const ChannelResult<QString> cut = reader.readLine(5000);
    // The cut line is discarded and reported as Closed, as in the "end mid-line" buffer row.
    QCOMPARE(cut.error, ChannelError::Closed);
}

// Uses 50 ms waits to force time-outs, then longer waits that must succeed. This checks that a
// time-out leaves the reader usable and loses no bytes.
void TestLineChannel::socketIdleTimeout()
{
    LoopbackPair pair;
    QVERIFY(pair.connect());
    LineWriter writer(pair.client);
    QVERIFY(writer.writeBytes("no line end yet").ok());

    LineReader reader(*pair.accepted);
    // Data is waiting but no line end, so the read gives up on time rather than returning the
    // partial text.
    QCOMPARE(reader.readLine(50).error, ChannelError::Timeout);

    // A time-out consumes nothing: the line completes once its end arrives.
    QVERIFY(writer.writeBytes("\r\n").ok());
    QCOMPARE(reader.readLine(5000).value, QStringLiteral("no line end yet"));

    // A peer that neither writes nor closes.
    QCOMPARE(reader.readTextUntilClosed(kMaxStreamTextBytes, 50).error, ChannelError::Timeout);
    // Nothing arrives at all here, and readSome also reports Timeout rather than an empty success,
    // which would mean end of stream.
    QCOMPARE(reader.readSome(10, 50).error, ChannelError::Timeout);

    // The close that follows a time-out is still seen as the end of the stream.
    pair.closeClient();
    // An empty success here is end of stream, not a time-out.
    const ChannelResult<QByteArray> end = reader.readSome(10, 5000);
    QVERIFY2(end.ok(), qPrintable(end.errorString));
    QVERIFY(end.value.isEmpty());
}

void TestLineChannel::socketLineTooLongWithoutLf()
{
    LoopbackPair pair;
    QVERIFY(pair.connect());
    // The peer keeps the connection open: the reader must give up on the size alone.
    QVERIFY(LineWriter(pair.client).writeBytes(Repeated('x', 3 * kMaxLineBytes)).ok());

    LineReader reader(*pair.accepted);
    // The client is never closed, so only the size limit can end this read within the 5 s wait.
    QCOMPARE(reader.readLine(5000).error, ChannelError::LineTooLong);
}

// 5000 bytes are sent against a bound of 1000 with the client left open, so TooMuchData must come
// from counting and not from reaching the end.
void TestLineChannel::socketStreamTooLong()
{
    LoopbackPair pair;
    QVERIFY(pair.connect());
    QVERIFY(LineWriter(pair.client).writeBytes(Repeated('x', 5000)).ok());

    LineReader reader(*pair.accepted);
    QCOMPARE(reader.readTextUntilClosed(1000, 5000).error, ChannelError::TooMuchData);
}

// A long binary payload after two command lines checks that line reads stop exactly at the line
// end and that readSome then returns every raw byte once, in order.
void TestLineChannel::socketRawBytesAfterCommandLine()
{
    LoopbackPair pair;
    QVERIFY(pair.connect());
    QByteArray data;
    // Byte values run 0 to 250 and repeat every 251 bytes, a period that does not divide the 4096
    // chunk size, so a dropped or repeated chunk would change the result.
    for (int i = 0; i < 100000; ++i)
        data += char(i % 251);
    LineWriter writer(pair.client);
    QVERIFY(writer.writeLine(QStringLiteral("<VLM_FILE>")).ok());
    QVERIFY(writer.writeLine(QStringLiteral("<FROM>PC7</FROM>")).ok());
    QVERIFY(writer.writeBytes(data).ok());
    pair.closeClient();

    LineReader reader(*pair.accepted);
    QCOMPARE(reader.readLine(5000).value, QStringLiteral("<VLM_FILE>"));
    QCOMPARE(reader.readLine(5000).value, QStringLiteral("<FROM>PC7</FROM>"));
    QByteArray received;
    // Stops on readSome's empty success, which the close from closeClient produces; each chunk
    // must also respect the requested maximum.
    for (;;) {
        const ChannelResult<QByteArray> chunk = reader.readSome(4096, 5000);
        QVERIFY2(chunk.ok(), qPrintable(chunk.errorString));
        if (chunk.value.isEmpty())
            break;
        QVERIFY(chunk.value.size() <= 4096);
        received += chunk.value;
    }
    QCOMPARE(received, data);
}

QTEST_GUILESS_MAIN(TestLineChannel)
#include "test_line_channel.moc"
