/*
 * Widget tests for TfmVLMPopup, the conversation window for one partner. They cover its history
 * pane, message box, toolbar, context menus, drag and drop, clear timer and per-partner settings
 * file. PopupFixture builds the window with PopupServices whose callbacks record sent messages and
 * stored fonts, and whose checksRunning flag the test can flip. Message boxes, file dialogs, the
 * font picker and balloons are replaced through test hooks. initTestCase sets the data folders and
 * loads a one-group contact list, and cleanup resets every hook and empties the config folder so
 * that no settings file carries over between tests.
 */
#include "app/balloon.h"
#include "app/file_dialog.h"
#include "app/line_writer.h"
#include "app/message_box.h"
#include "app/process_values.h"
#include "app/settings_model.h"
#include "contacts/contact_store.h"
#include "conversation/font_picker.h"
#include "conversation/message_edit.h"
#include "conversation/uPopup.h"
#include "platform/fake/fake_platform.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>

#include <memory>

using namespace velmo;

namespace {

// Receives what the window asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

struct SentMessage
{
    QString nick;
    QString text;
    // Records whether the message box was enabled at the moment the send callback ran.
    bool boxEnabledWhileSending = true;
};

// A window for one partner with every service recorded.
struct PopupFixture
{
    // contacts may be null. Only netNameMenu passes a store, because the contact menu needs one to
    // tell contacts from strangers.
    explicit PopupFixture(const QString &nick, const ContactStore *contacts = nullptr)
    {
        PopupServices services;
        services.settings = &settings;
        services.contacts = contacts;
        services.sendMessage = [this](const QString &to, const QString &text) {
            // The window is assigned after this lambda is made but before it can run, since a send
            // needs a constructed window.
            sent.append({to, text, window->messageEdit()->isEnabled()});
        };
        services.storePopupFont = [this](const StoredFont &font) { storedFonts.append(font); };
        // The flag is read on each call, so changing checksRunning after construction takes
        // effect.
        services.checksRunning = [this] { return checksRunning; };
        window = std::make_unique<TfmVLMPopup>(nick, services);
    }

    MessageEdit *box() const { return window->messageEdit(); }
    QTextBrowser *pane() const { return window->historyPane(); }
    template<typename T>
    T *child(const QString &name) const
    {
        T *found = window->findChild<T *>(name);
        // Q_ASSERT is active only in debug builds; otherwise a missing name returns null.
        Q_ASSERT(found);
        return found;
    }
    // Returns the first action in the named menu whose text matches exactly, or null when none
    // does.
    QAction *action(const QString &menu, const QString &text) const
    {
        for (QAction *item : child<QMenu>(menu)->actions()) {
            if (item->text() == text)
                return item;
        }
        return nullptr;
    }

    SettingsModel settings;
    QList<SentMessage> sent;
    QList<StoredFont> storedFonts;
    bool checksRunning = false;
    // Declared last so the window is destroyed before the settings and lists its callbacks use.
    std::unique_ptr<TfmVLMPopup> window;
};

// Lists the action texts, writing "-" for each separator; visibleOnly skips hidden actions.
QStringList MenuTexts(const QMenu *menu, bool visibleOnly = false)
{
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        if (visibleOnly && !action->isVisible())
            continue;
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

} // namespace

class TestPopupWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void designedLayout();
    void enterKeys_data();
    void enterKeys();
    void enterSendsAndShowsOwnLines();
    void blankTextSendsNothing();
    void lineIsPlainTextWithLinks();
    void leftClickOnLinkOpensIt();
    void messageLimit_data();
    void messageLimit();
    void typingIntoThePaneGoesToTheBox();
    void droppingFilesKeepsExistingFilesOnly();
    void textDroppedOnTheBoxAppendsThePaneSelection();
    void f12ConvertsOnlyTheFirstLine_data();
    void f12ConvertsOnlyTheFirstLine();
    void paneMenuEntriesAndEnabling();
    void saveWritesThePaneAsRtf();
    void fontEntryAppliesAndStoresTheFont();
    void netNameMenu_data();
    void netNameMenu();
    void hiddenWindowIsEmptiedByTheClearTimer();
    void escapeHidesAndShowingStopsTheTimer();
    void perPartnerSettingsRoundTrip();
    void nameWithoutFileKeepsNoSettings();

private:
    QTemporaryDir m_data;
    std::unique_ptr<ContactStore> m_contacts;
};

void TestPopupWindow::initTestCase()
{
    QVERIFY(m_data.isValid());
    const ProcessValues values = BuildProcessValues(
        {m_data.path(), QStringLiteral("tester"), QStringLiteral("host"), false});
    CreateDataFolders(values);
    QVERIFY(SetProcessValues(values));

    const QString list = m_data.filePath(QStringLiteral("list.vlm"));
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The list holds one bracketed group with one tab-indented entry whose two fields are
    // separated by a semicolon.
    file.write(QStringLiteral("[Работа]\r\n\tPC1;Анна\r\n").toUtf8());
    file.close();
    m_contacts = std::make_unique<ContactStore>(m_data.filePath(QStringLiteral("compnames.vlm")),
                                                ContactStoreCallbacks{});
    QVERIFY(m_contacts->LoadUsers(list, ContactDecoding::Utf8));
    // This confirms the name resolves, so the contact rows in netNameMenu mean something.
    QVERIFY(m_contacts->MyGetIndex(QStringLiteral("Анна")) >= 0);
}

void TestPopupWindow::cleanup()
{
    MessageBox::setTestHook({});
    FileDialog::setTestHook({});
    FontPicker::setTestHook({});
    SetBalloonHook({});
    // The folder is recreated after removal so the next window can write its .ini there.
    QDir(CurrentProcessValues().s_ConfDir).removeRecursively();
    QDir().mkpath(CurrentProcessValues().s_ConfDir);
}

void TestPopupWindow::designedLayout()
{
    PopupFixture f(QStringLiteral("Анна"));
    QCOMPARE(f.window->size(), QSize(484, 273));
    QCOMPARE(f.window->minimumSize(), QSize(300, 150));
    // The log path is the logs folder plus the caption plus .log.
    QCOMPARE(f.window->s_UserHisFile(), CurrentProcessValues().s_LogsDir + "Анна.log");
    QVERIFY(f.window->isWindow());
    QCOMPARE(f.pane()->focusPolicy(), Qt::ClickFocus);
    QVERIFY(f.pane()->isReadOnly());
    QCOMPARE(f.box()->maxLength(), 65535);

    f.window->show();
    QCOMPARE(f.window->windowTitle(), QStringLiteral("Анна"));
    // Box heights are checked only after show, once the layout has been applied.
    QCOMPARE(f.box()->height(), 73);
    QCOMPARE(f.box()->minimumHeight(), 35);
    auto *splitter = f.child<QSplitter>(QStringLiteral("Splitter"));
    QCOMPARE(splitter->handleWidth(), 3);
    QVERIFY(splitter->opaqueResize());

    // What the user types goes to the message box, never to a toolbar button.
    QCOMPARE(f.window->focusWidget(), static_cast<QWidget *>(f.box()));

    QStringList hints;
    // Every toolbar button has NoFocus, which is what keeps keyboard focus in the message box.
    for (const QString name : {"TB_NetName", "TB_SpeedMessages", "TB_Sm", "TB_Clear"}) {
        hints << f.child<QWidget>(name)->toolTip();
        QCOMPARE(f.child<QWidget>(name)->focusPolicy(), Qt::NoFocus);
    }
    QCOMPARE(hints, QStringList({"Меню контакта", "Быстрые сообщения",
                                 "Вставить смайлик...\n(Удерживайте клавишу Ctrl, чтобы отправить "
                                 "сообщение сразу после вставки смайлика)",
                                 "Очистить окно сообщений   (Ctrl+Alt+C)"}));
    QCOMPARE(MenuTexts(f.child<QMenu>(QStringLiteral("PopupMenu_Mes"))),
             QStringList({"Добавить", "Удалить", "-", "Редактировать список..."}));
}

void TestPopupWindow::enterKeys_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("sends");

    // Enter sends with no modifier, Shift, Alt or the keypad, while Ctrl+Enter inserts a line
    // break instead.
    QTest::newRow("Enter") << Qt::KeyboardModifiers() << true;
    QTest::newRow("Shift+Enter") << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
    QTest::newRow("Alt+Enter") << Qt::KeyboardModifiers(Qt::AltModifier) << true;
    QTest::newRow("keypad Enter") << Qt::KeyboardModifiers(Qt::KeypadModifier) << true;
    QTest::newRow("Ctrl+Enter") << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
}

void TestPopupWindow::enterKeys()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, sends);

    PopupFixture f(QStringLiteral("Анна"));
    QTest::keyClicks(f.box(), QStringLiteral("one"));
    QTest::keyClick(f.box(), Qt::Key_Return, modifiers);
    if (sends) {
        QCOMPARE(f.sent.size(), 1);
        QCOMPARE(f.box()->toPlainText(), QString());
        return;
    }
    QVERIFY(f.sent.isEmpty());
    QTest::keyClicks(f.box(), QStringLiteral("two"));
    // Inside the box the two lines are joined by a plain \n.
    QCOMPARE(f.box()->toPlainText(), QStringLiteral("one\ntwo"));
    QTest::keyClick(f.box(), Qt::Key_Return);
    QCOMPARE(f.sent.size(), 1);
    // Lines of a message travel with CR LF between them.
    QCOMPARE(f.sent[0].text, QStringLiteral("one\r\ntwo"));
    // Taking the sections from 1 drops the header line and leaves the shown body lines.
    QCOMPARE(f.pane()->toPlainText().section(u'\n', 1), QStringLiteral("one\ntwo"));
}

void TestPopupWindow::enterSendsAndShowsOwnLines()
{
    PopupFixture f(QStringLiteral("Анна"));
    // insertPlainText puts the leading blanks in without key events.
    f.box()->insertPlainText(QStringLiteral("  Привет"));
    QTest::keyClicks(f.box(), QStringLiteral(" "));
    QTest::keyClick(f.box(), Qt::Key_Return);

    QCOMPARE(f.sent.size(), 1);
    QCOMPARE(f.sent[0].nick, QStringLiteral("Анна"));
    QCOMPARE(f.sent[0].text, QStringLiteral("  Привет ")); // untrimmed
    // The box is disabled while the send callback runs and enabled again afterwards.
    QVERIFY(!f.sent[0].boxEnabledWhileSending);
    QVERIFY(f.box()->isEnabled());
    QCOMPARE(f.box()->toPlainText(), QString());

    const QTextDocument *document = f.pane()->document();
    // Own messages add two blocks: a header and a body.
    QCOMPARE(document->blockCount(), 2);
    const QTextBlock header = document->firstBlock();
    // The header is the own name, a bracketed time with one or two hour digits that may have more
    // text before the bracket closes, and a colon.
    QVERIFY2(QRegularExpression(QStringLiteral("^tester \\[\\d{1,2}:\\d\\d:\\d\\d.*\\]:$"))
                 .match(header.text())
                 .hasMatch(),
             qPrintable(header.text()));
    // Own lines are blue, the header is bold and the body is not.
    QCOMPARE(header.begin().fragment().charFormat().foreground().color(), QColor(0, 0, 255));
    QCOMPARE(header.begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
    const QTextBlock body = header.next();
    QCOMPARE(body.text(), QStringLiteral("  Привет "));
    QCOMPARE(body.begin().fragment().charFormat().foreground().color(), QColor(0, 0, 255));
    QVERIFY(body.begin().fragment().charFormat().fontWeight() != QFont::Bold);
}

void TestPopupWindow::blankTextSendsNothing()
{
    PopupFixture f(QStringLiteral("Анна"));
    QTest::keyClicks(f.box(), QStringLiteral("   "));
    // Ctrl+Enter on blanks only adds a line break; the blank and Enter that follow then attempt
    // the send.
    QTest::keyClick(f.box(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(f.box(), QStringLiteral(" "));
    QTest::keyClick(f.box(), Qt::Key_Return);

    QVERIFY(f.sent.isEmpty());
    QCOMPARE(f.box()->toPlainText(), QString());
    // Whitespace-only text sends nothing and writes nothing to the pane, but the box is still
    // emptied.
    QCOMPARE(f.pane()->toPlainText(), QString());
    QVERIFY(f.box()->isEnabled());
}

void TestPopupWindow::lineIsPlainTextWithLinks()
{
    PopupFixture f(QStringLiteral("Анна"));
    const QString markup = QStringLiteral("<b>жирный?</b> &amp; <img src=x>");
    // The markup is added as literal text, not interpreted as HTML.
    f.window->MyAddColorLine(markup, QColor(0, 0, 128), false);
    // CR LF inside a line becomes a paragraph break in the pane.
    f.window->MyAddColorLine(QStringLiteral("two\r\nlines"), QColor(255, 0, 0), false);
    // The third argument makes the line bold, and links found in it become underlined anchors in
    // the line's colour.
    f.window->MyAddColorLine(QStringLiteral("see www.example.org now"), QColor(0, 128, 0), true);
    QCOMPARE(f.pane()->toPlainText(),
             markup + QStringLiteral("\ntwo\nlines\nsee www.example.org now"));

    const QTextBlock linkBlock = f.pane()->document()->lastBlock();
    QStringList anchors;
    for (auto it = linkBlock.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        QCOMPARE(format.foreground().color(), QColor(0, 128, 0));
        QCOMPARE(format.fontWeight(), int(QFont::Bold));
        // Only anchor fragments are underlined, and every anchor fragment is.
        QCOMPARE(format.fontUnderline(), format.isAnchor());
        if (format.isAnchor())
            anchors << it.fragment().text() + u'=' + format.anchorHref();
    }
    QCOMPARE(anchors, QStringList{"www.example.org=http://www.example.org"});
}

void TestPopupWindow::leftClickOnLinkOpensIt()
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");

    PopupFixture f(QStringLiteral("Анна"));
    f.window->MyAddColorLine(QStringLiteral("plain text first"), Qt::black, false);
    const QString line = QStringLiteral("Принят файл \"a b\" file:/tmp/a%20b");
    f.window->MyAddColorLine(line, Qt::black, false);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));

    // Clicks three pixels to the right of the caret at the given document offset, which lands on
    // that character.
    auto clickAt = [&](int position) {
        QTextCursor cursor(f.pane()->document());
        cursor.setPosition(position);
        const QPoint point = f.pane()->cursorRect(cursor).center() + QPoint(3, 0);
        QTest::mouseClick(f.pane()->viewport(), Qt::LeftButton, {}, point);
    };
    clickAt(2); // not a link
    QVERIFY(catcher.opened.isEmpty());
    // This is where "file:" starts in the last block, so offset + 2 falls inside the link.
    const int linkStart = f.pane()->document()->lastBlock().position() + int(line.indexOf("file:"));
    clickAt(linkStart + 2);
    QCOMPARE(catcher.opened.size(), 1);
    // The percent-encoded space is decoded in the path that gets opened.
    QCOMPARE(catcher.opened[0].toLocalFile(), QStringLiteral("/tmp/a b"));

    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestPopupWindow::messageLimit_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<int>("limit");

    QTest::newRow("workgroup broadcast") << QStringLiteral("WORKGROUP*") << 128;
    // A trailing star or the whole-network name marks a broadcast, and broadcasts get the smaller
    // limit.
    QTest::newRow("whole network") << QStringLiteral("<ВСЯ СЕТЬ>") << 128;
    QTest::newRow("contact") << QStringLiteral("Анна") << 65535;
    // A star that is not at the end leaves the name an ordinary contact.
    QTest::newRow("star inside is no broadcast") << QStringLiteral("A*B") << 65535;
}

void TestPopupWindow::messageLimit()
{
    QFETCH(QString, nick);
    QFETCH(int, limit);

    PopupFixture f(nick);
    QCOMPARE(f.box()->maxLength(), limit);

    const QString typed(100, u'a');
    QTest::keyClicks(f.box(), typed);
    QApplication::clipboard()->setText(QString(200, u'б'));
    f.box()->paste();
    // Worked example: 100 typed plus 200 pasted makes 300, which fits under 65535; with a limit of
    // 128 the paste is cut to 28 characters.
    const int expected = qMin(limit, 300);
    QCOMPARE(f.box()->toPlainText().size(), expected);
    QVERIFY(f.box()->toPlainText().startsWith(typed)); // only the addition is cut

    QTest::keyClicks(f.box(), QStringLiteral("xyz"));
    // With 65535 the box holds 303 characters ending in xyz; with 128 it stays at 128 and the
    // letters are refused.
    QCOMPARE(f.box()->toPlainText().size(), qMin(limit, 303));
    QCOMPARE(f.box()->toPlainText().endsWith(QStringLiteral("xyz")), limit > 303);
}

void TestPopupWindow::typingIntoThePaneGoesToTheBox()
{
    PopupFixture f(QStringLiteral("Анна"));
    f.window->MyAddColorLine(QStringLiteral("hello"), Qt::black, false);
    f.window->show();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.box()->setPlainText(QStringLiteral("x"));
    f.pane()->setFocus();

    // Printable keys typed into the pane are appended to the box, and focus moves there.
    QTest::keyClicks(f.pane(), QStringLiteral("ab"));
    QCOMPARE(f.box()->toPlainText(), QStringLiteral("xab"));
    QVERIFY(f.box()->hasFocus());
    QTest::keyClicks(f.box(), QStringLiteral("c"));
    QCOMPARE(f.box()->toPlainText(), QStringLiteral("xabc"));

    // Enter and Ctrl combinations only move the focus.
    f.pane()->setFocus();
    QTest::keyClick(f.pane(), Qt::Key_Return);
    QTest::keyClick(f.pane(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(f.box()->toPlainText(), QStringLiteral("xabc"));
    QVERIFY(f.sent.isEmpty());
    // The cursor stays at the end of "xabc", position 4.
    QCOMPARE(f.box()->textCursor().position(), 4);
}

void TestPopupWindow::droppingFilesKeepsExistingFilesOnly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString first = dir.filePath(QStringLiteral("первый.txt"));
    const QString second = dir.filePath(QStringLiteral("second file.bin"));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    for (const QString &path : {first, second}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir().mkdir(folder));

    QStringList balloons;
    // Every balloon must be a warning with a timeout of 10.
    SetBalloonHook([&](const QString &title, const QString &text, BalloonFlags flags, int timeout) {
        QCOMPARE(flags, BalloonFlags::Warning);
        QCOMPARE(timeout, 10);
        balloons << title + u'|' + text;
    });
    PopupFixture f(QStringLiteral("Анна"));
    QSignalSpy requested(f.window.get(), &TfmVLMPopup::sendFilesRequested);

    auto drop = [&](const QStringList &paths) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls << QUrl::fromLocalFile(path);
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(f.window.get(), &enter);
        // The drag enter must be accepted, or the drop would never be delivered.
        QVERIFY(enter.isAccepted());
        QDropEvent dropEvent(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(f.window.get(), &dropEvent);
    };

    // The folder and the vanished path are filtered out, and the remaining files keep their order.
    drop({first, folder, second, dir.filePath(QStringLiteral("vanished"))});
    QCOMPARE(requested.size(), 1);
    // sendFilesRequested carries the filtered list as its first argument.
    QCOMPARE(requested[0][0].toStringList(), QStringList({first, second}));
    QCOMPARE(f.window->Files_List(), QStringList({first, second}));
    QVERIFY(balloons.isEmpty());

    // With only a folder dropped, no signal fires, the list empties and a warning balloon is shown
    // instead.
    drop({folder});
    QCOMPARE(requested.size(), 1);
    QVERIFY(f.window->Files_List().isEmpty());
    QCOMPARE(balloons, QStringList{"Velmo Dispatch|Нет файлов для передачи."});
}

void TestPopupWindow::textDroppedOnTheBoxAppendsThePaneSelection()
{
    PopupFixture f(QStringLiteral("Анна"));
    f.window->MyAddColorLine(QStringLiteral("hello world"), Qt::black, false);
    QTextCursor selection(f.pane()->document());
    selection.setPosition(6);
    // This selects "world", positions 6 to 11 of the pane text.
    selection.setPosition(11, QTextCursor::KeepAnchor);
    f.pane()->setTextCursor(selection);
    f.box()->setPlainText(QStringLiteral("say"));

    QMimeData mime;
    // The dragged text is ignored; the drop inserts the pane's selection instead.
    mime.setText(QStringLiteral("whatever was dragged"));
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(f.box()->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(f.box()->viewport(), &drop);
    // A space goes between the old text and the selection, and the cursor ends after it, at
    // position 9.
    QCOMPARE(f.box()->toPlainText(), QStringLiteral("say world"));
    QCOMPARE(f.box()->textCursor().position(), 9);
}

void TestPopupWindow::f12ConvertsOnlyTheFirstLine_data()
{
    QTest::addColumn<bool>("russianActive");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("converted");

    // Only the first line is converted, from the active layout to the other one.
    QTest::newRow("English active")
        << false << QStringLiteral("ghbdtn\nghbdtn") << QStringLiteral("привет\nghbdtn");
    QTest::newRow("Russian active")
        << true << QStringLiteral("руддщ\nруддщ\nруддщ") << QStringLiteral("hello\nруддщ\nруддщ");
}

void TestPopupWindow::f12ConvertsOnlyTheFirstLine()
{
    QFETCH(bool, russianActive);
    QFETCH(QString, text);
    QFETCH(QString, converted);

    FakePlatform platform;
    platform.keyboardLayouts.setActive(russianActive ? KeyboardLayout::Russian
                                                     : KeyboardLayout::English);
    PopupFixture f(QStringLiteral("Анна"));
    f.box()->setPlainText(text);
    QTest::keyClick(f.box(), Qt::Key_F12);
    QCOMPARE(f.box()->toPlainText(), converted);
    // One F12 press activates the other layout once.
    QCOMPARE(
        platform.keyboardLayouts.activations(),
        QList<KeyboardLayout>{russianActive ? KeyboardLayout::English : KeyboardLayout::Russian});

    // A second press converts the first line back to the original text.
    QTest::keyClick(f.box(), Qt::Key_F12); // and back
    QCOMPARE(f.box()->toPlainText(), text);
}

void TestPopupWindow::paneMenuEntriesAndEnabling()
{
    PopupFixture f(QStringLiteral("Анна"));
    auto *menu = f.child<QMenu>(QStringLiteral("PopupMenu_JvRE"));
    // The pane menu shows copy, save, font, clear, view log and clear log, with separators between
    // the groups.
    QCOMPARE(MenuTexts(menu), QStringList({"Копировать", "-", "Сохранить", "Шрифт", "-", "Очистить",
                                           "-", "Посмотреть лог", "Очистить лог"}));
    QAction *copy = f.action("PopupMenu_JvRE", "Копировать");
    QAction *seeLog = f.action("PopupMenu_JvRE", "Посмотреть лог");
    QAction *clearLog = f.action("PopupMenu_JvRE", "Очистить лог");

    f.window->MyAddColorLine(QStringLiteral("some text"), Qt::black, false);
    // Entries are enabled in the aboutToShow handler, so the signal is emitted by hand.
    Q_EMIT menu->aboutToShow();
    QVERIFY(!copy->isEnabled());
    QVERIFY(!seeLog->isEnabled());
    // With no selection and no log file yet, copy, view log and clear log are all disabled.
    QVERIFY(!clearLog->isEnabled());

    // Writing a record creates the log, which enables the log entries.
    MyAddToHistory(QStringLiteral("record"), f.window->s_UserHisFile());
    f.pane()->selectAll();
    Q_EMIT menu->aboutToShow();
    QVERIFY(copy->isEnabled());
    QVERIFY(seeLog->isEnabled());
    QVERIFY(clearLog->isEnabled());

    copy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("some text"));

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    seeLog->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // The log is opened through its local file URL.
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(f.window->s_UserHisFile())});

    MessageBox::setTestHook([](const MessageBox::Request &) { return QMessageBox::Yes; });
    clearLog->trigger();
    QVERIFY(!QFile::exists(f.window->s_UserHisFile()));
    Q_EMIT menu->aboutToShow();
    // After clearing, the log file is gone, so view log is disabled again.
    QVERIFY(!seeLog->isEnabled());

    // This entry clears only the pane; the log is untouched.
    f.action("PopupMenu_JvRE", "Очистить")->trigger();
    QCOMPARE(f.pane()->toPlainText(), QString());
    f.window->MyAddColorLine(QStringLiteral("after"), Qt::black, false);
    // The next line becomes the first block, with no empty block left over.
    QCOMPARE(f.pane()->document()->blockCount(), 1);
}

void TestPopupWindow::saveWritesThePaneAsRtf()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("история.rtf"));
    QList<FileDialog::Request> asked;
    FileDialog::setTestHook([&](const FileDialog::Request &request) {
        asked << request;
        return QStringList{target};
    });
    PopupFixture f(QStringLiteral("Анна"));
    // The first line is bold and the second plain, both in the same colour.
    f.window->MyAddColorLine(QStringLiteral("Анна [10:00:00]:"), QColor(0, 0, 128), true);
    f.window->MyAddColorLine(QStringLiteral("{x}"), QColor(0, 0, 128), false);
    f.action("PopupMenu_JvRE", "Сохранить")->trigger();

    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].kind, FileDialog::Request::Kind::Save);
    QCOMPARE(asked[0].proposedName, QStringLiteral("История сообщений VLM"));
    QCOMPARE(asked[0].defaultSuffix, QStringLiteral("rtf"));
    QCOMPARE(asked[0].filter, QStringLiteral("Текст в формате RTF (*.rtf)"));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray rtf = file.readAll();
    QVERIFY(rtf.startsWith("{\\rtf1"));
    QVERIFY2(rtf.contains("{\\cf1\\b \\u1040?\\u1085?\\u1085?\\u1072? [10:00:00]:}\\par\r\n"
                          "{\\cf1 \\{x\\}}\\par"),
             rtf);
}

void TestPopupWindow::fontEntryAppliesAndStoresTheFont()
{
    QFont chosen(QStringLiteral("DejaVu Sans"));
    chosen.setPointSize(14);
    chosen.setBold(true);
    QList<QFont> offered;
    FontPicker::setTestHook([&](const QFont &initial) -> std::optional<QFont> {
        offered << initial;
        return chosen;
    });
    PopupFixture f(QStringLiteral("Анна"));
    f.action("PopupMenu_JvRE", "Шрифт")->trigger();

    QCOMPARE(offered.size(), 1);
    // The picker is offered the font from the settings model.
    QCOMPARE(offered[0].family(), QStringLiteral("MS Sans Serif")); // the settings' font
    // The chosen font is applied to both the pane and the box.
    QCOMPARE(f.pane()->font().pointSize(), 14);
    QCOMPARE(f.box()->font().pointSize(), 14);
    QVERIFY(f.box()->font().bold());
    QCOMPARE(f.storedFonts.size(), 1);
    QCOMPARE(f.storedFonts[0].name, QStringLiteral("DejaVu Sans"));
    QCOMPARE(f.storedFonts[0].size, 14);
    QCOMPARE(f.storedFonts[0].height, -19);
    QCOMPARE(f.storedFonts[0].style, unsigned(StoredFont::Bold));
    QCOMPARE(f.storedFonts[0].charset, StoredFont::RussianCharset);

    // When the picker is cancelled, nothing is stored and the font stays as it was.
    FontPicker::setTestHook([](const QFont &) { return std::optional<QFont>(); });
    f.action("PopupMenu_JvRE", "Шрифт")->trigger();
    QCOMPARE(f.storedFonts.size(), 1);
    QCOMPARE(f.pane()->font().pointSize(), 14);
}

void TestPopupWindow::netNameMenu_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<bool>("sharedList");
    QTest::addColumn<bool>("checksRunning");
    QTest::addColumn<QStringList>("visible");
    QTest::addColumn<bool>("addDeleteEnabled"); // when shown

    // For a single name these entries are always shown; Add or Delete then depends on whether the
    // name is a contact.
    const QStringList all{"Проверить", "Ping", "Информация", "-", "Послать файл...", "-"};
    QTest::newRow("stranger") << QStringLiteral("PC9") << false << false
                              << all + QStringList{"Добавить"} << true;
    // Lowercase "анна" still matches the stored contact.
    QTest::newRow("contact") << QStringLiteral("анна") << false << false
                             << all + QStringList{"Удалить"} << true;
    QTest::newRow("stranger, checks running")
        << QStringLiteral("PC9") << false << true << all + QStringList{"Добавить"} << false;
    QTest::newRow("contact, checks running")
        << QStringLiteral("Анна") << false << true << all + QStringList{"Удалить"} << false;
    // An address, even with surrounding blanks, gets neither Add nor Delete.
    QTest::newRow("address") << QStringLiteral(" 10.0.0.7 ") << false << false << all << true;
    // With the shared list option on, both Add and Delete are hidden.
    QTest::newRow("shared list") << QStringLiteral("PC9") << true << false << all << true;
    // Several names or a group show only the send-file entry.
    QTest::newRow("several names")
        << QStringLiteral("PC1;PC2") << false << false << QStringList{"Послать файл..."} << true;
    QTest::newRow("group") << QStringLiteral("[Работа]") << false << false
                           << QStringList{"Послать файл..."} << true;
}

void TestPopupWindow::netNameMenu()
{
    QFETCH(QString, nick);
    QFETCH(bool, sharedList);
    QFETCH(bool, checksRunning);
    QFETCH(QStringList, visible);
    QFETCH(bool, addDeleteEnabled);

    PopupFixture f(nick, m_contacts.get());
    // The settings change after the window is built; the menu reads them in aboutToShow.
    f.settings.edit([&](Settings &s) { s.config.CheckBox_General_List_Checked = sharedList; });
    f.checksRunning = checksRunning;
    auto *menu = f.child<QMenu>(QStringLiteral("PopupMenu_NetName"));
    Q_EMIT menu->aboutToShow();
    QCOMPARE(MenuTexts(menu, true), visible);
    // Hidden entries are disabled anyway.
    for (const QString entry : {"Добавить", "Удалить"}) {
        const QAction *action = f.action("PopupMenu_NetName", entry);
        if (action->isVisible())
            QCOMPARE(action->isEnabled(), addDeleteEnabled);
    }
}

void TestPopupWindow::hiddenWindowIsEmptiedByTheClearTimer()
{
    PopupFixture f(QStringLiteral("Анна"));
    auto *timer = f.child<QTimer>(QStringLiteral("Timer_Clear"));
    // The interval is one hour in milliseconds.
    QCOMPARE(timer->interval(), 3600000);
    // A window that was never shown has no timer running.
    QVERIFY(!timer->isActive());
    f.window->show();
    f.window->MyAddColorLine(QStringLiteral("text"), Qt::black, false);
    MyAddToHistory(QStringLiteral("record"), f.window->s_UserHisFile());
    QFile log(f.window->s_UserHisFile());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray before = log.readAll();
    log.close();

    f.window->close();
    QVERIFY(timer->isActive());
    timer->setInterval(1); // an hour later
    QTRY_COMPARE(f.pane()->toPlainText(), QString());
    // After firing once, the timer is not running.
    QVERIFY(!timer->isActive());
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Emptying the pane leaves the log file byte for byte as it was.
    QCOMPARE(log.readAll(), before);

    // A window that is shown when the timer fires keeps its text.
    f.window->MyAddColorLine(QStringLiteral("kept"), Qt::black, false);
    f.window->close();
    f.window->show();
    // Showing the window stopped the timer, so it is restarted by hand while the window is shown.
    timer->start(1);
    QTest::qWait(20);
    QCOMPARE(f.pane()->toPlainText(), QStringLiteral("kept"));
}

void TestPopupWindow::escapeHidesAndShowingStopsTheTimer()
{
    PopupFixture f(QStringLiteral("Анна"));
    auto *timer = f.child<QTimer>(QStringLiteral("Timer_Clear"));
    f.window->show();
    QTest::keyClick(f.box(), Qt::Key_Escape);
    QVERIFY(f.window->isHidden());
    QVERIFY(timer->isActive());
    f.window->show();
    QVERIFY(!timer->isActive());
}

void TestPopupWindow::perPartnerSettingsRoundTrip()
{
    const QString file = CurrentProcessValues().s_ConfDir + QStringLiteral("Анна.ini");
    {
        PopupFixture f(QStringLiteral("Анна"));
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        f.window->resize(520, 340);
        auto *splitter = f.child<QSplitter>(QStringLiteral("Splitter"));
        QTRY_COMPARE(splitter->height(), 340);
        // Worked example: 340 in height minus the 3-pixel handle leaves 247 for the pane and 90
        // for the box.
        splitter->setSizes({340 - 3 - 90, 90});
        QCOMPARE(f.box()->height(), 90);
        f.window->close();
        // Closing the shown window writes the partner's .ini file.
        QVERIFY(QFile::exists(file));
    }
    IniFile ini;
    QVERIFY(ini.load(file));
    int height = 0;
    QVERIFY(ini.readInteger(QStringLiteral("fmVLMPopup"), QStringLiteral("Memo_Message.Height"),
                            height));
    QCOMPARE(height, 90);

    PopupFixture again(QStringLiteral("Анна"));
    again.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(again.window.get()));
    // A new window for the same partner restores the stored size and box height.
    QCOMPARE(again.window->size(), QSize(520, 340));
    QCOMPARE(again.box()->height(), 90);

    // A window that was never shown leaves the stored settings alone.
    {
        // Destroying a window that was never shown writes nothing.
        PopupFixture unseen(QStringLiteral("Анна"));
    }
    IniFile after;
    QVERIFY(after.load(file));
    // The file's bytes are compared, so even a rewrite with the same values would fail this check.
    QCOMPARE(after.toBytes(), ini.toBytes());
}

void TestPopupWindow::nameWithoutFileKeepsNoSettings()
{
    {
        PopupFixture f(QStringLiteral("<ВСЯ СЕТЬ>"));
        // The whole-network name has no log file, and no settings file is written for it either.
        QCOMPARE(f.window->s_UserHisFile(), QString());
        f.window->show();
        f.window->close();
    }
    // cleanup emptied the config folder beforehand, so any file found here would come from this
    // window.
    QCOMPARE(QDir(CurrentProcessValues().s_ConfDir).entryList(QDir::Files), QStringList());
}

QTEST_MAIN(TestPopupWindow)
#include "test_popup_window.moc"
