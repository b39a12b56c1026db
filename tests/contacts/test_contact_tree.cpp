/*
 * Drives a ContactTree built over a real QTreeWidget and editable QComboBox, fed by a ContactStore
 * whose contact file holds kList, and checks what users and the program see after key presses,
 * clicks, context menus and direct calls. Each test gets a fresh Fixture in its own temporary data
 * folder, while process-wide values and the balloon hook are set once for the run. The Fixture's
 * hooks record every request the tree makes, such as popup forms, window restores and entry edits,
 * so tests assert on those lists instead of real windows. Data-driven tests pair a _data method of
 * rows with one body that replays each row.
 */
#include "app/balloon.h"
#include "app/file_dialog.h"
#include "app/process_values.h"
#include "contacts/contact_store.h"
#include "contacts/contact_tree.h"
#include "contacts/contact_tree_delegate.h"
#include "contacts/contact_tree_menu.h"
#include "messaging/outgoing.h"
#include "platform/fake/fake_platform.h"

#include "common/test_files.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace velmo;

namespace {

// Prefixed to the list so the stored contact file starts with a byte order mark; the load test
// expects a rewritten file to start with the same prefix.
const QByteArray kBom("\xEF\xBB\xBF");
// Entries: 0 [Team], 1 Ann, 2 Bob (members of Team), 3 Carl, 4 [Empty].
const QByteArray kList =
    kBom + "[Team]\r\n\tPC1;Ann;10.0.0.1\r\n\tPC2;Bob\r\nPC3;Carl\r\n[Empty]\r\n";

// One recorded call of the balloon hook; the hook's trailing int argument is dropped.
struct Balloon
{
    QString title;
    QString text;
    BalloonFlags flags;
};

// Receives the files the program hands to the desktop to open.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // Every URL handed over, in order; the history test expects exactly one.
    QList<QUrl> opened;

public Q_SLOTS:
    // The slot name must stay "open", because setUrlHandler finds it by that string.
    void open(const QUrl &url) { opened << url; }
};

// A window with the tree, the address box and a field to move the focus to, over a store
// holding kList in a folder of its own; it records what the tree asks of the program.
struct Fixture
{
    // The store's callbacks dereference contacts, which is still null here and until the tree is
    // made below. That is why the list is written and MySetStatus is called only after
    // make_unique: that call rebuilds the tree and selects entry 0 through these callbacks.
    explicit Fixture(const QString &dataDir)
        : store(ContactStore::LocalContactFile(dataDir),
                {.notifyError = [this](const QString &text) { errors << text; },
                 .askYesNo = {},
                 .writeFailed = {},
                 .listRebuilt = [this] { contacts->rebuild(); },
                 .entrySelected = [this](int n) { contacts->selectEntry(n); }})
    {
        // The layout and the three widgets are owned by window, so the window's destruction
        // deletes them.
        auto *layout = new QVBoxLayout(&window);
        tree = new QTreeWidget(&window);
        box = new QComboBox(&window);
        box->setEditable(true);
        other = new QLineEdit(&window);
        layout->addWidget(tree);
        layout->addWidget(box);
        layout->addWidget(other);

        ContactTreeHooks hooks;
        // Each popup request appends one name and one flash flag, so the two lists stay the same
        // length and tests compare them together.
        hooks.showPopupForm = [this](const QString &name, bool flash) {
            popups << name;
            flashes << flash;
        };
        hooks.restoreMainWindow = [this] { ++restores; };
        // Read on each call, so a test can flip checksRunning at any time to change what the menu
        // enables.
        hooks.checksRunning = [this] { return checksRunning; };
        hooks.editEntry = [this](int entry) { edited << entry; };
        contacts = std::make_unique<ContactTree>(tree, box, store, hooks);

        // Writing the file after the tree exists means the first rebuild already sees all five
        // entries.
        WriteBytes(store.s_ContactFile(), kList);
        store.MySetStatus(0);
        window.resize(300, 400);
        window.show();
    }

    // Matches the node's shown text exactly and at any depth. Groups show their bare name, so
    // node("Team") finds the group, while "[Team]" matches nothing and gives null.
    QTreeWidgetItem *node(const QString &text) const
    {
        const QList<QTreeWidgetItem *> found =
            tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    // Selects the node and presses Space on it, as the user ticks or unticks it.
    void toggleBySpace(const QString &text)
    {
        tree->setCurrentItem(node(text));
        QTest::keyClick(tree, Qt::Key_Space);
    }

    // The iterator walks the tree in display order, parents before their children, so a ticked
    // Team gives "Team", "Ann", "Bob" in that order.
    QStringList tickedNodes() const
    {
        QStringList ticked;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if ((*it)->checkState(0) == Qt::Checked)
                ticked << (*it)->text(0);
        }
        return ticked;
    }

    // An empty string stands for "nothing selected"; tests compare against QString() for that
    // case.
    QString selectedText() const
    {
        const QList<QTreeWidgetItem *> selected = tree->selectedItems();
        return selected.isEmpty() ? QString() : selected.first()->text(0);
    }

    // Sends a mouse-reason context menu event straight to the viewport, with local and global
    // positions, so the tree opens its menu the same way a right click would.
    void openMenuAt(const QPoint &viewportPosition)
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, viewportPosition,
                                tree->viewport()->mapToGlobal(viewportPosition));
        QApplication::sendEvent(tree->viewport(), &event);
    }

    // Aims at the centre of the node's row; the node must be visible, because a null item gives an
    // empty rect.
    void openMenuOn(const QString &text) { openMenuAt(tree->visualItemRect(node(text)).center()); }

    // Members are destroyed in reverse order, so contacts goes first, before the window deletes
    // tree and box, and the store outlives both.
    ContactStore store;
    QWidget window;
    QTreeWidget *tree = nullptr;
    QComboBox *box = nullptr;
    QLineEdit *other = nullptr;
    std::unique_ptr<ContactTree> contacts;

    // Collected through the store's notifyError callback; the load test expects none after a
    // cancelled dialog.
    QStringList errors;
    QStringList popups;
    QList<bool> flashes;
    int restores = 0;
    bool checksRunning = false;
    QList<int> edited;
};

} // namespace

// Test slots without the _data suffix run once per row of their matching _data slot. init and
// cleanup wrap every test.
class TestContactTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void buildsTreeAndBoxFromTheList();
    void reconcilesMarks_data();
    void reconcilesMarks();
    void clickOnCheckBoxReconciles();
    void markAllAndClearAll();
    void rebuildUnlocksTheBox();
    void leavingTheBoxLooksUpTheNick_data();
    void leavingTheBoxLooksUpTheNick();
    void treeSelectionDrivesTheBox();
    void answerPointsAtNick_data();
    void answerPointsAtNick();
    void doubleClickOpensConversation_data();
    void doubleClickOpensConversation();
    void writeMessageCommand_data();
    void writeMessageCommand();
    void f12ConvertsTheWholeText();
    void typedTextIsLimitedProgramTextIsNot();
    void menuWithNothingSelectedIsDisabled();
    void menuFollowsTheNode();
    void sharedListHidesEditingItems();
    void shortcutsActOnTheSelectedNode();
    void historyOpensTheNodesFile();
    void saveAndLoadThroughFileDialog();
    void addressStateSnapshot();
    void nodeLook_data();
    void nodeLook();

private:
    // Holds the process data folders for the whole run, while m_data is replaced for each test.
    QTemporaryDir m_root;
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<Fixture> f;
    QList<Balloon> m_balloons;
};

// Builds the process values against the run's temporary root and creates their folders. Later
// tests read CurrentProcessValues().s_LogsDir, so SetProcessValues must succeed here first.
void TestContactTree::initTestCase()
{
    ProcessInputs inputs;
    inputs.dataLocation = m_root.path();
    inputs.loginName = QStringLiteral("tester");
    inputs.hostName = QStringLiteral("host");
    const ProcessValues values = BuildProcessValues(inputs);
    CreateDataFolders(values);
    QVERIFY(SetProcessValues(values));
    // Every balloon shown anywhere in the run is captured; init clears the list so each test sees
    // only its own.
    SetBalloonHook([this](const QString &title, const QString &text, BalloonFlags flags, int) {
        m_balloons << Balloon{title, text, flags};
    });
}

void TestContactTree::init()
{
    // Replacing the pointer deletes the previous test's folder, so no contact file or shared list
    // leaks between tests.
    m_data = std::make_unique<QTemporaryDir>();
    f = std::make_unique<Fixture>(m_data->path());
    // Key clicks, mouse events and visualItemRect need the window mapped on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&f->window));
    m_balloons.clear();
}

void TestContactTree::cleanup()
{
    f.reset();
    // Resets the dialog hook so a later test does not get the paths a previous test's lambda
    // captured.
    FileDialog::setTestHook({});
}

void TestContactTree::buildsTreeAndBoxFromTheList()
{
    // Three top-level nodes: Team, Carl and Empty. Ann and Bob sit under Team, so the tree has
    // five entries in all.
    QCOMPARE(f->tree->topLevelItemCount(), 3);
    const QTreeWidgetItem *team = f->tree->topLevelItem(0);
    QCOMPARE(team->text(0), QStringLiteral("Team"));
    QCOMPARE(team->childCount(), 2);
    QCOMPARE(team->child(1)->text(0), QStringLiteral("Bob"));
    // Entries are numbered in list order, not by tree position: entry 4 is the Empty group, which
    // is the third top-level node.
    QCOMPARE(f->contacts->nodeIcon(0), kIconGroup);
    QCOMPARE(f->contacts->nodeIcon(1), 0);
    QCOMPARE(f->contacts->nodeIcon(4), kIconGroup);

    QStringList items;
    for (int i = 0; i < f->box->count(); ++i)
        items << f->box->itemText(i);
    // The box keeps the brackets around group names, but the tree drops them.
    QCOMPARE(items, QStringList({"[Team]", "Ann", "Bob", "Carl", "[Empty]"}));
    // The store selected entry 0 in both.
    QCOMPARE(f->box->currentIndex(), 0);
    QCOMPARE(f->selectedText(), QStringLiteral("Team"));
}

void TestContactTree::reconcilesMarks_data()
{
    // Each name is selected and then toggled with Space, so the last one toggled is also the
    // selected node.
    QTest::addColumn<QStringList>("toggled"); // nodes ticked or unticked with Space, in order
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<bool>("boxEnabled");

    // Ticking a group ticks its members, and the box lists the members rather than the group.
    // While any mark is set, the box is disabled.
    QTest::newRow("group ticks its members")
        << QStringList{"Team"} << QStringList{"Team", "Ann", "Bob"} << "Ann;Bob" << false;
    // Team, Ann and Bob are ticked, then Bob is unticked. The group loses its tick because not all
    // members are ticked, but Ann keeps hers, so the box reads "Ann".
    QTest::newRow("unticking a member unticks only the group")
        << QStringList{"Team", "Bob"} << QStringList{"Ann"} << "Ann" << false;
    // Ticking both members separately leaves Team unticked, and the box lists them in tree order,
    // Ann before Bob, not in toggle order.
    QTest::newRow("two contacts in tree order, group stays unticked")
        << QStringList{"Bob", "Ann"} << QStringList{"Ann", "Bob"} << "Ann;Bob" << false;
    // Ann is toggled last and so is selected. Once the last mark is gone, the box is enabled again
    // and shows Ann with her entry index.
    QTest::newRow("clearing the marks gives back the selected nick")
        << QStringList{"Ann", "Bob", "Bob", "Ann"} << QStringList{} << "Ann" << true;
    QTest::newRow("unticking a group unticks its members")
        << QStringList{"Team", "Team"} << QStringList{} << "[Team]" << true;
    // Empty has no members to list, so it adds its bare name, unbracketed, after Carl in tree
    // order.
    QTest::newRow("empty group contributes its bare name")
        << QStringList{"Empty", "Carl"} << QStringList{"Carl", "Empty"} << "Carl;Empty" << false;
}

void TestContactTree::reconcilesMarks()
{
    QFETCH(QStringList, toggled);
    QFETCH(QStringList, ticked);
    QFETCH(QString, boxText);
    QFETCH(bool, boxEnabled);

    for (const QString &name : toggled)
        f->toggleBySpace(name);

    QCOMPARE(f->tickedNodes(), ticked);
    QCOMPARE(f->box->currentText(), boxText);
    QCOMPARE(f->box->isEnabled(), boxEnabled);
    // f_Checked mirrors whether any node carries a mark.
    QCOMPARE(f->contacts->f_Checked(), !ticked.isEmpty());
    // Only an enabled box is tied to an entry; MyGetIndex maps its text, for example "[Team]" to 0
    // or "Ann" to 1.
    if (boxEnabled)
        QCOMPARE(f->box->currentIndex(), f->store.MyGetIndex(boxText));
}

void TestContactTree::clickOnCheckBoxReconciles()
{
    // The check indicator sits at the row's left edge. The click lands on its middle plus 3
    // pixels, so it hits the box and not the text.
    const QRect row = f->tree->visualItemRect(f->node(QStringLiteral("Team")));
    const int indicator = f->tree->style()->pixelMetric(QStyle::PM_IndicatorWidth);
    const QPoint onCheckBox(row.left() + indicator / 2 + 3, row.center().y());
    // A real mouse click on the indicator must reconcile the marks just as Space does.
    QTest::mouseClick(f->tree->viewport(), Qt::LeftButton, {}, onCheckBox);

    QCOMPARE(f->tickedNodes(), QStringList({"Team", "Ann", "Bob"}));
    QCOMPARE(f->box->currentText(), QStringLiteral("Ann;Bob"));
    QVERIFY(!f->box->isEnabled());

    // With the group selected, a click on a member's box marks that member: the node
    // clicked is the node reconciled.
    QTest::mouseClick(f->tree->viewport(), Qt::LeftButton, {}, onCheckBox); // clear all again
    // Clicking Team's box again unticks the group and its members, so nothing stays ticked.
    QCOMPARE(f->tickedNodes(), QStringList());
    // Bob's row is aimed at while Team is still the selected node, which checks that the
    // reconciled node is the clicked one.
    const QRect bob = f->tree->visualItemRect(f->node(QStringLiteral("Bob")));
    QTest::mouseClick(f->tree->viewport(), Qt::LeftButton, {},
                      QPoint(bob.left() + indicator / 2 + 3, bob.center().y()));
    QCOMPARE(f->tickedNodes(), QStringList({"Bob"}));
    QCOMPARE(f->box->currentText(), QStringLiteral("Bob"));
}

// Marks every node with Carl selected. Five ticks come out, and the box text expands Team to its
// members and adds Empty bare: "Ann;Bob;Carl;Empty".
void TestContactTree::markAllAndClearAll()
{
    f->tree->setCurrentItem(f->node(QStringLiteral("Carl")));
    f->contacts->PM_Tree_SelAllClick();
    QCOMPARE(f->tickedNodes().size(), 5);
    QCOMPARE(f->box->currentText(), QStringLiteral("Ann;Bob;Carl;Empty"));
    QVERIFY(!f->box->isEnabled());
    // A ticked set is never stored as the address: the selected node's text is.
    f->contacts->prepareAddressForSaving();
    QCOMPARE(f->box->currentText(), QStringLiteral("Carl"));

    // Clearing all gives the box back to the selected node, Carl, and enables it.
    f->contacts->PM_Tree_DeSelAllClick();
    QVERIFY(f->tickedNodes().isEmpty());
    QVERIFY(!f->contacts->f_Checked());
    QCOMPARE(f->box->currentText(), QStringLiteral("Carl"));
    QVERIFY(f->box->isEnabled());
}

// A rebuild gives fresh, unticked nodes; the box must not stay locked on the old set.
void TestContactTree::rebuildUnlocksTheBox()
{
    // Ann's tick disables the box before the rebuild that must undo it.
    f->toggleBySpace(QStringLiteral("Ann"));
    QVERIFY(!f->box->isEnabled());

    // Making entry 3 current rebuilds the tree through the listRebuilt callback and then selects
    // Carl through entrySelected.
    f->store.MySetStatus(3);
    QVERIFY(f->tickedNodes().isEmpty());
    QVERIFY(!f->contacts->f_Checked());
    QVERIFY(f->box->isEnabled());
    QCOMPARE(f->box->currentIndex(), 3);
    QCOMPARE(f->box->currentText(), QStringLiteral("Carl"));
    QCOMPARE(f->selectedText(), QStringLiteral("Carl"));
}

void TestContactTree::leavingTheBoxLooksUpTheNick_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("selected");

    // Matching ignores case and restores the listed spelling. A bracketed group maps to its entry,
    // and the tree shows the group's bare name.
    QTest::newRow("listed nick in other case") << "ann" << 1 << "Ann"
                                               << "Ann";
    QTest::newRow("bracketed group") << "[team]" << 0 << "[Team]"
                                     << "Team";
    // An unlisted name stays as typed, with index -1 and no tree selection.
    QTest::newRow("unlisted name") << "PC77" << -1 << "PC77"
                                   << "";
}

void TestContactTree::leavingTheBoxLooksUpTheNick()
{
    QFETCH(QString, typed);
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(QString, selected);

    // Moving the focus, which triggers the lookup, only works in the active window.
    QVERIFY(QTest::qWaitForWindowActive(&f->window));
    f->box->setFocus();
    // Selecting the whole line makes the typed keys replace the current "[Team]" text.
    f->box->lineEdit()->selectAll();
    QTest::keyClicks(f->box, typed);
    // While typed, the text names no entry and the tree shows none.
    QCOMPARE(f->box->currentIndex(), -1);
    QCOMPARE(f->box->currentText(), typed);
    QCOMPARE(f->selectedText(), QString());

    // The lookup runs when the box loses focus, not while typing.
    f->other->setFocus();
    QCOMPARE(f->box->currentIndex(), index);
    QCOMPARE(f->box->currentText(), text);
    QCOMPARE(f->selectedText(), selected);
}

void TestContactTree::treeSelectionDrivesTheBox()
{
    f->tree->setCurrentItem(f->node(QStringLiteral("Bob")));
    QCOMPARE(f->box->currentIndex(), 2);
    QCOMPARE(f->box->currentText(), QStringLiteral("Bob"));

    // With marks the box keeps the ticked set whatever is selected.
    f->toggleBySpace(QStringLiteral("Carl"));
    f->tree->setCurrentItem(f->node(QStringLiteral("Ann")));
    QCOMPARE(f->box->currentText(), QStringLiteral("Carl"));
}

void TestContactTree::answerPointsAtNick_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<bool>("restore");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("selected");

    // "bob" resolves to entry 2 and selects Bob; no restore is asked for, so the restore counter
    // stays at 0.
    QTest::newRow("listed, any case") << "bob" << false << 2 << "Bob"
                                      << "Bob";
    // An unlisted nick keeps the entry selected before the call, Team, and asking for a restore
    // calls restoreMainWindow exactly once.
    QTest::newRow("unlisted, restoring") << "PC77" << true << -1 << "PC77"
                                         << "Team";
}

void TestContactTree::answerPointsAtNick()
{
    QFETCH(QString, nick);
    QFETCH(bool, restore);
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(QString, selected);

    f->contacts->R_Answer(nick, restore);
    QCOMPARE(f->box->currentIndex(), index);
    QCOMPARE(f->box->currentText(), text);
    QCOMPARE(f->selectedText(), selected);
    QCOMPARE(f->restores, restore ? 1 : 0);
}

void TestContactTree::doubleClickOpensConversation_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("window");

    // A group with members opens a window named with brackets; a group without members uses its
    // bare name, like a contact.
    QTest::newRow("group with members") << "Team"
                                        << "[Team]";
    QTest::newRow("group without members") << "Empty"
                                           << "Empty";
    QTest::newRow("contact") << "Carl"
                             << "Carl";
}

void TestContactTree::doubleClickOpensConversation()
{
    QFETCH(QString, node);
    QFETCH(QString, window);

    // Through the window, so that the presses before the double click arrive as well.
    const QPoint onText =
        f->tree->viewport()->mapTo(&f->window, f->tree->visualItemRect(f->node(node)).center());
    QTest::mouseDClick(f->window.windowHandle(), Qt::LeftButton, {}, onText);
    QCOMPARE(f->popups, QStringList{window});
    // Opening from the tree never asks for a flash.
    QCOMPARE(f->flashes, QList<bool>{false});

    // The menu's default item does the same; nothing without a selection.
    f->contacts->menu().PM_Tree_Msg->trigger();
    QCOMPARE(f->popups, QStringList({window, window}));
    // With no selection, the double-click handler must not open anything, so the count stays at
    // two.
    f->tree->selectionModel()->clear();
    f->contacts->TreeView_UsersDblClick();
    QCOMPARE(f->popups.size(), 2);
}

void TestContactTree::writeMessageCommand_data()
{
    QTest::addColumn<bool>("fromTree");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<QString>("window"); // empty: the warning balloon instead

    // Empty and blank-only text both give the warning balloon and no popup.
    QTest::newRow("box, empty") << false << ""
                                << "";
    QTest::newRow("box, blanks only") << false << "   "
                                      << "";
    // Surrounding blanks are trimmed before the window opens, and the trimmed text is written back
    // into the box.
    QTest::newRow("box, trimmed") << false << "  PC9 "
                                  << "PC9";
    QTest::newRow("tree, empty box") << true << ""
                                     << "";
    // Return in the tree opens the address typed in the box, here a ticked-style list, as one
    // window.
    QTest::newRow("tree, ticked set") << true << "Ann;Bob"
                                      << "Ann;Bob";
}

void TestContactTree::writeMessageCommand()
{
    QFETCH(bool, fromTree);
    QFETCH(QString, boxText);
    QFETCH(QString, window);

    f->box->setEditText(boxText);
    // The same command is bound to Return in both widgets; the cast lets the ternary pick a common
    // QWidget type.
    QTest::keyClick(fromTree ? static_cast<QWidget *>(f->tree) : f->box, Qt::Key_Return);

    // A blank-only text becomes empty, and "  PC9 " becomes "PC9".
    QCOMPARE(f->box->currentText(), boxText.trimmed());
    if (window.isEmpty()) {
        QVERIFY(f->popups.isEmpty());
        QCOMPARE(m_balloons.size(), 1);
        // The warning carries a fixed title and text and the Warning flag; the m_balloons.size()
        // check just above allows only one balloon per press.
        QCOMPARE(m_balloons.at(0).title, QStringLiteral("Velmo Dispatch"));
        QCOMPARE(m_balloons.at(0).text, QStringLiteral("Укажите сетевое имя!"));
        QCOMPARE(m_balloons.at(0).flags, BalloonFlags::Warning);
    } else {
        QVERIFY(m_balloons.isEmpty());
        QCOMPARE(f->popups, QStringList{window});
        QCOMPARE(f->flashes, QList<bool>{false});
    }
}

void TestContactTree::f12ConvertsTheWholeText()
{
    // The fake platform records keyboard layout switches, so the test can check which layout F12
    // activated.
    FakePlatform platform;
    f->box->setCurrentIndex(3); // Carl
    f->box->setEditText(QStringLiteral("ghbdtn vbh"));
    // The cursor is put in the middle to show that F12 converts all the text, not only the part
    // after the cursor.
    f->box->lineEdit()->setCursorPosition(2);

    QTest::keyClick(f->box, Qt::Key_F12);
    QCOMPARE(f->box->currentText(), QStringLiteral("привет мир"));
    // The cursor ends at 10, the length of the converted text, whatever its position before.
    QCOMPARE(f->box->lineEdit()->cursorPosition(), 10);
    QCOMPARE(platform.keyboardLayouts.activations(), QList{KeyboardLayout::Russian});
    // The converted text is an address of its own, no longer the entry.
    QCOMPARE(f->box->currentIndex(), -1);

    // A second press converts back and switches the layout back to English.
    QTest::keyClick(f->box, Qt::Key_F12);
    QCOMPARE(f->box->currentText(), QStringLiteral("ghbdtn vbh"));
    QCOMPARE(platform.keyboardLayouts.active(), KeyboardLayout::English);
}

void TestContactTree::typedTextIsLimitedProgramTextIsNot()
{
    // Exactly the limit of a's; the two extra keys typed after them must be dropped.
    const QString typed(ContactTree::kAddressMaxLength, QLatin1Char('a'));
    f->box->setEditText(QString());
    QTest::keyClicks(f->box, typed + QStringLiteral("bc"));
    QCOMPARE(f->box->currentText(), typed);

    // A long address handed over by a conversation window keeps every recipient.
    QString handedOver;
    // Sixty zero-padded "PCnnn;" parts of six characters each, 360 characters in all, passed in by
    // program rather than typed.
    for (int i = 0; i < 60; ++i)
        handedOver += QStringLiteral("PC%1;").arg(i, 3, 10, QLatin1Char('0'));
    f->contacts->R_Answer(handedOver, false);
    QCOMPARE(f->box->currentText(), handedOver);
}

void TestContactTree::menuWithNothingSelectedIsDisabled()
{
    f->tree->selectionModel()->clear();
    // Five pixels right of and above the viewport's bottom-left corner, below the last row, so no
    // item is under the point.
    const QPoint below = f->tree->viewport()->rect().bottomLeft() - QPoint(-5, 5);
    QVERIFY(!f->tree->itemAt(below));
    f->openMenuAt(below);

    QMenu *menu = f->contacts->menu().PopupMenu_Tree();
    QVERIFY(menu->isVisible());
    int items = 0;
    // Counts the top menu and the image submenu together; separators are skipped.
    for (const QMenu *level : {menu, f->contacts->menu().PM_Tree_SendImg->menu()}) {
        for (const QAction *item : level->actions()) {
            if (item->isSeparator())
                continue;
            ++items;
            QVERIFY2(!item->isEnabled(), qPrintable(item->text()));
        }
    }
    // Fifteen actions over both levels, each disabled when no node is selected.
    QCOMPARE(items, 15);
    QCOMPARE(f->selectedText(), QString());
    QCOMPARE(f->contacts->currentTreeItem().entryIndex, -1);
    menu->hide();
}

void TestContactTree::menuFollowsTheNode()
{
    const ContactTreeMenu &m = f->contacts->menu();
    // Actions that make sense only for a single contact, so they are hidden on a group.
    const QList<QAction *> contactOnly{m.PM_Tree_Ping1, m.PM_Tree_Ping2, m.PM_Tree_Info,
                                       m.PM_Tree_SendBeep};

    f->openMenuOn(QStringLiteral("Team"));
    // The menu is hidden right away; only the state it computed on opening is checked.
    m.PopupMenu_Tree()->hide();
    QCOMPARE(f->selectedText(), QStringLiteral("Team"));
    QCOMPARE(f->contacts->currentTreeItem().text, QStringLiteral("Team"));
    QCOMPARE(f->contacts->currentTreeItem().entryIndex, 0);
    for (const QAction *item : contactOnly)
        QVERIFY2(!item->isVisible(), qPrintable(item->text()));
    QVERIFY(m.PM_Tree_Msg->isEnabled() && m.PM_Tree_SelAll->isEnabled());
    QVERIFY(m.PM_Tree_Edit->isVisible() && m.PM_Tree_Edit->isEnabled());
    // The history item is enabled only when the logs folder holds a file named after the node.
    QVERIFY(!m.PM_Tree_His->isEnabled()); // no history file

    // The right-clicked contact becomes selected and the box follows it.
    f->checksRunning = true;
    // A "Bob.log" file makes Bob's history available; it is removed afterwards so later tests see
    // no history.
    QVERIFY(WriteBytes(CurrentProcessValues().s_LogsDir + QStringLiteral("Bob.log"), "x"));
    f->openMenuOn(QStringLiteral("Bob"));
    m.PopupMenu_Tree()->hide();
    QCOMPARE(f->box->currentIndex(), 2);
    QCOMPARE(f->contacts->currentTreeItem().entryIndex, 2);
    for (const QAction *item : contactOnly)
        QVERIFY2(item->isVisible() && item->isEnabled(), qPrintable(item->text()));
    QVERIFY(m.PM_Tree_His->isEnabled());
    QVERIFY(!m.PM_Tree_Edit->isEnabled()); // a background check is running
    QFile::remove(CurrentProcessValues().s_LogsDir + QStringLiteral("Bob.log"));

    // With the clipboard holding a picture it can be sent.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The clipboard is read when the menu opens; the picture's 4 by 4 size must come through
    // BMP_Image.
    QGuiApplication::clipboard()->setImage(picture);
    f->openMenuOn(QStringLiteral("Bob"));
    m.PopupMenu_Tree()->hide();
    QVERIFY(m.PM_SendImgFromClipboard->isEnabled());
    QCOMPARE(f->contacts->BMP_Image().size(), QSize(4, 4));
    // Once the clipboard is cleared, reopening the menu disables sending a picture.
    QGuiApplication::clipboard()->clear();
    f->openMenuOn(QStringLiteral("Bob"));
    m.PopupMenu_Tree()->hide();
    QVERIFY(!m.PM_SendImgFromClipboard->isEnabled());
}

void TestContactTree::sharedListHidesEditingItems()
{
    // Shortcuts on the tree need the active window and tree focus.
    QVERIFY(QTest::qWaitForWindowActive(&f->window));
    const ContactTreeMenu &m = f->contacts->menu();
    f->tree->setFocus();

    // The own list: F2 edits the selected entry, then the marks are read again.
    f->tree->setCurrentItem(f->node(QStringLiteral("Carl")));
    // Ann is ticked directly, without the tree's own handlers, so the box still shows Carl until
    // F2 reads the marks again.
    f->node(QStringLiteral("Ann"))->setCheckState(0, Qt::Checked);
    QTest::keyClick(f->tree, Qt::Key_F2);
    // F2 edits the selected entry, Carl's index 3, not the ticked one.
    QCOMPARE(f->edited, QList<int>{3});
    QCOMPARE(f->box->currentText(), QStringLiteral("Ann"));

    const QString shared = m_data->filePath(QStringLiteral("shared.vlm"));
    QVERIFY(WriteBytes(shared, kList));
    // Pointing the store at a shared copy of the list switches to shared mode; MySetStatus then
    // rebuilds and reselects Carl.
    QVERIFY(f->store.CheckGeneralList(true, shared).sharedListInUse);
    f->store.MySetStatus(3);

    f->openMenuOn(QStringLiteral("Carl"));
    m.PopupMenu_Tree()->hide();
    // Editing, saving and loading are hidden for a shared list, while marking all stays available.
    for (const QAction *item : {m.PM_Tree_Edit, m.PM_SaveCN, m.PM_LoadCN})
        QVERIFY2(!item->isVisible(), qPrintable(item->text()));
    QVERIFY(m.PM_Tree_SelAll->isVisible());

    f->tree->setFocus();
    // In shared mode F2 edits nothing, so the list of edited entries still holds only the earlier
    // 3.
    QTest::keyClick(f->tree, Qt::Key_F2);
    QCOMPARE(f->edited, QList<int>{3});
}

// A shortcut acts on the selected node, not on the one a menu was opened on before.
void TestContactTree::shortcutsActOnTheSelectedNode()
{
    QVERIFY(QTest::qWaitForWindowActive(&f->window));
    // Spies count how often each request signal fires.
    QSignalSpy info(f->contacts.get(), &ContactTree::infoCurrentItemRequested);
    QSignalSpy check(f->contacts.get(), &ContactTree::checkCurrentItemRequested);
    QSignalSpy checkAll(f->contacts.get(), &ContactTree::checkAllRequested);

    // The menu is opened on Ann and then Carl is selected, so a shortcut acting on the menu's node
    // would report Ann.
    f->openMenuOn(QStringLiteral("Ann"));
    f->contacts->menu().PopupMenu_Tree()->hide();
    f->tree->setCurrentItem(f->node(QStringLiteral("Carl")));
    f->tree->setFocus();
    CurrentTreeItem seen;
    // Snapshots the current item at the moment the signal fires, because that is what listeners
    // read.
    connect(f->contacts.get(), &ContactTree::infoCurrentItemRequested, this,
            [&] { seen = f->contacts->currentTreeItem(); });
    QTest::keyClick(f->tree, Qt::Key_I, Qt::ControlModifier);
    QCOMPARE(info.size(), 1);
    QCOMPARE(seen.text, QStringLiteral("Carl"));
    QCOMPARE(seen.entryIndex, 3);

    // F5 works anywhere in the window, for a contact only; Shift+F5 for any node.
    f->other->setFocus();
    // F5 is pressed in the other field to show it works anywhere in the window.
    QTest::keyClick(f->other, Qt::Key_F5);
    QCOMPARE(check.size(), 1);
    f->tree->setCurrentItem(f->node(QStringLiteral("Team")));
    QTest::keyClick(f->other, Qt::Key_F5);
    QTest::keyClick(f->tree, Qt::Key_I, Qt::ControlModifier);
    QCOMPARE(check.size(), 1);
    QCOMPARE(info.size(), 1);
    // Shift+F5 checks all, even with a group selected.
    QTest::keyClick(f->other, Qt::Key_F5, Qt::ShiftModifier);
    QCOMPARE(checkAll.size(), 1);
}

void TestContactTree::historyOpensTheNodesFile()
{
    UrlRecorder recorder;
    // QDesktopServices routes every file URL to recorder.open instead of the desktop until the
    // handler is unset below.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    const QString history = CurrentProcessValues().s_LogsDir + QStringLiteral("Ann.log");
    QVERIFY(WriteBytes(history, "x"));

    f->openMenuOn(QStringLiteral("Ann"));
    f->contacts->menu().PopupMenu_Tree()->hide();
    f->contacts->menu().PM_Tree_His->trigger();
    // The history item opens Ann's log file as a local file URL.
    QCOMPARE(recorder.opened, QList{QUrl::fromLocalFile(history)});

    QFile::remove(history);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestContactTree::saveAndLoadThroughFileDialog()
{
    QList<FileDialog::Request> requests;
    QString answer = m_data->filePath(QStringLiteral("copy.vlm"));
    // Captures answer by reference, so changing answer later changes what the dialog returns.
    FileDialog::setTestHook([&](const FileDialog::Request &request) {
        requests << request;
        return QStringList{answer};
    });

    f->contacts->menu().PM_SaveCN->trigger();
    // Saving copies the contact file byte for byte.
    QCOMPARE(ReadBytes(answer), kList);
    QCOMPARE(requests.at(0).kind, FileDialog::Request::Kind::Save);
    QCOMPARE(requests.at(0).filter, QStringLiteral("Список пользователей VLM (*.vlm)"));
    QCOMPARE(requests.at(0).defaultSuffix, QStringLiteral("vlm"));
    QCOMPARE(requests.at(0).proposedName, QStringLiteral("Список пользователей VLM"));

    // A list in the old code page, without byte order mark: "[Работа]", "PC1;Анна".
    answer = m_data->filePath(QStringLiteral("old.vlm"));
    // The byte order mark is missing, so the loader must treat the file as the old code page; the
    // bytes are written exactly as given.
    QVERIFY(WriteBytes(answer, "\x5B\xD0\xE0\xE1\xEE\xF2\xE0\x5D\r\n\tPC1;\xC0\xED\xED\xE0\r\n"));
    // Carl is selected before the load, and it is not kept after it.
    f->tree->setCurrentItem(f->node(QStringLiteral("Carl")));
    f->contacts->menu().PM_LoadCN->trigger();
    QCOMPARE(requests.at(1).kind, FileDialog::Request::Kind::Open);
    QCOMPARE(requests.at(1).filter, QStringLiteral("Список пользователей VLM (*.vlm)"));

    // The loaded list replaces the store's contact file, rewritten with the byte order mark and as
    // UTF-8.
    QCOMPARE(ReadBytes(f->store.s_ContactFile()),
             kBom + QStringLiteral("[Работа]\r\n\tPC1;Анна\r\n").toUtf8());
    QCOMPARE(f->tree->topLevelItem(0)->text(0), QStringLiteral("Работа"));
    QCOMPARE(f->tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("Анна"));
    // After the load, entry 0, the first group, is selected in both the box and the tree.
    QCOMPARE(f->box->currentIndex(), 0);
    QCOMPARE(f->selectedText(), QStringLiteral("Работа"));

    // Cancelling changes nothing.
    answer.clear();
    // An empty list from the hook stands for a cancelled dialog.
    FileDialog::setTestHook([](const FileDialog::Request &) { return QStringList(); });
    f->contacts->menu().PM_LoadCN->trigger();
    QCOMPARE(f->tree->topLevelItem(0)->text(0), QStringLiteral("Работа"));
    QVERIFY(f->errors.isEmpty());
}

void TestContactTree::addressStateSnapshot()
{
    // Selecting Carl first makes the box take index 3; then Ann's tick leaves that index alone.
    f->toggleBySpace(QStringLiteral("Carl"));
    f->toggleBySpace(QStringLiteral("Ann"));
    // Entry 2, Bob, gets the unreachable icon, which must show up in the snapshot.
    f->contacts->setNodeIcon(2, kIconUnreachable);
    f->tree->setCurrentItem(f->node(QStringLiteral("Team")));

    AddressState state = f->contacts->addressState();
    QVERIFY(state.f_Checked);
    QList<int> ticked, icons, depths;
    for (int entry = 0; entry < state.nodes.size(); ++entry) {
        if (state.nodes.at(entry).checked)
            ticked << entry;
        icons << state.nodes.at(entry).icon;
        depths << state.nodes.at(entry).depth;
    }
    // Entries 1 and 3, Ann and Carl, are ticked, and the group stays unticked because Bob is not.
    QCOMPARE(ticked, QList<int>({1, 3}));
    QCOMPARE(icons, QList<int>({4, 0, kIconUnreachable, 0, 4}));
    // Depth 1 marks Team's two members; all others are top level.
    QCOMPARE(depths, QList<int>({0, 1, 1, 0, 0}));
    QCOMPARE(state.selectedNode, 0);
    // The ticked set in tree order.
    QCOMPARE(state.text, QStringLiteral("Ann;Carl"));
    QCOMPARE(state.itemIndex, 3); // Carl's, from before the marks; they leave it alone
    // The snapshot carries the store's entries, so entry 3 maps to net name PC3.
    QCOMPARE(state.contacts->NetName_List().at(3), QStringLiteral("PC3"));

    // GetAdressList reads this state as it stands.
    const AddressList targets = GetAdressList(state);
    // Ticked entries 1 and 3 turn into their net names, PC1 and PC3.
    QCOMPARE(targets.targets, QStringList({"PC1", "PC3"}));

    // The senders take the marks off one by one, then read them again.
    f->contacts->setChecked(1, false);
    f->contacts->setChecked(3, false);
    QVERIFY(f->contacts->f_Checked());
    f->contacts->R_TreeViewCheck();
    state = f->contacts->addressState();
    QVERIFY(!state.f_Checked);
    // Once no marks remain, the address follows the selected node, Team, entry 0.
    QCOMPARE(state.itemIndex, 0);
}

void TestContactTree::nodeLook_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("hot");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<QString>("colour"); // black, grey or blue

    // A plain contact is black with a regular font.
    QTest::newRow("contact") << false << 0 << false << false << false << false << false << "black";
    // A ticked node is bold and italic.
    QTest::newRow("ticked contact")
        << true << 1 << false << false << true << true << false << "black";
    // A group is bold even when unticked, and a ticked group adds italic.
    QTest::newRow("group") << false << 4 << false << false << true << false << false << "black";
    QTest::newRow("ticked group") << true << 4 << false << false << true << true << false
                                  << "black";
    // An unreachable node takes the palette's disabled text colour, set below to grey 120.
    QTest::newRow("unreachable") << false << 3 << false << false << false << false << false
                                 << "grey";
    // The hot node under the pointer is underlined and blue, but selected it goes back to black.
    QTest::newRow("hot") << false << 2 << true << false << false << false << true << "blue";
    QTest::newRow("hot and selected")
        << false << 0 << true << true << false << false << true << "black";
}

void TestContactTree::nodeLook()
{
    QFETCH(bool, ticked);
    QFETCH(int, icon);
    QFETCH(bool, hot);
    QFETCH(bool, selected);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, underline);
    QFETCH(QString, colour);

    QPalette palette;
    // Sets the grey that the "unreachable" row expects.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    QFont font;
    font.setBold(false);
    const ContactNodeLook look =
        LookOfNode(font, palette, {ticked, icon, hot, selected}, /*vistaOrLater=*/true);
    QCOMPARE(look.font.bold(), bold);
    QCOMPARE(look.font.italic(), italic);
    QCOMPARE(look.font.underline(), underline);
    const QHash<QString, QColor> colours{
        {"black", Qt::black}, {"grey", QColor(120, 120, 120)}, {"blue", QColor(0, 0, 255)}};
    QCOMPARE(look.text, colours.value(colour));

    // The classic selection: blue-grey, or the highlight-text colour under an unreachable one.
    palette.setColor(QPalette::HighlightedText, Qt::white);
    const ContactNodeLook classic = LookOfNode(font, palette, {ticked, icon, hot, selected}, false);
    // In the classic style, the selected background is a fixed blue-grey, except under the
    // unreachable icon, where it takes HighlightedText, set just above to white.
    QCOMPARE(classic.selectedBackground,
             icon == kIconUnreachable ? QColor(Qt::white) : QColor(182, 189, 210));
}

QTEST_MAIN(TestContactTree)
#include "test_contact_tree.moc"
