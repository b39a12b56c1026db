/*
 * Binds a tree widget and an editable combo box to the contact store's columns so that tree node n
 * and box item n name the same entry, whose index each node also keeps under the EntryIndex role.
 * rebuild fills both from one store snapshot, after which a selection in either follows the other
 * through TreeView_UsersChange and ComboBox_CompChange. R_TreeViewCheck runs after each mark
 * change: it reconciles group and member marks and, while any mark is set, writes the ticked texts
 * into the box and disables it. Event filters on the tree, its viewport and the box route Enter,
 * Space, F12, double clicks and focus loss. Menu actions and the F5 keys store the current tree
 * item and emit request signals, and hooks, which may be empty, supply the window-level actions.
 */
#include "contacts/contact_tree.h"

#include "app/balloon.h"
#include "app/file_dialog.h"
#include "app/line_writer.h"
#include "app/process_values.h"
#include "contacts/contact_store.h"
#include "contacts/contact_tree_delegate.h"
#include "contacts/contact_tree_menu.h"
#include "platform/keyboard_layouts.h"
#include "platform/platform.h"
#include "util/layout_conversion.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QTreeWidget>
#include <QUrl>
#include <QValidator>

#include <algorithm>

namespace velmo {

namespace {

// Filter, suffix and proposed name shared by the save and load dialogs of the list.
const QString kListFilter = QStringLiteral("Список пользователей VLM (*.vlm)");
const QString kListSuffix = QStringLiteral("vlm");
const QString kListProposedName = QStringLiteral("Список пользователей VLM");
// Upper bound for setDropDownCount.
constexpr int kDropDownCountMax = 100;

// Limits what the user types; texts the program puts into the box (a long list of ticked
// nicks, an address handed over by another window) are not cut.
class TypedLengthValidator : public QValidator
{
public:
    using QValidator::QValidator;

    // Intermediate is never returned, so the edit refuses each keystroke that would make the text
    // longer than kAddressMaxLength.
    State validate(QString &input, int &) const override
    {
        return input.size() <= ContactTree::kAddressMaxLength ? Acceptable : Invalid;
    }
};

bool IsEnterKey(const QKeyEvent *key)
{
    // The main Return key and the keypad Enter both count.
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

ContactTree::ContactTree(QTreeWidget *tree, QComboBox *box, ContactStore &store,
                         ContactTreeHooks hooks, QObject *parent)
    : QObject(parent), TreeView_Users(tree), ComboBox_Comp(box), m_store(store),
      m_hooks(std::move(hooks)), m_menu(new ContactTreeMenu(tree))
{
    // Loads one icon per index 0..kIconGroup before rebuild runs, because rebuild's setNodeIcon
    // reads m_icons; the loop assumes m_icons has kIconGroup + 1 slots.
    for (int icon = 0; icon <= kIconGroup; ++icon)
        m_icons[icon] = ContactTreeIcon(icon);
    connectTree();
    connectBox();
    connectMenu();
    connectWindowKeys();
    // Runs last, so the tree and box are fully set up before they are first filled.
    rebuild();
}

ContactTree::~ContactTree() = default;

void ContactTree::connectTree()
{
    TreeView_Users->setColumnCount(1);
    TreeView_Users->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView_Users->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView_Users->setIconSize(QSize(16, 16));
    // Mouse tracking and WA_Hover give the delegate the mouse-over state it underlines.
    TreeView_Users->setMouseTracking(true);
    TreeView_Users->viewport()->setAttribute(Qt::WA_Hover);
    TreeView_Users->setItemDelegate(new ContactTreeDelegate(TreeView_Users));
    TreeView_Users->setContextMenuPolicy(Qt::CustomContextMenu);
    // The viewport is filtered too, because mouse double clicks arrive there and not at the tree
    // widget.
    TreeView_Users->installEventFilter(this);
    TreeView_Users->viewport()->installEventFilter(this);

    connect(TreeView_Users, &QTreeWidget::itemSelectionChanged, this,
            &ContactTree::TreeView_UsersChange);
    // Emitted after the view has toggled a clicked check box. A click on a check box does not
    // move the selection by itself; the node clicked becomes the selected one, so that the
    // reconciliation starts from it rather than from a group selected before.
    connect(TreeView_Users, &QTreeWidget::clicked, this, [this](const QModelIndex &index) {
        // A click on empty space has no item and leaves the selection alone; R_TreeViewCheck runs
        // after every click, and on a click that toggled nothing it only re-derives the box.
        if (QTreeWidgetItem *node = TreeView_Users->itemFromIndex(index))
            TreeView_Users->setCurrentItem(node);
        R_TreeViewCheck();
    });
    connect(TreeView_Users, &QTreeWidget::customContextMenuRequested, this,
            &ContactTree::TreeView_UsersContextPopup);
}

void ContactTree::connectBox()
{
    // Typed text stays as typed: no completion into a list entry.
    ComboBox_Comp->setCompleter(nullptr);
    // Without NoInsert, Enter could add the typed text as an item and shift box indices away from
    // entry indices.
    ComboBox_Comp->setInsertPolicy(QComboBox::NoInsert);
    ComboBox_Comp->lineEdit()->setValidator(new TypedLengthValidator(ComboBox_Comp));
    // The box itself is filtered for Enter, F12, key releases and focus loss.
    ComboBox_Comp->installEventFilter(this);

    // textEdited fires only for user edits, so setEditText calls here never detach the box from
    // its item.
    connect(ComboBox_Comp->lineEdit(), &QLineEdit::textEdited, this, &ContactTree::onTextEdited);
    connect(ComboBox_Comp, &QComboBox::activated, this, &ContactTree::ComboBox_CompChange);
}

void ContactTree::connectMenu()
{
    const ContactTreeMenu &m = *m_menu;
    // Wraps a signal so that it is emitted only when the selected node is a contact, after that
    // node is stored as the current tree item; with a group or nothing selected nothing is
    // emitted.
    const auto onContact = [this](void (ContactTree::*signal)()) {
        return [this, signal] {
            if (takeSelectedContactAsCurrent())
                Q_EMIT(this->*signal)();
        };
    };
    connect(m.PM_Tree_Msg, &QAction::triggered, this, &ContactTree::TreeView_UsersDblClick);
    connect(m.PM_Tree_Ping2, &QAction::triggered, this,
            onContact(&ContactTree::checkCurrentItemRequested));
    connect(m.PM_Tree_Ping1, &QAction::triggered, this,
            onContact(&ContactTree::pingCurrentItemRequested));
    connect(m.PM_Tree_Info, &QAction::triggered, this,
            onContact(&ContactTree::infoCurrentItemRequested));
    connect(m.PM_Tree_SendBeep, &QAction::triggered, this,
            onContact(&ContactTree::sendBeepRequested));
    // The file and picture actions emit without checking or storing the selected node.
    connect(m.PM_Tree_SendFile, &QAction::triggered, this, &ContactTree::sendFileRequested);
    connect(m.PM_SendImgFromFile, &QAction::triggered, this,
            &ContactTree::sendPictureFromFileRequested);
    connect(m.PM_SendImgFromClipboard, &QAction::triggered, this,
            &ContactTree::sendPictureFromClipboardRequested);
    connect(m.PM_Tree_His, &QAction::triggered, this, &ContactTree::PM_Tree_HisClick);
    connect(m.PM_Tree_Edit, &QAction::triggered, this, &ContactTree::PM_Tree_EditClick);
    connect(m.PM_Tree_SelAll, &QAction::triggered, this, &ContactTree::PM_Tree_SelAllClick);
    connect(m.PM_Tree_DeSelAll, &QAction::triggered, this, &ContactTree::PM_Tree_DeSelAllClick);
    connect(m.PM_SaveCN, &QAction::triggered, this, &ContactTree::PM_SaveCNClick);
    connect(m.PM_LoadCN, &QAction::triggered, this, &ContactTree::PM_LoadCNClick);
}

void ContactTree::connectWindowKeys()
{
    // The main window sees these keys wherever its focus is.
    auto *check = new QShortcut(QKeySequence(Qt::Key_F5), TreeView_Users);
    check->setContext(Qt::WindowShortcut);
    connect(check, &QShortcut::activated, this, [this] {
        if (takeSelectedContactAsCurrent())
            Q_EMIT checkCurrentItemRequested();
    });
    auto *checkAll = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5), TreeView_Users);
    checkAll->setContext(Qt::WindowShortcut);
    connect(checkAll, &QShortcut::activated, this, [this] {
        // Shift+F5 accepts a group as well and leaves the current tree item as it was.
        if (selectedNode())
            Q_EMIT checkAllRequested();
    });
}

bool ContactTree::eventFilter(QObject *watched, QEvent *event)
{
    // The tree and box handlers run first; a true result swallows the event.
    if (watched == TreeView_Users)
        return treeEvent(event) || QObject::eventFilter(watched, event);
    if (watched == ComboBox_Comp)
        return boxEvent(event) || QObject::eventFilter(watched, event);
    // The left double click is handled without consuming it, so the view's own double-click
    // handling still follows.
    if (watched == TreeView_Users->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<const QMouseEvent *>(event)->button() == Qt::LeftButton)
        TreeView_UsersDblClick();
    return QObject::eventFilter(watched, event);
}

bool ContactTree::treeEvent(QEvent *event)
{
    // Enter in the tree opens the conversation for the box text, which is the selected node's nick
    // or, while marks are set, the ticked list.
    if (event->type() == QEvent::KeyPress && IsEnterKey(static_cast<const QKeyEvent *>(event))) {
        SpeedButton_MLMClick();
        return true;
    }
    if (event->type() == QEvent::KeyRelease) {
        // Auto-repeated releases are ignored.
        const auto *key = static_cast<const QKeyEvent *>(event);
        // The view has toggled the current node's mark on the press.
        if (key->key() == Qt::Key_Space && !key->isAutoRepeat())
            R_TreeViewCheck();
    }
    return false;
}

bool ContactTree::boxEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<const QKeyEvent *>(event);
        if (IsEnterKey(key)) {
            SpeedButton_MLMClick();
            return true;
        }
        if (key->key() == Qt::Key_F12) {
            // F12 rewrites text typed in the wrong keyboard layout and is consumed.
            convertBoxLayout();
            return true;
        }
        break;
    }
    case QEvent::KeyRelease:
        // Every key release, arrows and Enter included, re-syncs the tree selection to the box
        // index.
        ComboBox_CompChange();
        break;
    case QEvent::FocusOut: {
        // Only a move of the focus inside the window leaves the box.
        const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
        // Switching to another window or opening a popup does not count as leaving the box.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            ComboBox_CompExit();
        break;
    }
    default:
        break;
    }
    return false;
}

void ContactTree::rebuild()
{
    // The shared snapshot is kept so that addressState hands out the same columns the nodes were
    // built from.
    m_columns = m_store.snapshot();
    const ContactColumns &columns = *m_columns;

    TreeView_Users->clear();
    m_nodes.clear();
    m_nodes.reserve(columns.size());
    QList<QTreeWidgetItem *> lastAtDepth;
    // Entries come in pre-order with a depth; lastAtDepth[d] is the latest node at depth d, so
    // depths 0,1,1,0 give A with children B and C, then D at the top; at C lastAtDepth shrinks
    // from [A,B] to [A]. The depth may grow by at most one from one entry to the next.
    for (int entry = 0; entry < columns.size(); ++entry) {
        const int depth = columns.depth(entry);
        QTreeWidgetItem *parent = depth > 0 ? lastAtDepth.at(depth - 1) : nullptr;
        auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeView_Users);
        node->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        node->setText(0, columns.viewText(entry));
        node->setCheckState(0, Qt::Unchecked);
        // entryOf reads this role back to map a node to its entry and box index.
        node->setData(0, contact_tree_roles::EntryIndex, entry);
        m_nodes.append(node);
        // Called after the append because setNodeIcon looks the node up in m_nodes.
        setNodeIcon(entry, columns.viewIcon(entry));
        lastAtDepth.resize(depth);
        lastAtDepth.append(node);
    }
    TreeView_Users->expandAll();

    // The box's items are the nick column; a typed address survives the rebuild.
    const QString text = ComboBox_Comp->currentText();
    ComboBox_Comp->clear();
    ComboBox_Comp->addItems(columns.nicks());
    // The index is cleared before the text is set back, so the restored text is not tied to an
    // item even when it equals a nick.
    ComboBox_Comp->setCurrentIndex(-1);
    ComboBox_Comp->setEditText(text);

    // The fresh nodes carry no marks, so the box must not stay locked on a ticked set.
    if (m_checked) {
        m_checked = false;
        ComboBox_Comp->setEnabled(true);
    }
}

void ContactTree::selectEntry(int n)
{
    // Out-of-range values, -1 included, leave both widgets unchanged.
    if (n < 0 || n >= m_nodes.size())
        return;
    selectNode(n);
    ComboBox_Comp->setCurrentIndex(n);
}

QTreeWidgetItem *ContactTree::selectedNode() const
{
    const QList<QTreeWidgetItem *> selected = TreeView_Users->selectedItems();
    // Single selection mode leaves at most one selected item.
    return selected.isEmpty() ? nullptr : selected.first();
}

int ContactTree::entryOf(const QTreeWidgetItem *item) const
{
    return item->data(0, contact_tree_roles::EntryIndex).toInt();
}

bool ContactTree::isGroup(const QTreeWidgetItem *item) const
{
    // A group is known by its icon, not by having children, so a group without members is still a
    // group here.
    return item->data(0, contact_tree_roles::IconIndex).toInt() == kIconGroup;
}

void ContactTree::selectNode(int entryIndex)
{
    if (entryIndex >= 0 && entryIndex < m_nodes.size())
        TreeView_Users->setCurrentItem(m_nodes.at(entryIndex));
}

void ContactTree::clearTreeSelection()
{
    TreeView_Users->selectionModel()->clear();
}

// The opposite value first, so that the view registers the change whatever the mark was.
void ContactTree::setMark(QTreeWidgetItem *item, bool on)
{
    item->setCheckState(0, on ? Qt::Unchecked : Qt::Checked);
    item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

bool ContactTree::isTicked(const QTreeWidgetItem *item)
{
    return item->checkState(0) == Qt::Checked;
}

// Example: ticking group G with members A and B ticks both and puts "A;B" in the box, since G has
// children and is left out of the text; unticking A then unticks G and leaves "B"; unticking B
// clears every mark, re-enables the box and sets it to the selected node's item.
void ContactTree::R_TreeViewCheck()
{
    QTreeWidgetItem *selected = selectedNode();
    if (!selected)
        return;

    const bool mark = isTicked(selected);
    if (isGroup(selected)) {
        // Only direct children take the group's mark.
        for (int i = 0; i < selected->childCount(); ++i)
            setMark(selected->child(i), mark);
    } else if (selected->parent() && !mark) {
        // Ticking a contact never ticks its group; unticking one unticks the group.
        setMark(selected->parent(), false);
    }

    m_checked = false;
    QStringList tickedTexts;
    // Nodes are scanned in entry order, so the joined text follows the list order; a childless
    // group counts as a contact here.
    for (const QTreeWidgetItem *node : std::as_const(m_nodes)) {
        if (!isTicked(node))
            continue;
        m_checked = true;
        if (node->childCount() == 0)
            tickedTexts << node->text(0);
    }

    if (m_checked)
        ComboBox_Comp->setEditText(tickedTexts.join(QLatin1Char(';')));
    else
        ComboBox_Comp->setCurrentIndex(entryOf(selected));
    // While marks are set the box is disabled, and TreeView_UsersChange leaves it alone.
    ComboBox_Comp->setEnabled(!m_checked);
}

void ContactTree::R_Answer(const QString &Nick, bool fRestore)
{
    if (fRestore && m_hooks.restoreMainWindow)
        m_hooks.restoreMainWindow();
    // An unknown nick gives -1: the box index is cleared and the nick is written in as text, with
    // the tree selection unchanged.
    const int index = m_columns->MyGetIndex(Nick);
    ComboBox_Comp->setCurrentIndex(index);
    if (index == -1)
        ComboBox_Comp->setEditText(Nick);
    else
        selectNode(index);
}

void ContactTree::SpeedButton_MLMClick()
{
    const QString address = ComboBox_Comp->currentText().trimmed();
    // The trimmed text is written back so that the box shows what was used.
    ComboBox_Comp->setEditText(address);
    if (address.isEmpty()) {
        ShowBalloon(ApplicationTitle(), QStringLiteral("Укажите сетевое имя!"),
                    BalloonFlags::Warning);
        return;
    }
    if (m_hooks.showPopupForm)
        m_hooks.showPopupForm(address, false);
}

void ContactTree::TreeView_UsersDblClick()
{
    const QTreeWidgetItem *node = selectedNode();
    if (!node || !m_hooks.showPopupForm)
        return;
    const QString text = node->text(0);
    // A node with children is passed in brackets; a childless node, group or not, is passed
    // plainly.
    m_hooks.showPopupForm(
        node->childCount() > 0 ? QLatin1Char('[') + text + QLatin1Char(']') : text, false);
}

void ContactTree::TreeView_UsersChange()
{
    const QTreeWidgetItem *node = selectedNode();
    // Ignored while marks are set, so the ticked list stays in the box.
    if (node && !m_checked && ComboBox_Comp->isEnabled())
        ComboBox_Comp->setCurrentIndex(entryOf(node));
}

void ContactTree::TreeView_UsersContextPopup(const QPoint &position)
{
    // The node under the mouse becomes the selected one; empty space keeps the selection.
    if (QTreeWidgetItem *under = TreeView_Users->itemAt(position))
        TreeView_Users->setCurrentItem(under);
    PopupMenu_TreePopup();
    m_menu->PopupMenu_Tree()->popup(TreeView_Users->viewport()->mapToGlobal(position));
}

void ContactTree::PopupMenu_TreePopup()
{
    ContactTreeMenuState state;
    const QTreeWidgetItem *node = selectedNode();
    state.nodeSelected = node != nullptr;
    if (node) {
        // Opening the menu on any node, a group included, makes it the current tree item.
        m_currentItem = {node->text(0), entryOf(node)};
        state.group = isGroup(node);
        state.sharedListInUse = m_store.sharedListInUse();
        state.checksRunning = m_hooks.checksRunning && m_hooks.checksRunning();
        const QString history = historyFileOf(node->text(0));
        state.historyExists = !history.isEmpty() && QFileInfo::exists(history);
        // The clipboard picture is captured now, so the clipboard send later uses what was there
        // when the menu opened.
        m_clipboardImage = QGuiApplication::clipboard()->image();
        state.clipboardPicture = !m_clipboardImage.isNull();
    }
    m_menu->prepare(state);
}

bool ContactTree::takeSelectedContactAsCurrent()
{
    const QTreeWidgetItem *node = selectedNode();
    if (!node || isGroup(node))
        return false;
    m_currentItem = {node->text(0), entryOf(node)};
    return true;
}

QString ContactTree::historyFileOf(const QString &nodeText) const
{
    // The history file is named from the logs directory and the node text.
    return HistoryFilePath(CurrentProcessValues().s_LogsDir, nodeText);
}

void ContactTree::ComboBox_CompChange()
{
    const int index = ComboBox_Comp->currentIndex();
    // Text that names no item clears the tree selection.
    if (index == -1)
        clearTreeSelection();
    else
        selectNode(index);
}

void ContactTree::ComboBox_CompExit()
{
    // Runs only for typed text: a typed nick that matches an entry is attached to its item here.
    if (ComboBox_Comp->currentIndex() != -1)
        return;
    const int index = m_columns->MyGetIndex(ComboBox_Comp->currentText());
    if (index >= 0) {
        ComboBox_Comp->setCurrentIndex(index);
        // The tree selection is not moved while the tree has focus.
        if (!TreeView_Users->hasFocus())
            selectNode(index);
    } else if (!TreeView_Users->hasFocus()) {
        clearTreeSelection();
    }
}

// An edited text names no list entry until the box is left.
void ContactTree::onTextEdited()
{
    // Setting the index to -1 clears the edit, so the text and caret are saved first and restored
    // after.
    if (ComboBox_Comp->currentIndex() != -1) {
        QLineEdit *edit = ComboBox_Comp->lineEdit();
        const QString text = edit->text();
        const int caret = edit->cursorPosition();
        ComboBox_Comp->setCurrentIndex(-1);
        edit->setText(text);
        edit->setCursorPosition(caret);
    }
    // The index is now -1 here, so the tree selection is cleared.
    ComboBox_CompChange();
}

void ContactTree::convertBoxLayout()
{
    KeyboardLayouts *layouts = Platform::current().keyboardLayouts;
    // Without a layout service F12 does nothing.
    if (!layouts)
        return;
    const LayoutConversion converted =
        ConvertWrongLayout(ComboBox_Comp->currentText(), layouts->active());
    ComboBox_Comp->setEditText(converted.text);
    ComboBox_Comp->lineEdit()->setCursorPosition(int(converted.text.size()));
    // The active layout is switched to the one the converted text belongs to, and onTextEdited
    // detaches the box from its item as for a typed edit.
    layouts->activate(converted.switchTo);
    onTextEdited();
}

void ContactTree::PM_Tree_HisClick()
{
    const QTreeWidgetItem *node = selectedNode();
    if (!node)
        return;
    m_currentItem = {node->text(0), entryOf(node)};
    const QString history = historyFileOf(m_currentItem.text);
    // Nothing opens when the node has no history file.
    if (!history.isEmpty() && QFileInfo::exists(history))
        QDesktopServices::openUrl(QUrl::fromLocalFile(history));
}

void ContactTree::PM_Tree_EditClick()
{
    const QTreeWidgetItem *node = selectedNode();
    // Editing is refused while the shared list is in use.
    if (!node || m_store.sharedListInUse() || !m_hooks.editEntry)
        return;
    m_hooks.editEntry(entryOf(node));
    // Re-derives the box text and lock from the marks once the dialog has closed.
    R_TreeViewCheck();
}

void ContactTree::PM_Tree_SelAllClick()
{
    // Groups are ticked too; the box is reconciled only when a node is selected, since
    // R_TreeViewCheck returns at once otherwise.
    for (QTreeWidgetItem *node : std::as_const(m_nodes))
        setMark(node, true);
    R_TreeViewCheck();
}

void ContactTree::uncheckAll()
{
    for (QTreeWidgetItem *node : std::as_const(m_nodes)) {
        // Only ticked nodes are rewritten; m_checked and the box stay as they were.
        if (isTicked(node))
            setMark(node, false);
    }
}

void ContactTree::PM_Tree_DeSelAllClick()
{
    uncheckAll();
    R_TreeViewCheck();
}

void ContactTree::PM_SaveCNClick()
{
    FileDialog::Request request;
    request.kind = FileDialog::Request::Kind::Save;
    request.proposedName = kListProposedName;
    request.filter = kListFilter;
    request.defaultSuffix = kListSuffix;
    const QStringList chosen = FileDialog::ask(TreeView_Users->window(), request);
    // An empty result means the dialog was cancelled and nothing is saved.
    if (!chosen.isEmpty())
        m_store.SaveUsers(chosen.first());
}

void ContactTree::PM_LoadCNClick()
{
    FileDialog::Request request;
    request.kind = FileDialog::Request::Kind::Open;
    request.filter = kListFilter;
    request.defaultSuffix = kListSuffix;
    const QStringList chosen = FileDialog::ask(TreeView_Users->window(), request);
    // Loading rewrites the list in use and selects its first entry through the store.
    if (!chosen.isEmpty())
        m_store.LoadUsers(chosen.first(), ContactDecoding::ByBom);
}

AddressState ContactTree::addressState() const
{
    // The contact list's own options (domains, sending by IP, unticking) are the caller's.
    AddressState state;
    // The index is -1 when the box holds typed text or a ticked list.
    state.itemIndex = ComboBox_Comp->currentIndex();
    state.text = ComboBox_Comp->currentText();
    state.f_Checked = m_checked;
    state.contacts = m_columns;
    state.nodes.reserve(m_nodes.size());
    for (const QTreeWidgetItem *node : m_nodes) {
        // The depth is flattened to 0 for top-level nodes and 1 for nested ones.
        state.nodes.append({isTicked(node), node->data(0, contact_tree_roles::IconIndex).toInt(),
                            node->parent() ? 1 : 0});
    }
    // selectedNode keeps its default when nothing is selected.
    if (const QTreeWidgetItem *selected = selectedNode())
        state.selectedNode = entryOf(selected);
    return state;
}

void ContactTree::setChecked(int entryIndex, bool on)
{
    if (entryIndex >= 0 && entryIndex < m_nodes.size())
        setMark(m_nodes.at(entryIndex), on);
}

int ContactTree::nodeIcon(int entryIndex) const
{
    if (entryIndex < 0 || entryIndex >= m_nodes.size())
        return -1;
    return m_nodes.at(entryIndex)->data(0, contact_tree_roles::IconIndex).toInt();
}

void ContactTree::setNodeIcon(int entryIndex, int icon)
{
    // An invalid icon is ignored, so the IconIndex role stays within 0..kIconGroup and m_icons.at
    // stays in range.
    if (entryIndex < 0 || entryIndex >= m_nodes.size() || icon < 0 || icon > kIconGroup)
        return;
    QTreeWidgetItem *node = m_nodes.at(entryIndex);
    node->setData(0, contact_tree_roles::IconIndex, icon);
    node->setIcon(0, m_icons.at(icon));
}

void ContactTree::setDropDownCount(int count)
{
    // A count of 0 gives 1 and 500 gives kDropDownCountMax.
    ComboBox_Comp->setMaxVisibleItems(std::clamp(count, 1, kDropDownCountMax));
}

void ContactTree::prepareAddressForSaving()
{
    const QTreeWidgetItem *selected = selectedNode();
    const bool marked = std::any_of(m_nodes.cbegin(), m_nodes.cend(), isTicked);
    // With A and B ticked and A selected, the box text "A;B" becomes "A"; with no mark or no
    // selection the text is kept.
    if (marked && selected)
        ComboBox_Comp->setEditText(selected->text(0));
}

} // namespace velmo
