/*
 * Qt Test cases for the Linux sound player. SquareWave is checked for buffer size, two-level
 * sample shape and frequency across a data table, then for empty results on zero input.
 * QtSoundPlayer is checked for blocking tone playback and for concurrent use from several
 * std::threads. Each slot builds its own objects, so no state carries between cases.
 */
#include "platform/linux/qt_sound_player.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

#include <thread>
#include <vector>

using namespace velmo;
using namespace std::chrono_literals;

class TestQtSoundPlayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row feeds one run of squareWave. Rates from 8000 to 48000 and one or two channels cover
    // mono and interleaved stereo, and the 3000 Hz, 20 ms row expects only 2 * 3000 * 20 / 1000 =
    // 120 sign changes.
    void squareWave_data()
    {
        QTest::addColumn<int>("frequencyHz");
        QTest::addColumn<int>("durationMs");
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<int>("channels");

        QTest::newRow("beep command, mono") << 500 << 100 << 44100 << 1;
        QTest::newRow("beep command, stereo") << 500 << 100 << 48000 << 2;
        QTest::newRow("low tone") << 37 << 1000 << 8000 << 1;
        QTest::newRow("high tone") << 3000 << 20 << 48000 << 2;
    }
    void squareWave()
    {
        QFETCH(int, frequencyHz);
        QFETCH(int, durationMs);
        QFETCH(int, sampleRate);
        QFETCH(int, channels);

        const QByteArray wave =
            SquareWave(frequencyHz, std::chrono::milliseconds(durationMs), sampleRate, channels);
        // Frames are whole sample instants, truncated by integer division. For example, 44100 Hz
        // for 100 ms gives 4410 frames, which at one channel and 2-byte qint16 samples is 8820
        // bytes.
        const qsizetype frames = qsizetype(sampleRate) * durationMs / 1000;
        QCOMPARE(wave.size(), frames * channels * qsizetype(sizeof(qint16)));

        // Samples are interleaved, so index frame * channels is the first channel of each frame.
        const auto *samples = reinterpret_cast<const qint16 *>(wave.constData());
        int signChanges = 0;
        for (qsizetype frame = 0; frame < frames; ++frame) {
            const qint16 first = samples[frame * channels];
            // Every first-channel sample must be nonzero and as large as the very first one, so
            // the wave holds just +A and -A.
            QVERIFY(first != 0 && qAbs(first) == qAbs(samples[0])); // two levels only
            for (int channel = 1; channel < channels; ++channel)
                QCOMPARE(samples[frame * channels + channel], first);
            // A change is counted whenever the first channel's sign differs from the previous
            // frame's.
            if (frame > 0 && (first > 0) != (samples[(frame - 1) * channels] > 0))
                ++signChanges;
        }
        // Two sign changes per period give the asked frequency.
        const int expected = 2 * frequencyHz * durationMs / 1000;
        // One edge of slack covers periods that are not a whole number of frames. For example,
        // 8000 / 37 is not whole, and that row expects 74 changes.
        QVERIFY2(qAbs(signChanges - expected) <= 1,
                 qPrintable(QStringLiteral("%1 sign changes").arg(signChanges)));
    }

    void squareWaveOfNothing()
    {
        // A zero duration, a zero frequency or a zero sample rate each give an empty buffer.
        QVERIFY(SquareWave(500, 0ms, 44100, 1).isEmpty());
        QVERIFY(SquareWave(0, 100ms, 44100, 1).isEmpty());
        QVERIFY(SquareWave(500, 100ms, 0, 1).isEmpty());
    }

    void toneTakesItsDuration()
    {
        QtSoundPlayer player;
        QElapsedTimer timer;
        timer.start();
        // The check expects playTone to block until the tone has lasted at least its duration in
        // milliseconds.
        player.playTone(500, 120ms);
        QVERIFY(timer.elapsed() >= 120);
    }

    // Threads of all kinds call at once, and the player goes away with work still queued.
    void callableFromAnyThread()
    {
        // Any Qt warning whose text matches "thread", in any case, fails the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("thread"),
                                                QRegularExpression::CaseInsensitiveOption));
        // Three rounds repeat construction and destruction so that teardown with queued work is
        // exercised more than once.
        for (int round = 0; round < 3; ++round) {
            QtSoundPlayer player;
            std::vector<std::thread> callers;
            for (int i = 0; i < 4; ++i) {
                // The lambda captures the player by reference, so every caller is joined before
                // the round's player is destroyed.
                callers.emplace_back([&player] {
                    // The path does not exist; only concurrent calling is under test here, not
                    // sound output.
                    player.playFile(QStringLiteral("/no/such/sound.wav"));
                    player.playTone(440, 10ms);
                });
            }
            // The main thread calls at the same time as the four workers.
            player.playFile(QStringLiteral("/no/such/sound.wav"));
            for (std::thread &caller : callers)
                caller.join();
        }
    }
};

QTEST_MAIN(TestQtSoundPlayer)
#include "test_qt_sound_player.moc"
