// Runs against the test desktop session: a real X server with a tray host. Checks the
// system-wide hotkey and the tray icon of the started program.
#include "app/message_box.h"
#include "app/process_values.h"
#include "app/program_shell.h"
#include "app/tray_icon.h"
#include "app/uMain.h"
#include "app/velmo_application.h"
#include "conversation/message_edit.h"
#include "conversation/uPopup.h"
#include "platform/fake/fake_autostart_entry.h"
#include "platform/linux/xcb_global_hotkeys.h"
#include "platform/linux/xkb_keyboard_layouts.h"
#include "platform/platform.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <stdexcept>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

using namespace velmo;

namespace {

// Presses keys through the XTEST extension, as a user at the keyboard would.
bool PressKeys(const QString &keys)
{
    // xdotool sends the key chord, for example "ctrl+alt+y", through the running X server;
    // QProcess::execute returns the exit code, or a negative value when the tool cannot start or
    // crashes, so only 0 counts as success.
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
}

// Another X client that holds Ctrl+Alt+<key> for as long as it lives.
class OtherClientGrab
{
public:
    // A separate xcb_connect to the default display, so the X server sees a client other than the
    // one Qt opened.
    explicit OtherClientGrab(xcb_keysym_t keysym) : m_connection(xcb_connect(nullptr, nullptr))
    {
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
        // The key symbol may map to several keycodes; only the first is grabbed, and the array is
        // released with free as xcb_key_symbols requires.
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint16_t modifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
        // True only when the keysym had a keycode and the checked grab on the root window came
        // back without an X error.
        m_grabbed =
            codes &&
            xcb_request_check(m_connection, xcb_grab_key_checked(m_connection, 1, root, modifiers,
                                                                 codes[0], XCB_GRAB_MODE_ASYNC,
                                                                 XCB_GRAB_MODE_ASYNC)) == nullptr;
        free(codes);
        xcb_key_symbols_free(symbols);
    }
    // Closing the connection releases the grab, so the chord is free again for the tests that
    // follow.
    ~OtherClientGrab() { xcb_disconnect(m_connection); }
    bool grabbed() const { return m_grabbed; }

private:
    xcb_connection_t *m_connection;
    bool m_grabbed = false;
};

} // namespace

class TestDesktopIntegration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void hotkeyFiresSystemWide();
    void hotkeyTakenByAnotherClient();
    void shellShowsTrayAndReportsTakenHotkey();
    void failedAutorunDeleteShowsMessageBox();
    void escapedErrorIsLoggedAndProgramGoesOn();
    void keyboardLayoutSwitches();
    void f12ConvertsAndSwitchesTheLayout();
};

void TestDesktopIntegration::initTestCase()
{
    // Every test here needs a real X display, so the whole class is skipped on any other platform
    // plugin.
    if (QGuiApplication::platformName() != u"xcb")
        QSKIP("needs the test desktop session (scripts/with-desktop)");
    QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty());
}

void TestDesktopIntegration::hotkeyFiresSystemWide()
{
    XcbGlobalHotkeys hotkeys;
    int pressed = 0;
    // Grabs Ctrl+Alt+Y under id 7; the callback only counts presses.
    QCOMPARE(hotkeys.grab(7, QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Y),
                          [&] { ++pressed; }),
             GlobalHotkeys::Grab::Registered);
    QVERIFY(PressKeys(QStringLiteral("ctrl+alt+y")));
    // QTRY polls, because the key event travels through the X server and the event loop before the
    // callback runs.
    QTRY_COMPARE(pressed, 1);

    // Other keys and a released shortcut do nothing.
    QVERIFY(PressKeys(QStringLiteral("ctrl+alt+u")));
    hotkeys.release(7);
    QVERIFY(PressKeys(QStringLiteral("ctrl+alt+y")));
    // A fixed wait instead of QTRY, since the expected outcome is that nothing arrives and QTRY
    // would pass at once.
    QTest::qWait(300);
    QCOMPARE(pressed, 1);
}

void TestDesktopIntegration::hotkeyTakenByAnotherClient()
{
    // The other client takes Ctrl+Alt+K first, so the program's own grab has to report Taken
    // rather than Registered.
    const OtherClientGrab other(XK_k);
    QVERIFY(other.grabbed());
    XcbGlobalHotkeys hotkeys;
    QCOMPARE(
        hotkeys.grab(1, QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K), [] {}),
        GlobalHotkeys::Grab::Taken);
}

void TestDesktopIntegration::shellShowsTrayAndReportsTakenHotkey()
{
    const OtherClientGrab other(XK_r); // Ctrl+Alt+R, the program's default hotkey
    QVERIFY(other.grabbed());

    FakeAutostartEntry autostart;
    XcbGlobalHotkeys hotkeys;
    // The cast relies on main below creating a VelmoApplication.
    auto &app = static_cast<VelmoApplication &>(*QCoreApplication::instance());
    // The shell gets its platform services injected: fake autostart and the real X hotkeys.
    ProgramShell shell(app, {&autostart, &hotkeys});
    QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());

    TrayIcon *tray = shell.mainForm()->trayIcon();
    // The spy exists before start, because the taken hotkey is reported during start itself.
    QSignalSpy balloons(tray, &TrayIcon::balloonShown);
    shell.start({QStringLiteral("m")});
    QVERIFY(tray->isVisible());
    QVERIFY(!shell.mainForm()->isVisible()); // started with m: only the tray icon
    QCOMPARE(balloons.size(), 1);
    // The second signal argument carries the balloon text naming the chord that could not be
    // registered.
    QCOMPARE(balloons.at(0).at(1).toString(),
             QStringLiteral("Can not Register HotKey: Ctrl+Alt+R"));
    QCOMPARE(balloons.at(0).at(2).toInt(), 3);
    // Pairs with start, so the next test can build a fresh shell.
    shell.finish();
}

void TestDesktopIntegration::failedAutorunDeleteShowsMessageBox()
{
    FakeAutostartEntry autostart;
    // Makes removing the autostart entry fail; the "D" start argument below is what triggers that
    // removal.
    autostart.setRemoveFails(true);
    QList<MessageBox::Request> shown;
    // The hook receives each request in place of a modal dialog and answers Ok, so the test is
    // never blocked waiting for a click.
    MessageBox::setTestHook([&](const MessageBox::Request &request) {
        shown << request;
        return QMessageBox::Ok;
    });
    auto &app = static_cast<VelmoApplication &>(*QCoreApplication::instance());
    ProgramShell shell(app, {&autostart, nullptr});
    shell.start({QStringLiteral("D")});
    // Cleared right after start, so later tests see real message boxes again.
    MessageBox::setTestHook({});

    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).icon, QMessageBox::Critical);
    QCOMPARE(shown.at(0).caption, QStringLiteral("Ошибка"));
    QCOMPARE(shown.at(0).text, QStringLiteral("Ошибка удаления параметра из реестра!"));
    QVERIFY(shell.mainForm()->isVisible()); // start-up goes on
    shell.finish();
}

namespace {
// An object whose event handler fails the way a bug in a window would.
class FailingReceiver : public QObject
{
public:
    bool event(QEvent *event) override
    {
        // Only the posted User event throws; every other event goes to the normal QObject
        // handling.
        if (event->type() == QEvent::User)
            throw std::runtime_error("Access violation at address 0");
        return QObject::event(event);
    }
};
} // namespace

void TestDesktopIntegration::escapedErrorIsLoggedAndProgramGoesOn()
{
    FakeAutostartEntry autostart;
    auto &app = static_cast<VelmoApplication &>(*QCoreApplication::instance());
    ProgramShell shell(app, {&autostart, nullptr});
    shell.start({QStringLiteral("m")});

    FailingReceiver receiver;
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    // The exception must be caught inside event delivery; if it escaped processEvents, the test
    // would stop here.
    QCoreApplication::processEvents();
    bool stillRunning = false;
    // This zero-delay timer can only fire if the event loop still dispatches after the failure.
    QTimer::singleShot(0, &receiver, [&] { stillRunning = true; });
    QTRY_VERIFY(stillRunning);

    QFile log(CurrentProcessValues().s_LogFile);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The error line uses the event log's " | Error | " layout and ends with CR LF.
    QVERIFY2(text.contains(QStringLiteral(" | Error | Access violation at address 0\r\n")),
             qPrintable(text));
    shell.finish();
}

namespace {
bool UseUsAndRussianLayouts()
{
    // Sets two layouts in this order, which the layouts() comparison and the English and Russian
    // switches rely on.
    return QProcess::execute(QStringLiteral("setxkbmap"),
                             {QStringLiteral("-layout"), QStringLiteral("us,ru")}) == 0;
}
} // namespace

void TestDesktopIntegration::keyboardLayoutSwitches()
{
    QVERIFY(UseUsAndRussianLayouts());
    XkbKeyboardLayouts keyboard;
    QCOMPARE(keyboard.layouts(), QStringList({"us", "ru"}));
    keyboard.activate(KeyboardLayout::Russian);
    // Switching is asynchronous through the X server, hence QTRY instead of a plain compare.
    QTRY_COMPARE(keyboard.active(), KeyboardLayout::Russian);
    keyboard.activate(KeyboardLayout::English);
    QTRY_COMPARE(keyboard.active(), KeyboardLayout::English);
}

void TestDesktopIntegration::f12ConvertsAndSwitchesTheLayout()
{
    QVERIFY(UseUsAndRussianLayouts());
    XkbKeyboardLayouts keyboard;
    // A copy of the current platform with only the keyboard layouts replaced; PlatformOverride
    // installs it for its own lifetime, so the popup uses the real xkb keyboard.
    Platform platform = Platform::current();
    platform.keyboardLayouts = &keyboard;
    PlatformOverride installed(platform);
    // Starts from English so that the later switch to Russian can be observed.
    keyboard.activate(KeyboardLayout::English);
    QTRY_COMPARE(keyboard.active(), KeyboardLayout::English);

    TfmVLMPopup window(QStringLiteral("Anna"), {});
    window.show();
    // The first line holds keys typed on the us layout; the expected result shows that only that
    // line is converted and the second line is left alone.
    window.setMessageText(QStringLiteral("ghbdtn\nsecond line"));
    QTest::keyClick(&window, Qt::Key_F12);
    QCOMPARE(window.messageEdit()->toPlainText(), QStringLiteral("привет\nsecond line"));
    // Besides converting the text, F12 switches the active layout to Russian.
    QTRY_COMPARE(keyboard.active(), KeyboardLayout::Russian);
}

int main(int argc, char *argv[])
{
    // A VelmoApplication rather than a plain Qt application, because the shell tests cast the
    // instance to it.
    VelmoApplication app(argc, argv);
    TestDesktopIntegration test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_desktop_integration.moc"
