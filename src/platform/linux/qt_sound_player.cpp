/*
 * Plays tones and WAV files through Qt Multimedia on a dedicated thread. Public calls post work to
 * an Engine living there, so audio objects are created and deleted on that thread; each tone or
 * file gets its own sink or sound effect, deleted when playback ends or fails. Tones are square
 * waves generated in the device's format.
 */
#include "platform/linux/qt_sound_player.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include <algorithm>

namespace velmo {

namespace {

// A quarter of full scale: a signal, not a blast.
constexpr qint16 kAmplitude = 8192;
constexpr int kFallbackSampleRate = 44100;
constexpr int kDefaultToneHz = 880;
constexpr std::chrono::milliseconds kDefaultToneLength{150};

} // namespace

QByteArray SquareWave(int frequencyHz, std::chrono::milliseconds duration, int sampleRate,
                      int channelCount)
{
    if (frequencyHz <= 0 || sampleRate <= 0 || channelCount <= 0 || duration.count() <= 0)
        return {};
    // Frames truncate, e.g. 44100 Hz for 150 ms gives 6615 frames.
    const qint64 frames = qint64(sampleRate) * duration.count() / 1000;
    QByteArray samples(frames * channelCount * qsizetype(sizeof(qint16)), Qt::Uninitialized);
    auto *out = reinterpret_cast<qint16 *>(samples.data());
    for (qint64 frame = 0; frame < frames; ++frame) {
        // The half period the frame falls in decides the sign.
        const bool high = (frame * 2 * frequencyHz / sampleRate) % 2 == 0;
        const qint16 value = high ? kAmplitude : qint16(-kAmplitude);
        for (int channel = 0; channel < channelCount; ++channel)
            *out++ = value;
    }
    return samples;
}

class QtSoundPlayer::Engine final : public QObject
{
public:
    void startTone(int frequencyHz, std::chrono::milliseconds duration)
    {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return;
        // Keeps the device's preferred rate and channels but forces 16-bit samples, as SquareWave
        // writes; if refused, tries 44.1 kHz mono, and gives up silently if that is refused too.
        QAudioFormat format = device.preferredFormat();
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format)) {
            format.setSampleRate(kFallbackSampleRate);
            format.setChannelCount(1);
            if (!device.isFormatSupported(format))
                return;
        }
        // Buffer and sink are children of the Engine, so any still alive are deleted with it.
        auto *buffer = new QBuffer(this);
        buffer->setData(
            SquareWave(frequencyHz, duration, format.sampleRate(), format.channelCount()));
        buffer->open(QIODevice::ReadOnly);
        auto *sink = new QAudioSink(device, format, this);
        connect(sink, &QAudioSink::stateChanged, this, [sink, buffer](QAudio::State state) {
            // Idle: the buffer has been played out.
            if (state == QAudio::IdleState || state == QAudio::StoppedState) {
                // Disconnected first, so the state change stop() causes does not run this cleanup
                // a second time.
                sink->disconnect();
                sink->stop();
                sink->deleteLater();
                buffer->deleteLater();
            }
        });
        sink->start(buffer);
    }

    void startFile(const QString &path)
    {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return;
        auto *effect = new QSoundEffect(device, this);
        // A file that fails to load is replaced by an 880 Hz, 150 ms tone.
        connect(effect, &QSoundEffect::statusChanged, this, [this, effect] {
            if (effect->status() != QSoundEffect::Error)
                return;
            effect->deleteLater();
            startTone(kDefaultToneHz, kDefaultToneLength);
        });
        // Deleted once playing turns false, after the sound has run out.
        connect(effect, &QSoundEffect::playingChanged, this, [effect] {
            if (!effect->isPlaying())
                effect->deleteLater();
        });
        effect->setSource(QUrl::fromLocalFile(path));
        effect->play();
    }
};

// The Engine starts without a parent, is moved before the thread starts, and is deleted on that
// thread when finished fires.
QtSoundPlayer::QtSoundPlayer() : m_engine(new Engine)
{
    m_thread.setObjectName(QStringLiteral("Sound"));
    m_engine->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_engine, &QObject::deleteLater);
    m_thread.start();
}

QtSoundPlayer::~QtSoundPlayer()
{
    // Waiting lets the finished signal delete the Engine and its remaining audio objects before
    // destruction returns.
    m_thread.quit();
    m_thread.wait();
}

void QtSoundPlayer::playTone(int frequencyHz, std::chrono::milliseconds duration)
{
    // The lambda runs on the sound thread; the caller then sleeps the duration itself, and a
    // negative duration does not sleep.
    Engine *engine = m_engine;
    QMetaObject::invokeMethod(
        engine, [engine, frequencyHz, duration] { engine->startTone(frequencyHz, duration); },
        Qt::QueuedConnection);
    // The caller waits as long as the tone sounds, device or not.
    QThread::msleep(std::max<qint64>(duration.count(), 0));
}

void QtSoundPlayer::playFile(const QString &path)
{
    Engine *engine = m_engine;
    // Returns at once; unlike playTone it does not wait for the sound.
    QMetaObject::invokeMethod(
        engine, [engine, path] { engine->startFile(path); }, Qt::QueuedConnection);
}

} // namespace velmo
