/*
 * Builds the contact tree's context menu once and adjusts it before each opening. The constructor
 * creates every item through addItem, which names the action, sets its shortcut and, for every key
 * but F5, adds the action to the shortcut host so the key works while the tree has the focus.
 * prepare first enables or disables every item of the menu and of its picture submenu together,
 * then refines visibility and single items for a selected node. That order matters, because the
 * blanket pass would overwrite the single settings.
 */
#include "contacts/contact_tree_menu.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace velmo {

// Both the object and the menu take the host as parent, so they are destroyed with the tree
// widget.
ContactTreeMenu::ContactTreeMenu(QWidget *shortcutHost)
    : QObject(shortcutHost), m_shortcutHost(shortcutHost), m_menu(new QMenu(shortcutHost))
{
    m_menu->setObjectName(QStringLiteral("PopupMenu_Tree"));

    PM_Tree_Msg =
        addItem(m_menu, "PM_Tree_Msg", QStringLiteral("Сообщение"), QKeySequence(Qt::Key_Insert));
    // The default action is drawn in bold in the menu.
    m_menu->setDefaultAction(PM_Tree_Msg);
    PM_Tree_Ping2 =
        addItem(m_menu, "PM_Tree_Ping2", QStringLiteral("Проверить"), QKeySequence(Qt::Key_F5));
    PM_Tree_Ping1 = addItem(m_menu, "PM_Tree_Ping1", QStringLiteral("Ping"),
                            QKeySequence(Qt::CTRL | Qt::Key_P));
    m_menu->addSeparator();

    PM_Tree_SendFile = addItem(m_menu, "PM_Tree_SendFile", QStringLiteral("Послать файл..."));
    // The picture items live in a submenu; its menu action stands for it in the main menu, and
    // setAllEnabled reaches the submenu's items through it.
    QMenu *pictures = m_menu->addMenu(QStringLiteral("Послать картинку"));
    PM_Tree_SendImg = pictures->menuAction();
    PM_Tree_SendImg->setObjectName(QStringLiteral("PM_Tree_SendImg"));
    PM_SendImgFromFile = addItem(pictures, "PM_SendImgFromFile", QStringLiteral("Из файла..."));
    PM_SendImgFromClipboard =
        addItem(pictures, "PM_SendImgFromClipboard", QStringLiteral("Из буфера обмена"));
    PM_Tree_SendBeep = addItem(m_menu, "PM_Tree_SendBeep", QStringLiteral("Послать сигнал"));
    m_menu->addSeparator();

    PM_Tree_Info = addItem(m_menu, "PM_Tree_Info", QStringLiteral("Информация"),
                           QKeySequence(Qt::CTRL | Qt::Key_I));
    PM_Tree_His = addItem(m_menu, "PM_Tree_His", QStringLiteral("История"),
                          QKeySequence(Qt::CTRL | Qt::Key_H));
    PM_Tree_Edit =
        addItem(m_menu, "PM_Tree_Edit", QStringLiteral("Редактировать"), QKeySequence(Qt::Key_F2));
    m_menu->addSeparator();

    PM_Tree_SelAll = addItem(m_menu, "PM_Tree_SelAll", QStringLiteral("Пометить всех"),
                             QKeySequence(Qt::CTRL | Qt::Key_A));
    PM_Tree_DeSelAll = addItem(m_menu, "PM_Tree_DeSelAll", QStringLiteral("Снять все пометки"),
                               QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_menu->addSeparator();

    PM_SaveCN = addItem(m_menu, "PM_SaveCN", QStringLiteral("Сохранить список"));
    PM_LoadCN = addItem(m_menu, "PM_LoadCN", QStringLiteral("Загрузить список"));
}

QAction *ContactTreeMenu::addItem(QMenu *menu, const char *name, const QString &caption,
                                  const QKeySequence &shortcut)
{
    QAction *item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    // Items without a shortcut are not added to the host and react only through the menu.
    if (shortcut.isEmpty())
        return item;
    item->setShortcut(shortcut);
    // F5 belongs to the main window as a whole; a second F5 here would make it ambiguous.
    if (shortcut != QKeySequence(Qt::Key_F5)) {
        // WidgetWithChildrenShortcut limits the key to the host and its children, so the same keys
        // elsewhere in the window are not taken.
        item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // A shortcut fires only for an action that belongs to a visible widget; adding it to the
        // host makes it work while the menu is closed.
        m_shortcutHost->addAction(item);
    }
    return item;
}

void ContactTreeMenu::setAllEnabled(bool enabled)
{
    // m_menu->actions() holds only the submenu's menu action, not the picture items themselves, so
    // the submenu is walked separately.
    for (QMenu *menu : {m_menu, PM_Tree_SendImg->menu()}) {
        for (QAction *item : menu->actions())
            item->setEnabled(enabled);
    }
}

void ContactTreeMenu::prepare(const ContactTreeMenuState &state)
{
    // With no node selected every item is disabled and the rest is skipped.
    setAllEnabled(state.nodeSelected);
    if (!state.nodeSelected)
        return;

    for (QAction *contactOnly : {PM_Tree_Ping1, PM_Tree_Ping2, PM_Tree_Info, PM_Tree_SendBeep})
        contactOnly->setVisible(!state.group);
    for (QAction *ownListOnly : {PM_Tree_Edit, PM_SaveCN, PM_LoadCN})
        ownListOnly->setVisible(!state.sharedListInUse);
    // These single settings come after setAllEnabled(true) and would be lost if they came before
    // it.
    PM_Tree_Edit->setEnabled(!state.checksRunning);
    PM_Tree_His->setEnabled(state.historyExists);
    PM_SendImgFromClipboard->setEnabled(state.clipboardPicture);
}

} // namespace velmo
