/*
 * Stands in for the desktop's presence queries: the test writes cursor position, screen saver and
 * lock state through the setters, and each override returns the stored value, starting at (0,0),
 * inactive and unlocked.
 */
#pragma once

#include "platform/idle_monitor.h"

namespace velmo {

// Desktop state set by the test.
class FakeIdleMonitor final : public IdleMonitor
{
public:
    void setCursorPosition(QPoint position) { cursor_ = position; }
    void setScreenSaverActive(bool active) { screenSaver_ = active; }
    void setSessionLocked(bool locked) { locked_ = locked; }

    QPoint cursorPosition() override { return cursor_; }
    bool isScreenSaverActive() override { return screenSaver_; }
    bool isSessionLocked() override { return locked_; }

private:
    QPoint cursor_;
    bool screenSaver_ = false;
    bool locked_ = false;
};

} // namespace velmo
