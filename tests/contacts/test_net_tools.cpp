/*
 * Unit tests for the contacts network helpers, run with Qt Test and mostly data-driven through the
 * matching _data slots. Tests that build a FakePlatform expect the helpers' name lookups,
 * workgroup listing and ICMP echoes to reach its fake resolver, browser and pinger for as long as
 * that object lives, and then check both the results and the requests the fakes recorded. Tests
 * without it use the real system resolver and real loopback sockets.
 */
#include "contacts/uNetTools.h"
#include "platform/fake/fake_platform.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace velmo {

class TestNetTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows define IsIP as exactly three dots with only ASCII digits between them, where parts
    // may be empty and are not range-checked; blanks, signs, letters and non-Latin digits all
    // reject.
    void isIP_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("ordinary address") << "192.168.0.1" << true;
        QTest::newRow("empty parts allowed") << "1..2.3" << true;
        QTest::newRow("numbers not range-checked") << "999.1.1.1" << true;
        QTest::newRow("dots only") << "..." << true;
        QTest::newRow("two dots") << "10.0.0" << false;
        QTest::newRow("four dots") << "1.2.3.4.5" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("trailing blank") << "192.168.0.1 " << false;
        QTest::newRow("leading minus") << "-1.2.3.4" << false;
        QTest::newRow("letters") << "a.b.c.d" << false;
        QTest::newRow("host name") << "pc1.lan.example.org" << false;
        QTest::newRow("non-Latin digits") << QString::fromUtf8("١.٢.٣.٤") << false;
    }
    void isIP()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(IsIP(text), expected);
    }

    void getIPByNameResolves_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("localhost") << "localhost"
                                   << "127.0.0.1";
        QTest::newRow("dotted address gives itself") << "10.1.2.3"
                                                     << "10.1.2.3";
    }
    void getIPByNameResolves()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // The sentinel proves that a successful lookup overwrites the output argument rather than
        // leaving it as it was.
        QString ip = QStringLiteral("unchanged");
        QVERIFY(GetIPByName(name, ip));
        QCOMPARE(ip, expected);
    }

    void getIPByNameFailureLeavesResultUnchanged_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("reserved invalid domain") << "no-such-host.invalid";
        QTest::newRow("empty") << "";
        // QChar(0) splits the name after "localhost", and the whole name must fail rather than
        // resolve the prefix before the NUL.
        QTest::newRow("embedded NUL") << QStringLiteral("localhost") + QChar(0) + "x";
    }
    void getIPByNameFailureLeavesResultUnchanged()
    {
        QFETCH(QString, name);
        // Starting from a real-looking address shows that a failed lookup leaves the output
        // argument exactly as it was.
        QString ip = QStringLiteral("10.9.9.9");
        QVERIFY(!GetIPByName(name, ip));
        QCOMPARE(ip, QStringLiteral("10.9.9.9"));
    }

    void getNameByIPOfLoopbackGivesItsName()
    {
        QCOMPARE(GetNameByIP(QStringLiteral("127.0.0.1")), QStringLiteral("localhost"));
    }

    void getNameByIPReverseLookupThroughResolver_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("expected");
        // The lookups column counts the reverse queries the fake resolver received, so 0 means the
        // text was rejected before any lookup; IPv6 text like "::1" counts as not an address.
        QTest::addColumn<int>("lookups");
        QTest::newRow("known address") << "10.0.0.7"
                                       << "pc5" << 1;
        QTest::newRow("no reverse entry") << "10.0.0.8"
                                          << "" << 1;
        QTest::newRow("not an address") << "pc5"
                                        << "" << 0;
        QTest::newRow("IPv6 text") << "::1"
                                   << "" << 0;
    }
    void getNameByIPReverseLookupThroughResolver()
    {
        QFETCH(QString, ip);
        QFETCH(QString, expected);
        QFETCH(int, lookups);
        FakePlatform fakes;
        fakes.nameResolver.addReverse(QHostAddress(QStringLiteral("10.0.0.7")),
                                      QStringLiteral("pc5"));
        QCOMPARE(GetNameByIP(ip), expected);
        QCOMPARE(fakes.nameResolver.reverseLookups().size(), lookups);
    }

    void getDomainListAppendsBrowserNames()
    {
        FakePlatform fakes;
        // The 53 given with the workgroups is expected back as GetDomainList's return value, and
        // the names are appended after the entries already in the list.
        fakes.networkBrowser.setWorkgroups({QStringLiteral("WORKGROUP"), QStringLiteral("OFFICE")},
                                           53);
        QStringList list{QStringLiteral("kept")};
        QCOMPARE(GetDomainList(list), 53);
        QCOMPARE(list, QStringList({"kept", "WORKGROUP", "OFFICE"}));
    }

    void getDomainListTakesAtMost255Names()
    {
        FakePlatform fakes;
        QStringList many;
        // 300 names exceed the limit, so the list must hold only the first 255, in order; with no
        // second argument to setWorkgroups the return is expected to be 0.
        for (int i = 0; i < 300; ++i)
            many.append(QStringLiteral("GROUP%1").arg(i));
        fakes.networkBrowser.setWorkgroups(many);
        QStringList list;
        QCOMPARE(GetDomainList(list), 0);
        QCOMPARE(list, many.first(255));
    }

    void getDomainListIsEmptyWithoutBackend()
    {
        // Without a FakePlatform the call must return 0 and append nothing.
        QStringList list;
        QCOMPARE(GetDomainList(list), 0);
        QVERIFY(list.isEmpty());
    }

    void pingHostSendsOneEchoToTheResolvedAddress_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::newRow("answered") << true;
        QTest::newRow("timed out") << false;
    }
    void pingHostSendsOneEchoToTheResolvedAddress()
    {
        QFETCH(bool, answers);
        FakePlatform fakes;
        const QHostAddress address(QStringLiteral("10.0.0.7"));
        fakes.nameResolver.addHost(QStringLiteral("pc5"), address);
        // When the address is not set as answering, the echo is expected to fail, so the result
        // must equal the row's flag.
        if (answers)
            fakes.icmpPinger.setAnswering(address);

        QCOMPARE(PingHost(QStringLiteral("pc5")), answers);
        const QList<FakeIcmpPinger::Request> requests = fakes.icmpPinger.requests();
        // Exactly one echo per call, carrying 64 data bytes, a 2000 ms timeout and the address the
        // name resolved to.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].target, address);
        QCOMPARE(requests[0].dataBytes, 64);
        QCOMPARE(requests[0].timeout, std::chrono::milliseconds(2000));
    }

    void pingHostOfUnresolvableNameSendsNothing()
    {
        FakePlatform fakes;
        // The default reply answers, so a false result can only come from the failed name lookup,
        // and the empty request list shows no echo was sent.
        fakes.icmpPinger.setDefaultReply(answered());
        QVERIFY(!PingHost(QStringLiteral("no-such-host")));
        QVERIFY(fakes.icmpPinger.requests().isEmpty());
    }

    void pingHostFailsWhenTheSystemRefusesTheEcho()
    {
        FakePlatform fakes;
        EchoReply refused;
        // An Unavailable outcome must count as failure even for a literal loopback address that
        // needs no lookup.
        refused.outcome = EchoReply::Outcome::Unavailable;
        fakes.icmpPinger.setDefaultReply(refused);
        QVERIFY(!PingHost(QStringLiteral("127.0.0.1")));
    }

    void checkTcpConnectWritesTheProbeLine()
    {
        QTcpServer server;
        // listen() with its default port binds a free port, read back with serverPort().
        QVERIFY(server.listen(QHostAddress::LocalHost));

        QVERIFY(CheckTCPConnect(QStringLiteral("127.0.0.1"), server.serverPort()));

        // CheckTCPConnect returns before the server accepts, so the connection waits in the
        // pending queue until this call takes it.
        QVERIFY(server.waitForNewConnection(5000));
        const std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
        QByteArray received;
        // Reading stops when the client disconnects or 5 s pass with no data; the readAll after
        // the loop collects bytes still buffered when the disconnect was seen.
        while (peer->state() == QAbstractSocket::ConnectedState && peer->waitForReadyRead(5000))
            received += peer->readAll();
        received += peer->readAll();
        QCOMPARE(received, QByteArray("<TCP_Connect>\r\n"));
    }

    void checkTcpConnectResolvesNames()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QVERIFY(CheckTCPConnect(QStringLiteral("localhost"), server.serverPort()));
    }

    void checkTcpConnectFailsOnAClosedPort()
    {
        quint16 closedPort = 0;
        {
            // The server closes at the end of this scope, so the port it had is expected to refuse
            // connections afterwards.
            QTcpServer server;
            QVERIFY(server.listen(QHostAddress::LocalHost));
            closedPort = server.serverPort();
        }
        QVERIFY(!CheckTCPConnect(QStringLiteral("127.0.0.1"), closedPort));
    }

    void checkTcpConnectFailsOnAnUnresolvableName()
    {
        // The default port argument is used, and the lookup of a reserved invalid domain must fail
        // first.
        QVERIFY(!CheckTCPConnect(QStringLiteral("no-such-host.invalid")));
    }

private:
    static EchoReply answered()
    {
        EchoReply reply;
        reply.outcome = EchoReply::Outcome::Answered;
        return reply;
    }
};

} // namespace velmo

// Runs the tests under a QCoreApplication without GUI; the moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(velmo::TestNetTools)
#include "test_net_tools.moc"
