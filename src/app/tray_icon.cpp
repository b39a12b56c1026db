/*
 * Drives the notification-area icon. It shows a steady status image chosen by setOwnStatus, or a
 * two-frame blink that R_CycleIcons starts and stops, with m_blink's timeout stepping nextFrame.
 * The stored status survives a blink, so going steady shows whatever status was set in the
 * meantime. Balloon requests from any thread are passed to the object's own thread before
 * QSystemTrayIcon shows them.
 */
#include "app/tray_icon.h"

#include "contacts/contact_tree_delegate.h"

#include <QThread>

#include <algorithm>

namespace velmo {

namespace {

constexpr int kBlinkIntervalMs = 500;
// Callers ask for a display time of 10 ms, as the tray of the original platform clamps it
// to its own minimum; notification daemons show what they are asked, so apply that floor.
constexpr int kMinimumBalloonMs = 10000;

QSystemTrayIcon::MessageIcon TrayMessageIcon(int flags)
{
    // A value outside the four named flags falls out of the switch and, like None, gets no icon.
    switch (BalloonFlags(flags)) {
    case BalloonFlags::Info:
        return QSystemTrayIcon::Information;
    case BalloonFlags::Warning:
        return QSystemTrayIcon::Warning;
    case BalloonFlags::Error:
        return QSystemTrayIcon::Critical;
    case BalloonFlags::None:
        break;
    }
    return QSystemTrayIcon::NoIcon;
}

} // namespace

TrayIcon::TrayIcon(QObject *parent)
    : QObject(parent), m_flashFrames{QIcon(QStringLiteral(":/icons/message-flash.svg")),
                                     QIcon(QStringLiteral(":/icons/message-flash-off.svg"))}
{
    m_icon.setIcon(statusIcon(m_status));
    m_icon.setToolTip(ApplicationTitle());
    m_blink.setInterval(kBlinkIntervalMs);
    connect(&m_blink, &QTimer::timeout, this, &TrayIcon::nextFrame);
    connect(&m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a click or double click counts; a context request opens the menu set
                // through setContextMenu instead.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    Q_EMIT clicked();
            });
}

QIcon TrayIcon::statusIcon(int code)
{
    // The status images are those of the contact tree's first three icons.
    return ContactTreeIcon(std::clamp(code, 0, 2));
}

void TrayIcon::setOwnStatus(int code)
{
    m_status = std::clamp(code, 0, 2);
    // While blinking, the new status is only stored; R_CycleIcons(false) shows it when the blink
    // ends.
    if (!isBlinking())
        m_icon.setIcon(statusIcon(m_status));
}

void TrayIcon::R_CycleIcons(bool cycle, const QString &newestNick)
{
    if (cycle) {
        m_icon.setToolTip(QStringLiteral("Сообщение от ") + newestNick);
        // Further calls during a blink only update the tooltip, so the frame sequence keeps its
        // rhythm.
        if (!m_blink.isActive()) {
            m_frame = 0;
            m_icon.setIcon(m_flashFrames[0]);
            m_blink.start();
        }
        return;
    }
    m_blink.stop();
    m_icon.setIcon(statusIcon(m_status));
    m_icon.setToolTip(ApplicationTitle());
}

void TrayIcon::nextFrame()
{
    // With two frames this alternates 0, 1, 0, 1, one step every 500 ms.
    m_frame = (m_frame + 1) % int(m_flashFrames.size());
    m_icon.setIcon(m_flashFrames[m_frame]);
}

void TrayIcon::ShowBalloonHint(const QString &title, const QString &text, BalloonFlags flags,
                               int timeout)
{
    if (QThread::currentThread() == thread()) {
        showBalloonNow(title, text, int(flags), timeout);
        return;
    }
    // The arguments are captured by value, so the queued call holds its own strings when it later
    // runs on the icon's thread.
    QMetaObject::invokeMethod(
        this, [=, this] { showBalloonNow(title, text, int(flags), timeout); },
        Qt::QueuedConnection);
}

void TrayIcon::showBalloonNow(const QString &title, const QString &text, int flags, int timeout)
{
    // Example: a requested timeout of 10 ms becomes 10000 ms.
    m_icon.showMessage(title, text, TrayMessageIcon(flags), std::max(timeout, kMinimumBalloonMs));
    Q_EMIT balloonShown(title, text, flags);
}

} // namespace velmo
