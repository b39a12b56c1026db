#pragma once

#include "app/handover_list.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QComboBox;
class QFrame;
class QIcon;
class QLabel;
class QMenu;
class QToolButton;
class QTreeWidget;

namespace velmo {

class TrayIcon;

// A hidden conversation window that holds messages the user has not seen yet.
struct WaitingWindow
{
    QPointer<QWidget> window;
    QString nick;

    bool operator==(const WaitingWindow &other) const { return window == other.window; }
};

// The main window: contact tree, address box, the tool buttons and the tray icon with its
// menu. It keeps only what touches its widgets; the program's rules live in the core.
class TVLMForm : public QWidget
{
    Q_OBJECT

public:
    explicit TVLMForm(QWidget *parent = nullptr);
    ~TVLMForm() override;

    TrayIcon *trayIcon() const { return m_tray; }
    QComboBox *addressBox() const { return ComboBox_Comp; }
    QTreeWidget *contactTree() const { return TreeView_Users; }
    QMenu *trayMenu() const { return PopupMenu_Tray; }

    // PM_RestoreClick: show the newest waiting conversation window, else toggle this window.
    void PM_RestoreClick();

    // Brings the main window up in front (f_MainShown true), or hides it (false).
    void showMainWindow();
    void hideMainWindow();

    // Announces a hidden conversation window with unread messages and starts the blinking.
    void AddFormToList(QWidget *window, const QString &nick);
    int waitingWindowCount() const { return int(TL_PopupForms.size()); }

    // The tray item "Отправлять по IP" shows this state each time the menu opens.
    void setSendByIpProvider(std::function<bool()> provider) { m_sendByIp = std::move(provider); }
    void setSendByIpItemVisible(bool visible);

Q_SIGNALS:
    void exitRequested();
    void aboutRequested();
    void configRequested();
    void sendByIpToggled(bool on);
    void statusChosen(int code);
    // SpeedButton_MLM "Написать сообщение...".
    void writeMessageRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createWidgets();
    void createTrayMenu();
    void snapToWorkArea();
    QToolButton *addToolButton(const QString &name, const QIcon &icon, const QString &hint);

    TrayIcon *m_tray = nullptr;
    HandOverList<WaitingWindow> TL_PopupForms;
    bool m_snapping = false;
    std::function<bool()> m_sendByIp;

    QTreeWidget *TreeView_Users = nullptr;
    QFrame *Panel_Buttons = nullptr;
    QToolButton *SpeedButton_Config = nullptr;
    QToolButton *SpeedButton_About = nullptr;
    QToolButton *SpeedButton_Ping = nullptr;
    QToolButton *SpeedButton_Status = nullptr;
    QLabel *RxLabel_Comp = nullptr;
    QComboBox *ComboBox_Comp = nullptr;
    QToolButton *SpeedButton_MLM = nullptr;

    QMenu *PopupMenu_Tray = nullptr;
    QMenu *PopupMenu_Help = nullptr;
    QMenu *PopupMenu_Status = nullptr;
    QAction *PM_Restore = nullptr;
    QAction *PM_IP = nullptr;
    QAction *PM_Sep3 = nullptr;
    QAction *PM_Exit = nullptr;
};

} // namespace velmo
