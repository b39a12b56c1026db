/*
 * Keeps one conversation window per partner and decides, when something arrives, whether to
 * create, raise, announce or flash it. Lookup by name ignores case through UpperLocale. The
 * registry owns the windows and never removes one, and each new window is reported through
 * windowCreated before it is shown or announced, so its connections exist first.
 */
#include "conversation/popup_forms.h"

#include "util/locale_text.h"

#include <QApplication>
#include <QThread>

namespace velmo {

PopupForms::PopupForms(PopupServices services, Announce announce, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_announce(std::move(announce)),
      m_flash([](QWidget *window) { QApplication::alert(window, 0); })
{}

PopupForms::~PopupForms() = default;

TfmVLMPopup *PopupForms::find(const QString &sCaption) const
{
    const QString wanted = UpperLocale(sCaption);
    for (const auto &window : m_windows) {
        if (UpperLocale(window->s_Nick()) == wanted)
            return window.get();
    }
    return nullptr;
}

TfmVLMPopup *PopupForms::ShowPopupForm(const QString &sCaption, bool fFlash)
{
    TfmVLMPopup *window = find(sCaption);
    if (!window) {
        window = create(sCaption);
        // A new window that should draw attention is not shown; it is announced instead.
        if (fFlash)
            announce(window, sCaption);
        else
            showNormal(window);
        return window;
    }
    if (!fFlash)
        showNormal(window);
    else if (window->isHidden())
        announce(window, sCaption);
    else if (!window->isActiveWindow())
        m_flash(window);
    return window;
}

void PopupForms::ShowPopupMessage(const QString &sCaption, const QString &sMsg,
                                  const QColor &ColorMsg)
{
    ShowPopupForm(sCaption, true)->MyAddColorLine(sMsg, ColorMsg, false);
}

void PopupForms::SetFormIcon(const QString &sCaption, const QIcon &icon)
{
    for (const auto &window : m_windows) {
        // Unlike find, this compares with case, so a window whose name differs only in case keeps
        // its icon.
        if (window->s_Nick() == sCaption)
            window->setWindowIcon(icon);
    }
}

TfmVLMPopup *PopupForms::create(const QString &sCaption)
{
    // Widgets may only be created on the GUI thread.
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    m_windows.push_back(std::make_unique<TfmVLMPopup>(sCaption, m_services));
    TfmVLMPopup *window = m_windows.back().get();
    Q_EMIT windowCreated(window);
    return window;
}

void PopupForms::announce(TfmVLMPopup *window, const QString &sCaption)
{
    window->stopClearTimer();
    // A window without a name cannot be told apart in the tray.
    if (!sCaption.trimmed().isEmpty() && m_announce)
        m_announce(window, window->s_Nick());
}

void PopupForms::showNormal(TfmVLMPopup *window)
{
    window->showNormal();
    window->raise();
    window->activateWindow();
}

} // namespace velmo
