/*
 * Keeps two call logs, tone parameters and file paths, each appended in call order under one
 * mutex; tones() and files() return copies, so a test may read while other threads keep playing.
 */
#pragma once

#include "platform/sound_player.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

namespace velmo {

// Records tones and files instead of sounding them; returns at once. Thread-safe.
class FakeSoundPlayer final : public SoundPlayer
{
public:
    // One logged playTone call, with frequency and duration exactly as passed, unchecked.
    struct Tone
    {
        int frequencyHz = 0;
        std::chrono::milliseconds duration{};
    };

    QList<Tone> tones() const
    {
        QMutexLocker lock(&mutex_);
        return tones_;
    }
    QStringList files() const
    {
        QMutexLocker lock(&mutex_);
        return files_;
    }

    void playTone(int frequencyHz, std::chrono::milliseconds duration) override
    {
        QMutexLocker lock(&mutex_);
        tones_.append({frequencyHz, duration});
    }
    void playFile(const QString &path) override
    {
        QMutexLocker lock(&mutex_);
        files_.append(path);
    }

private:
    mutable QMutex mutex_;
    QList<Tone> tones_;
    QStringList files_;
};

} // namespace velmo
