#pragma once

#include "app/balloon.h"

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include <array>

class QMenu;

namespace velmo {

// The notification-area icon: the own status image while steady, a 500 ms blink while
// conversation windows wait, and the balloons every part of the program uses.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    explicit TrayIcon(QObject *parent = nullptr);

    void setContextMenu(QMenu *menu) { m_icon.setContextMenu(menu); }
    void show() { m_icon.show(); }
    bool isVisible() const { return m_icon.isVisible(); }

    // Own status code: 0 online, 1 away, 2 do not disturb.
    void setOwnStatus(int code);
    int ownStatus() const { return m_status; }

    // R_CycleIcons: blink with the tooltip naming the newest waiting partner, or go steady.
    void R_CycleIcons(bool cycle, const QString &newestNick = {});
    bool isBlinking() const { return m_blink.isActive(); }
    QString toolTip() const { return m_icon.toolTip(); }

    // ShowBalloonHint; callable from any thread.
    void ShowBalloonHint(const QString &title, const QString &text, BalloonFlags flags,
                         int timeout);

    static QIcon statusIcon(int code);

Q_SIGNALS:
    void clicked();
    void balloonShown(const QString &title, const QString &text, int flags);

private:
    void showBalloonNow(const QString &title, const QString &text, int flags, int timeout);
    void nextFrame();

    QSystemTrayIcon m_icon;
    QTimer m_blink;
    int m_status = 0;
    int m_frame = 0;
    std::array<QIcon, 2> m_flashFrames;
};

} // namespace velmo
