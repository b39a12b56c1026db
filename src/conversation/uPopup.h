#pragma once

#include "app/ini_file.h"

#include <QColor>
#include <QIcon>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QSplitter;
class QTextBrowser;
class QTimer;
class QToolBar;
class QToolButton;

namespace velmo {

class ContactStore;
class MessageEdit;
class SettingsModel;

// What a conversation window needs from the rest of the program. Every member may be left
// empty; the window then goes without that service.
struct PopupServices
{
    // The popup font and the shared-list switch.
    const SettingsModel *settings = nullptr;
    // Whether the partner is a contact.
    const ContactStore *contacts = nullptr;
    // R_SendMessage(s_Nick, text): sends and writes the history records.
    std::function<void(const QString &nick, const QString &text)> sendMessage;
    // Stores a popup font chosen in a window in the settings at once.
    std::function<void(const StoredFont &font)> storePopupFont;
    // The status picture of the partner's node in the contact tree.
    std::function<QIcon(const QString &nick)> contactIcon;
    // f_ChecksRunning: a background contact check is running.
    std::function<bool()> checksRunning;
    // Turns smile codes in the characters [start, start + length) of the pane into pictures.
    std::function<void(QTextBrowser &pane, int start, int length)> replaceSmiles;
};

// The conversation window for one partner: the coloured history pane of this run, a toolbar
// and the message box. Created by the registry of conversation windows, hidden when closed.
class TfmVLMPopup : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ClearAfterMs = 3600000;
    static constexpr int BroadcastMaxLength = 128;

    TfmVLMPopup(const QString &nick, PopupServices services, QWidget *parent = nullptr);
    ~TfmVLMPopup() override;

    const QString &s_Nick() const { return m_nick; }
    const QString &s_UserHisFile() const { return m_userHisFile; }
    const QStringList &Files_List() const { return m_filesList; }

    // Appends one paragraph to the pane; the text is shown as it is, links underlined.
    void MyAddColorLine(const QString &sText, const QColor &LineColor, bool fBold);
    // The quick-message menu's choice replaces the whole message box.
    void setMessageText(const QString &text);
    // Gives the focus to the message box when it can take it.
    void MySetEditFocus();
    // An announced window keeps its text until it is read.
    void stopClearTimer();

    // A broadcast window (a group name ending in "*" or the whole network) takes 128
    // characters per message.
    static bool IsBroadcastName(const QString &nick);

    QTextBrowser *historyPane() const { return JvRichEdit_His; }
    MessageEdit *messageEdit() const { return Memo_Message; }

Q_SIGNALS:
    // PM_Ping2 (F5): the check of a contact's node (entryIndex >= 0) or of the name.
    void checkRequested(const QString &nick, int entryIndex);
    void pingRequested(const QString &target);
    void infoRequested(const QString &target);
    void sendFilesRequested(const QStringList &files);
    void addContactRequested(const QString &nick);
    void deleteContactRequested(const QString &nick);
    // The main window's quick-message menu, with this window as its target.
    void speedMessagesRequested(const QPoint &globalPos);
    void addQuickMessageRequested(const QString &text);
    void deleteQuickMessageRequested(const QString &text);
    void editQuickMessagesRequested();
    void smilesRequested(const QPoint &globalPos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createWidgets();
    void createPaneMenu();
    void createNetNameMenu();
    void createSpeedMessagesMenu();
    QToolButton *addToolButton(const QString &name, const QIcon &icon, const QString &hint);

    bool handleWindowKey(QKeyEvent *event);
    bool handlePaneKey(QKeyEvent *event);
    void Memo_MessageSend();
    void Memo_MessageDragDrop();
    void dropFiles(const QStringList &paths);

    void PopupMenu_JvREPopup();
    void PopupMenu_NetNamePopup();
    void PM_ClearClick();
    void PM_SaveClick();
    void PM_FontHistoryClick();
    void PM_Ping2Click();
    void PM_SendFileClick();
    void convertFirstLine();

    void applyFont(const QFont &font, const QColor &color);
    bool isContact() const;
    QString workerTarget() const;
    void restoreWindowSettings();
    void saveWindowSettings() const;

    QString m_nick;
    QString m_userHisFile;
    QString m_settingsFile;
    QStringList m_filesList;
    PopupServices m_services;
    bool m_settingsRestored = false;
    bool m_paneHasLines = false;

    QTextBrowser *JvRichEdit_His = nullptr;
    QToolBar *ToolBar = nullptr;
    QToolButton *TB_NetName = nullptr;
    QToolButton *TB_SpeedMessages = nullptr;
    QToolButton *TB_Sm = nullptr;
    QToolButton *TB_Clear = nullptr;
    QSplitter *Splitter = nullptr;
    MessageEdit *Memo_Message = nullptr;
    QTimer *Timer_Clear = nullptr;

    QMenu *PopupMenu_JvRE = nullptr;
    QAction *PM_Copy = nullptr;
    QAction *PM_Save = nullptr;
    QAction *PM_FontHistory = nullptr;
    QAction *PM_Clear = nullptr;
    QAction *PM_SeeLog = nullptr;
    QAction *PM_ClearLog = nullptr;

    QMenu *PopupMenu_NetName = nullptr;
    QAction *PM_Ping2 = nullptr;
    QAction *PM_Ping1 = nullptr;
    QAction *PM_Info = nullptr;
    QAction *PM_SendFile = nullptr;
    QAction *PM_ADD_Comp = nullptr;
    QAction *PM_DEL_Comp = nullptr;

    QMenu *PopupMenu_Mes = nullptr;
};

} // namespace velmo
