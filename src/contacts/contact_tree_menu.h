#pragma once

#include <QKeySequence>
#include <QObject>

class QAction;
class QMenu;
class QWidget;

namespace velmo {

// What decides, each time the tree menu opens, which of its items are shown and enabled.
struct ContactTreeMenuState
{
    bool nodeSelected = false;
    bool group = false;
    bool sharedListInUse = false;
    bool checksRunning = false;    // a background availability or address check
    bool historyExists = false;    // the node's history file
    bool clipboardPicture = false; // the clipboard holds a picture that could be taken
};

// The contact tree's context menu PopupMenu_Tree with its items. The items' shortcuts work
// while the tree (the shortcut host) has the focus; "Проверить" (F5) is left to the main
// window, which handles F5 wherever its focus is.
class ContactTreeMenu : public QObject
{
    Q_OBJECT

public:
    explicit ContactTreeMenu(QWidget *shortcutHost);

    QMenu *PopupMenu_Tree() const { return m_menu; }

    // Shows, hides, enables and disables the items for the node the menu is opened on.
    void prepare(const ContactTreeMenuState &state);

    QAction *PM_Tree_Msg = nullptr;
    QAction *PM_Tree_Ping2 = nullptr;
    QAction *PM_Tree_Ping1 = nullptr;
    QAction *PM_Tree_SendFile = nullptr;
    QAction *PM_Tree_SendImg = nullptr;
    QAction *PM_SendImgFromFile = nullptr;
    QAction *PM_SendImgFromClipboard = nullptr;
    QAction *PM_Tree_SendBeep = nullptr;
    QAction *PM_Tree_Info = nullptr;
    QAction *PM_Tree_His = nullptr;
    QAction *PM_Tree_Edit = nullptr;
    QAction *PM_Tree_SelAll = nullptr;
    QAction *PM_Tree_DeSelAll = nullptr;
    QAction *PM_SaveCN = nullptr;
    QAction *PM_LoadCN = nullptr;

private:
    QAction *addItem(QMenu *menu, const char *name, const QString &caption,
                     const QKeySequence &shortcut = {});
    void setAllEnabled(bool enabled);

    QWidget *m_shortcutHost;
    QMenu *m_menu;
};

} // namespace velmo
