/*
 * Tests an ICMP echo pinger against the loopback address, a host that never answers, and targets
 * it must refuse. Each test calls echo on one shared pinger with a target, a data size and a
 * timeout, then checks the outcome, sender, size, TTL and round trip in the returned EchoReply.
 * Tests that need a socket skip when the outcome is Unavailable. One test runs a silent echo on a
 * second thread while the main thread keeps pinging loopback, so two echoes share the pinger at
 * once.
 */
#include "platform/linux/linux_icmp_pinger.h"

#include <QElapsedTimer>
#include <QTest>

#include <future>

using namespace std::chrono_literals;

namespace velmo {

class TestIcmpPinger : public QObject
{
    Q_OBJECT

private:
    const QHostAddress loopback{QHostAddress::LocalHost};
    // One pinger serves every test and, in the concurrency test, two threads at the same time.
    LinuxIcmpPinger pinger;

    // Skips the calling test when this process may open no ICMP socket of either kind.
    bool icmpUnavailable(const EchoReply &reply)
    {
        return reply.outcome == EchoReply::Outcome::Unavailable;
    }

private Q_SLOTS:
    void loopbackAnswersWithTtlAndRoundTrip_data()
    {
        QTest::addColumn<int>("dataBytes");
        QTest::newRow("PingHost size") << 64;
        QTest::newRow("interactive ping size") << 32;
        QTest::newRow("no data") << 0;
        QTest::newRow("large") << 1400;
    }
    void loopbackAnswersWithTtlAndRoundTrip()
    {
        QFETCH(int, dataBytes);
        const EchoReply reply = pinger.echo(loopback, dataBytes, 2000ms);
        if (icmpUnavailable(reply))
            QSKIP(qPrintable("no ICMP socket may be opened: " + reply.errorText));

        QVERIFY2(reply.answered(), qPrintable(reply.errorText));
        QCOMPARE(reply.from, loopback);
        QCOMPARE(reply.dataBytes, dataBytes);
        QVERIFY2(reply.ttl > 0 && reply.ttl <= 255, qPrintable(QString::number(reply.ttl)));
        // The round trip must fit inside the 2000 ms timeout passed to echo.
        QVERIFY(reply.roundTripMs >= 0 && reply.roundTripMs < 2000);
    }

    // A raw ICMP socket sees every echo reply of the host: an echo that no one answers must
    // not take the replies that other echoes receive meanwhile.
    void silentHostIsNotAnsweredByOtherEchoes()
    {
        // A documentation address (RFC 5737): no host there answers.
        const QHostAddress silentHost(QStringLiteral("198.51.100.250"));
        QElapsedTimer clock;
        clock.start();
        auto silent = std::async(
            std::launch::async, [this, silentHost] { return pinger.echo(silentHost, 64, 1000ms); });
        // Polling every 10 ms keeps loopback replies arriving for the whole second the silent echo
        // listens.
        while (silent.wait_for(10ms) != std::future_status::ready) {
            const EchoReply other = pinger.echo(loopback, 64, 2000ms);
            if (icmpUnavailable(other))
                QSKIP("no ICMP socket may be opened");
            QVERIFY2(other.answered(), qPrintable(other.errorText));
        }

        const EchoReply reply = silent.get();
        QVERIFY2(!reply.answered(), qPrintable(reply.from.toString()));
        // The silent echo times out after 1000 ms, and at most one 2000 ms loopback echo can still
        // be running when it finishes, so 3000 ms bounds the total.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    }

    void refusesWhatItCannotSend_data()
    {
        QTest::addColumn<QHostAddress>("target");
        QTest::addColumn<int>("dataBytes");
        QTest::newRow("IPv6 target") << QHostAddress(QHostAddress::LocalHostIPv6) << 64;
        QTest::newRow("null address") << QHostAddress() << 64;
        QTest::newRow("negative size") << QHostAddress(QHostAddress::LocalHost) << -1;
        // 70000 data bytes cannot fit in one IPv4 datagram, whose limit is 65535 bytes.
        QTest::newRow("beyond one datagram") << QHostAddress(QHostAddress::LocalHost) << 70000;
    }
    void refusesWhatItCannotSend()
    {
        QFETCH(QHostAddress, target);
        QFETCH(int, dataBytes);
        const EchoReply reply = pinger.echo(target, dataBytes, 2000ms);
        // Refusal must be reported as Failed, not Unavailable, so these rows never skip.
        QCOMPARE(reply.outcome, EchoReply::Outcome::Failed);
        QVERIFY(reply.errorCode != 0);
        QVERIFY(!reply.errorText.isEmpty());
    }
};

} // namespace velmo

// Runs the tests under a core application with no GUI.
QTEST_GUILESS_MAIN(velmo::TestIcmpPinger)
#include "test_icmp_pinger.moc"
