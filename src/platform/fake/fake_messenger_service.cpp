/*
 * Guards every field of the fake Messenger service with one mutex, so a test's setters and the
 * code under test may run on different threads. Setters store the answers the overrides later
 * return; send and addMessageName append to lists the test reads back as copies, and queueReceived
 * fills the queue that takeReceived drains.
 */
#include "platform/fake/fake_messenger_service.h"

#include <QMutexLocker>

namespace velmo {

void FakeMessengerService::setPresent(bool present)
{
    QMutexLocker lock(&mutex_);
    present_ = present;
}

void FakeMessengerService::setRunning(bool running)
{
    QMutexLocker lock(&mutex_);
    running_ = running;
}

void FakeMessengerService::setAutoStartResult(bool ok)
{
    QMutexLocker lock(&mutex_);
    autoStartResult_ = ok;
}

void FakeMessengerService::setStartResult(bool ok)
{
    QMutexLocker lock(&mutex_);
    startResult_ = ok;
}

void FakeMessengerService::setSendResult(int errorCode)
{
    QMutexLocker lock(&mutex_);
    sendResult_ = errorCode;
}

void FakeMessengerService::queueReceived(const MessengerPopup &popup)
{
    QMutexLocker lock(&mutex_);
    received_.append(popup);
}

QList<FakeMessengerService::Sent> FakeMessengerService::sent() const
{
    QMutexLocker lock(&mutex_);
    return sent_;
}

QStringList FakeMessengerService::messageNames() const
{
    QMutexLocker lock(&mutex_);
    return messageNames_;
}

bool FakeMessengerService::isPresent()
{
    QMutexLocker lock(&mutex_);
    return present_;
}

bool FakeMessengerService::isRunning()
{
    QMutexLocker lock(&mutex_);
    return running_;
}

bool FakeMessengerService::enableAutoStart()
{
    QMutexLocker lock(&mutex_);
    return autoStartResult_;
}

bool FakeMessengerService::start()
{
    QMutexLocker lock(&mutex_);
    // A service already running stays running whatever the start result; otherwise it runs only if
    // the start result is true, and the resulting state is what start reports.
    running_ = running_ || startResult_;
    return running_;
}

int FakeMessengerService::send(const QString &recipient, const QString &sender, const QString &text)
{
    QMutexLocker lock(&mutex_);
    // Every send is logged, including ones answered with a non-zero error code.
    sent_.append({recipient, sender, text});
    return sendResult_;
}

void FakeMessengerService::addMessageName(const QString &name)
{
    QMutexLocker lock(&mutex_);
    messageNames_.append(name);
}

QList<MessengerPopup> FakeMessengerService::takeReceived()
{
    QMutexLocker lock(&mutex_);
    // Swaps in an empty list under the same lock, so each queued popup is handed out exactly once.
    return std::exchange(received_, {});
}

} // namespace velmo
