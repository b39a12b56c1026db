#pragma once

#include <QList>
#include <QString>

namespace velmo {

// One message the service received for this computer.
struct MessengerPopup
{
    QString sender;
    QString date; // in the service's own text form
    QString body;
};

// The short-message service of Windows networks (WinPopup style).
class MessengerService
{
public:
    virtual ~MessengerService() = default;

    // Whether this system has the service at all; when false nothing else is used.
    virtual bool isPresent() = 0;
    virtual bool isRunning() = 0;
    // Makes the service start with the system; false when that was refused.
    virtual bool enableAutoStart() = 0;
    // Starts the service and waits until it runs; true when it ends up running.
    virtual bool start() = 0;
    // Sends text to a computer or message name; returns 0 or an error code.
    virtual int send(const QString &recipient, const QString &sender, const QString &text) = 0;
    // Registers an additional name under which this computer receives messages.
    virtual void addMessageName(const QString &name) = 0;
    // Messages received since the previous call, oldest first.
    virtual QList<MessengerPopup> takeReceived() = 0;
};

} // namespace velmo
