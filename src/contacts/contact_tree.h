#pragma once

#include "contacts/address_state.h"
#include "contacts/contact_columns.h"

#include <QIcon>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QEvent;
class QPoint;
class QTreeWidget;
class QTreeWidgetItem;

namespace velmo {

class ContactStore;
class ContactTreeMenu;

// The node on which the tree menu was last opened (or F5 pressed).
struct CurrentTreeItem
{
    QString text;
    int entryIndex = -1;
};

// What the contact tree asks of the rest of the program; every member is optional.
struct ContactTreeHooks
{
    // ShowPopupForm: opens (or brings forward) the conversation window of that name.
    std::function<void(const QString &name, bool flash)> showPopupForm;
    // Restores and shows the main window (R_Answer when asked to restore).
    std::function<void()> restoreMainWindow;
    // f_ChecksRunning: an availability, status or address worker is running.
    std::function<bool()> checksRunning;
    // Opens the settings dialog on the favourites tab at this entry; returns once closed.
    std::function<void(int entryIndex)> editEntry;
};

// Drives the main window's contact tree TreeView_Users and address box ComboBox_Comp over
// the contact store: builds both from the store's columns, keeps check marks, selection
// and box text in step, and runs the tree's keys and context menu. GUI thread only.
class ContactTree : public QObject
{
    Q_OBJECT

public:
    static constexpr int kAddressMaxLength = 255;

    ContactTree(QTreeWidget *tree, QComboBox *box, ContactStore &store, ContactTreeHooks hooks,
                QObject *parent = nullptr);
    ~ContactTree() override;

    // The store's listRebuilt: fresh nodes and box items from the store's columns.
    void rebuild();
    // The store's entrySelected: selects entry n in the tree and the box (-1: empty list).
    void selectEntry(int n);

    void R_TreeViewCheck();
    void R_Answer(const QString &Nick, bool fRestore);
    // The write-message command: opens the conversation for the box's trimmed text.
    void SpeedButton_MLMClick();
    // Opens the conversation of the selected node; a group with members as "[NAME]".
    void TreeView_UsersDblClick();

    void PM_Tree_SelAllClick();
    void PM_Tree_DeSelAllClick(); // uncheckAll, then R_TreeViewCheck
    void PM_SaveCNClick();
    void PM_LoadCNClick();

    bool f_Checked() const { return m_checked; }
    AddressState addressState() const;
    // Marks set from outside (the senders); marks and box are reconciled by R_TreeViewCheck.
    void setChecked(int entryIndex, bool on);
    void uncheckAll();

    int nodeIcon(int entryIndex) const;
    void setNodeIcon(int entryIndex, int icon);

    const CurrentTreeItem &currentTreeItem() const { return m_currentItem; }
    void setCurrentTreeItem(const CurrentTreeItem &item) { m_currentItem = item; }

    // The clipboard picture taken when the tree menu last opened (BMP_Image).
    const QImage &BMP_Image() const { return m_clipboardImage; }

    void setDropDownCount(int count);
    // Before the box's text is stored: a ticked address set gives way to the selected node.
    void prepareAddressForSaving();

    ContactTreeMenu &menu() const { return *m_menu; }

Q_SIGNALS:
    void checkCurrentItemRequested();         // "Проверить", F5
    void pingCurrentItemRequested();          // "Ping"
    void infoCurrentItemRequested();          // "Информация"
    void sendFileRequested();                 // "Послать файл..."
    void sendPictureFromFileRequested();      // "Из файла..."
    void sendPictureFromClipboardRequested(); // "Из буфера обмена", BMP_Image holds it
    void sendBeepRequested();                 // "Послать сигнал"
    void checkAllRequested();                 // Shift+F5

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool treeEvent(QEvent *event);
    bool boxEvent(QEvent *event);
    void connectTree();
    void connectBox();
    void connectMenu();
    void connectWindowKeys();

    QTreeWidgetItem *selectedNode() const;
    int entryOf(const QTreeWidgetItem *item) const;
    bool isGroup(const QTreeWidgetItem *item) const;
    static bool isTicked(const QTreeWidgetItem *item);
    void selectNode(int entryIndex);
    void clearTreeSelection();
    void setMark(QTreeWidgetItem *item, bool on);
    // The selected node, when it is a contact, becomes the current tree item.
    bool takeSelectedContactAsCurrent();
    QString historyFileOf(const QString &nodeText) const;

    void TreeView_UsersChange();
    void TreeView_UsersContextPopup(const QPoint &position);
    void PopupMenu_TreePopup();
    void ComboBox_CompChange();
    void ComboBox_CompExit();
    void convertBoxLayout();
    void onTextEdited();

    void PM_Tree_HisClick();
    void PM_Tree_EditClick();

    QTreeWidget *TreeView_Users;
    QComboBox *ComboBox_Comp;
    ContactStore &m_store;
    const ContactTreeHooks m_hooks;
    ContactTreeMenu *m_menu;

    std::shared_ptr<const ContactColumns> m_columns;
    QList<QTreeWidgetItem *> m_nodes; // by entry index
    std::array<QIcon, 5> m_icons;     // by icon index
    bool m_checked = false;
    CurrentTreeItem m_currentItem;
    QImage m_clipboardImage;
};

} // namespace velmo
