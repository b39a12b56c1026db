#pragma once

#include <QString>

#include <chrono>

namespace velmo {

// Audible signals. Thread-safe; silent without an audio device.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;

    // A square tone; returns once it has sounded for duration.
    virtual void playTone(int frequencyHz, std::chrono::milliseconds duration) = 0;
    // Starts playing a WAV file and returns at once; an unplayable file gives a default sound.
    virtual void playFile(const QString &path) = 0;
};

} // namespace velmo
