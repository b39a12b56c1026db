#pragma once

#include "conversation/uPopup.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace velmo {

// The conversation windows of the run, one per partner name (compared without regard to
// case). Windows are created on the GUI thread on first need and live as long as the
// registry, which the program keeps until it ends.
class PopupForms : public QObject
{
    Q_OBJECT

public:
    // Adds a hidden window with unread messages to the waiting list and starts the tray's
    // blinking (TVLMForm::AddFormToList).
    using Announce = std::function<void(TfmVLMPopup *window, const QString &nick)>;
    // Draws attention to a visible window that is not in front.
    using Flash = std::function<void(QWidget *window)>;

    PopupForms(PopupServices services, Announce announce, QObject *parent = nullptr);
    ~PopupForms() override;

    // The window for sCaption, created when there is none. fFlash announces it (or flashes
    // it when it is visible but not in front) instead of raising it.
    TfmVLMPopup *ShowPopupForm(const QString &sCaption, bool fFlash);
    // ShowPopupForm(sCaption, true), then one line in the window.
    void ShowPopupMessage(const QString &sCaption, const QString &sMsg, const QColor &ColorMsg);
    // The window whose caption is exactly sCaption takes `icon` (a partner's new status).
    void SetFormIcon(const QString &sCaption, const QIcon &icon);

    TfmVLMPopup *find(const QString &sCaption) const;
    int count() const { return int(m_windows.size()); }

    // Replaces QApplication::alert, for tests.
    void setFlash(Flash flash) { m_flash = std::move(flash); }

Q_SIGNALS:
    // A new window exists; connect its requests here.
    void windowCreated(TfmVLMPopup *window);

private:
    TfmVLMPopup *create(const QString &sCaption);
    void announce(TfmVLMPopup *window, const QString &sCaption);
    static void showNormal(TfmVLMPopup *window);

    PopupServices m_services;
    Announce m_announce;
    Flash m_flash;
    std::vector<std::unique_ptr<TfmVLMPopup>> m_windows;
};

} // namespace velmo
