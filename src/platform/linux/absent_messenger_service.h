#pragma once

#include "platform/messenger_service.h"

#include <cerrno>

namespace velmo {

// The Messenger service on a system without a Samba backend: reported as absent, so the
// program never sends through it or waits for it.
class AbsentMessengerService final : public MessengerService
{
public:
    bool isPresent() override { return false; }
    bool isRunning() override { return false; }
    bool enableAutoStart() override { return false; }
    bool start() override { return false; }
    int send(const QString &, const QString &, const QString &) override { return ENOTSUP; }
    void addMessageName(const QString &) override {}
    QList<MessengerPopup> takeReceived() override { return {}; }
};

} // namespace velmo
