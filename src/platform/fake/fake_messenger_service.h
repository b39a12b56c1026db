#pragma once

#include "platform/messenger_service.h"

#include <QMutex>
#include <QStringList>

namespace velmo {

// A Messenger service whose answers the test sets; records what is sent and registered.
// Thread-safe. Present and running unless told otherwise.
class FakeMessengerService final : public MessengerService
{
public:
    struct Sent
    {
        QString recipient;
        QString sender;
        QString text;
    };

    void setPresent(bool present);
    void setRunning(bool running);
    // What enableAutoStart() and start() report; start() also makes the service run.
    void setAutoStartResult(bool ok);
    void setStartResult(bool ok);
    void setSendResult(int errorCode);
    void queueReceived(const MessengerPopup &popup);
    QList<Sent> sent() const;
    QStringList messageNames() const;

    bool isPresent() override;
    bool isRunning() override;
    bool enableAutoStart() override;
    bool start() override;
    int send(const QString &recipient, const QString &sender, const QString &text) override;
    void addMessageName(const QString &name) override;
    QList<MessengerPopup> takeReceived() override;

private:
    mutable QMutex mutex_;
    bool present_ = true;
    bool running_ = true;
    bool autoStartResult_ = true;
    bool startResult_ = true;
    int sendResult_ = 0;
    QList<MessengerPopup> received_;
    QList<Sent> sent_;
    QStringList messageNames_;
};

} // namespace velmo
