#pragma once

#include <QPoint>

namespace velmo {

// What the desktop tells about the user's presence. GUI thread only.
class IdleMonitor
{
public:
    virtual ~IdleMonitor() = default;

    virtual QPoint cursorPosition() = 0;
    virtual bool isScreenSaverActive() = 0;
    virtual bool isSessionLocked() = 0;
};

} // namespace velmo
