#pragma once

#include "platform/sound_player.h"

#include <QByteArray>
#include <QThread>

namespace velmo {

// Tones and sound files through Qt Multimedia on the default audio output. The audio
// objects live on a thread of their own, so any thread may call; without an audio device
// nothing sounds, and a tone still takes its duration.
class QtSoundPlayer final : public SoundPlayer
{
public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;
    QtSoundPlayer(const QtSoundPlayer &) = delete;
    QtSoundPlayer &operator=(const QtSoundPlayer &) = delete;

    void playTone(int frequencyHz, std::chrono::milliseconds duration) override;
    // WAV files; a file that cannot be played gives a short default tone instead.
    void playFile(const QString &path) override;

private:
    class Engine;

    QThread m_thread;
    Engine *m_engine = nullptr; // lives on m_thread, deleted when it finishes
};

// A square wave as signed 16-bit samples, every frame holding channelCount equal samples.
QByteArray SquareWave(int frequencyHz, std::chrono::milliseconds duration, int sampleRate,
                      int channelCount);

} // namespace velmo
