#pragma once

#include <QMutex>
#include <QString>

#include <functional>
#include <utility>

namespace velmo {

// Icon of a balloon at the tray icon.
enum class BalloonFlags
{
    None = 0,
    Info = 1,
    Warning = 2,
    Error = 3,
};

// The program's one way to tell the user about results and errors outside dialogs. The
// tray supplies it; it may be called from any thread, so it must hand the work over to the
// GUI thread itself.
using ShowBalloonHint =
    std::function<void(const QString &title, const QString &text, BalloonFlags flags, int timeout)>;

// Every balloon of the program uses this timeout value and this title.
inline constexpr int kBalloonTimeout = 10;
inline QString ApplicationTitle()
{
    return QStringLiteral("Velmo Dispatch");
}

namespace detail {
inline QBasicMutex balloonHookMutex;
inline ShowBalloonHint balloonHook;
} // namespace detail

// Installs the process-wide balloon hook (an empty function removes it).
inline void SetBalloonHook(ShowBalloonHint hook)
{
    const QMutexLocker lock(&detail::balloonHookMutex);
    detail::balloonHook = std::move(hook);
}

// Shows a balloon through the process-wide hook; without a hook nothing is shown. The hook
// runs outside the lock so that it may block on the GUI thread.
inline void ShowBalloon(const QString &title, const QString &text, BalloonFlags flags,
                        int timeout = kBalloonTimeout)
{
    ShowBalloonHint hook;
    {
        const QMutexLocker lock(&detail::balloonHookMutex);
        hook = detail::balloonHook;
    }
    if (hook)
        hook(title, text, flags, timeout);
}

} // namespace velmo
