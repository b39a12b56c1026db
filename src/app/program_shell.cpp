/*
 * Brings the program up in a fixed order and takes it down once. start() runs the steps: error
 * logging, the balloon hook, the command line, the process values and data folders, the ini file
 * and main-window settings, the config store with its Messenger, the hotkey, the exit signals, the
 * windows, and the control channel last. PM_ExitClick saves the main window and leaves the message
 * loop. finish() runs from the end-of-session signal or the destructor and writes the remaining
 * keys. m_finished makes every later exit or teardown call return at once.
 */
#include "app/program_shell.h"

#include "app/balloon.h"
#include "app/event_log.h"
#include "app/message_box.h"
#include "app/messenger.h"
#include "app/process_values.h"
#include "app/tray_icon.h"
#include "app/uMain.h"
#include "app/velmo_application.h"
#include "platform/autostart_entry.h"
#include "platform/global_hotkeys.h"
#include "platform/keyboard_layouts.h"
#include "platform/platform.h"
#include "platform/termination_requests.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QStandardPaths>

namespace velmo {

namespace {

// The same id is given to grab() in registerMainHotkey and to release() in finish, so teardown
// frees the hotkey that start-up took.
constexpr int kMainHotkeyId = 1;
constexpr int kFirstRunTop = 168;

// An empty size when there is no primary screen; it is passed to every placement read and write of
// the settings.
QSize DesktopSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

// Falls back to 96 without a screen; saveMainSettings stores the value next to the window
// geometry.
int PixelsPerInch()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? qRound(screen->logicalDotsPerInch()) : 96;
}

// Ends in '/' so callers can append relative paths such as "Sounds/message.wav".
QString ProgramFolder()
{
    return QCoreApplication::applicationDirPath() + u'/';
}

} // namespace

// Only the form exists after construction; m_messenger stays null until createConfigStore, and the
// methods that touch it check for that.
ProgramShell::ProgramShell(VelmoApplication &app, Desktop desktop, QObject *parent)
    : QObject(parent), m_app(app), m_desktop(desktop), m_form(std::make_unique<TVLMForm>())
{}

ProgramShell::~ProgramShell()
{
    finish();
}

void ProgramShell::start(const QStringList &arguments)
{
    // Installed first, so errors raised by any later start-up step reach the event log.
    m_app.setUnhandledErrorHandler(
        [](const QString &message) { ProcessEventLog().Write(EventKind::Error, message); });

    TrayIcon *tray = m_form->trayIcon();
    // The lambda holds a raw pointer to the form's tray icon; finish clears the hook before the
    // form can go away.
    SetBalloonHook([tray](const QString &title, const QString &text, BalloonFlags flags,
                          int timeout) { tray->ShowBalloonHint(title, text, flags, timeout); });

    bool startHidden = false;
    applyCommandLine(arguments, startHidden);

    // The local copy drives the folders and the ini path during start; saveIni and finish read the
    // published copy through CurrentProcessValues.
    const ProcessValues values = BuildProcessValues(SystemProcessInputs());
    CreateDataFolders(values);
    SetProcessValues(values);
    ProcessEventLog().WriteStart(values.s_UserName);

    // Checked before load(), because the file only appears once saveIni writes it. On a fresh
    // account this is true and the form is moved by placeOnFirstRun.
    const bool firstRun = !QFileInfo::exists(values.s_IniFile);
    m_ini.load(values.s_IniFile);
    // Runs before placeOnFirstRun, so on a first run the first-run position replaces whatever
    // restoreMain produced.
    restoreMainSettings();
    if (firstRun)
        placeOnFirstRun();

    // Without the Messenger service there is nothing to capture and no service to start;
    // sending by IP stays offered, as on every system of the NT family.
    m_form->setSendByIpItemVisible(values.IsWinNT);

    // Creates m_messenger, which the startServer call below needs, so these two steps cannot be
    // swapped.
    createConfigStore();
    // The command channel opens once the settings and the contact list are in place, so
    // that nothing that arrives finds them missing.
    m_messenger->startServer();
    // Comes after restoreMainSettings because the key code is read from the main settings
    // snapshot.
    registerMainHotkey();

    m_termination = std::make_unique<TerminationRequests>();
    connect(m_termination.get(), &TerminationRequests::requested, this,
            &ProgramShell::PM_ExitClick);
    connect(&m_app, &QGuiApplication::commitDataRequest, this, &ProgramShell::onEndOfSession);

    connect(m_form.get(), &TVLMForm::exitRequested, this, &ProgramShell::PM_ExitClick);
    connect(m_form.get(), &TVLMForm::statusChosen, tray, &TrayIcon::setOwnStatus);

    tray->show();
    if (!startHidden)
        m_form->show();

    // Last: a copy that answers on the channel is fully up.
    connect(&m_control, &ControlServer::messageReceived, this, &ProgramShell::onControlMessage);
    m_control.listen(ControlChannelPath());
}

// Only the first argument counts, compared in lower case: "a" installs autostart for this
// executable, "d" removes it and shows an error box if removal fails, "m" starts hidden. Anything
// else is ignored. Both autostart branches are skipped when no autostart entry was given.
void ProgramShell::applyCommandLine(const QStringList &arguments, bool &startHidden)
{
    const QString first = arguments.isEmpty() ? QString() : arguments.first().toLower();
    const QString program = QCoreApplication::applicationFilePath();
    if (first == u"a" && m_desktop.autostart)
        m_desktop.autostart->install(program);
    if (first == u"d" && m_desktop.autostart && !m_desktop.autostart->remove()) {
        MessageBox::show(m_form.get(),
                         {QMessageBox::Critical, QStringLiteral("Ошибка"),
                          QStringLiteral("Ошибка удаления параметра из реестра!"), QMessageBox::Ok},
                         true);
    }
    // For example "M" is lowered to "m" and sets startHidden, so only the tray icon appears.
    startHidden = first == u"m";
}

// The stored geometry is used only when it is valid, and its size is grown to at least the form's
// minimum; a stored 100x50 with a 300x200 minimum becomes 300x200. The stored away text becomes
// the process-wide one, and finish writes it back.
void ProgramShell::restoreMainSettings()
{
    m_settings.restoreMain(m_ini, DesktopSize());
    const auto settings = m_settings.snapshot();
    const QRect normal = settings->main.placement.normalGeometry;
    if (normal.isValid()) {
        m_form->move(normal.topLeft());
        m_form->resize(normal.size().expandedTo(m_form->minimumSize()));
    }
    QComboBox *address = m_form->addressBox();
    address->setMaxVisibleItems(settings->main.ComboBox_Comp_DropDownCount);
    address->setEditText(settings->main.ComboBox_Comp_Text);
    SetAnswerText(settings->main.S_Answering);
}

// Aligns the form's right edge with the screen's: for a 1920-wide screen and a 400-wide form, x is
// 1520.
void ProgramShell::placeOnFirstRun()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (screen)
        m_form->move(screen->geometry().width() - m_form->width(), kFirstRunTop);
}

// Restores the config section, then builds the Messenger with a callback that saves the config.
// The contact list opens at the stored index. The Russian layout is switched on only when its
// checkbox is set and the platform offers layouts.
void ProgramShell::createConfigStore()
{
    m_settings.restoreConfig(m_ini, DesktopSize());
    m_messenger =
        std::make_unique<Messenger>(*m_form, m_settings, [this] { saveConfigSettings(); });
    m_messenger->loadContactList(m_settings.snapshot()->config.ComboBox_Comp_ItemIndex);
    if (KeyboardLayouts *keyboard = Platform::current().keyboardLayouts;
        keyboard && m_settings.snapshot()->config.dxCheckbox_RUS_Checked)
        keyboard->activate(KeyboardLayout::Russian);

    // Read from the values that start() published before this call.
    const bool vistaOrLater = CurrentProcessValues().IsVistaOrLater;
    m_settings.edit([vistaOrLater](Settings &settings) {
        ConfigSettings &config = settings.config;
        // Defaults are filled only into empty fields, so the user's choices survive. mkdir makes a
        // single level, so the Documents folder must already exist.
        if (config.Edit_AutoFolder_Text.isEmpty()) {
            config.Edit_AutoFolder_Text =
                QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                QStringLiteral("/Файлы Velmo Dispatch");
            QDir().mkdir(config.Edit_AutoFolder_Text);
        }
        if (config.FilenameEdit_PlaySound_FileName.isEmpty())
            config.FilenameEdit_PlaySound_FileName = ProgramFolder() + "Sounds/message.wav";
        if (config.JvFilenameEdit_Smiles_FileName.isEmpty())
            config.JvFilenameEdit_Smiles_FileName = ProgramFolder() + "Smiles/Default/Smiles.ini";
        // The Messenger service's road is gone there: text goes over our own channel.
        if (vistaOrLater)
            config.dxCheckbox_TCPMessage_Checked = true;
    });
    // Written at once, so the defaults filled in above reach the file.
    saveConfigSettings();

    // The provider reads a fresh snapshot on each call, so it sees the latest toggle.
    m_form->setSendByIpProvider(
        [this] { return m_settings.snapshot()->config.dxCheckbox_IP_Checked; });
    // Each toggle is edited into the settings and written to the ini right away.
    connect(m_form.get(), &TVLMForm::sendByIpToggled, this, [this](bool on) {
        m_settings.edit([on](Settings &settings) { settings.config.dxCheckbox_IP_Checked = on; });
        saveConfigSettings();
    });
}

// Writes the config section into m_ini, then the whole file to disk.
void ProgramShell::saveConfigSettings()
{
    m_settings.saveConfig(m_ini, DesktopSize());
    saveIni();
}

// Does nothing without a hotkey service. Only the Taken outcome is reported, by a balloon; other
// outcomes pass silently.
void ProgramShell::registerMainHotkey()
{
    if (!m_desktop.hotkeys)
        return;
    const int code = m_settings.snapshot()->main.JvApplicationHotKey_Main_HotKey;
    const auto grab = m_desktop.hotkeys->grab(kMainHotkeyId, shortcutToKeyCombination(code),
                                              [this] { m_form->PM_RestoreClick(); });
    if (grab == GlobalHotkeys::Grab::Taken) {
        ShowBalloon(ApplicationTitle(),
                    QStringLiteral("Can not Register HotKey: ") + shortcutToText(code),
                    BalloonFlags::Error);
    }
}

// prepareAddressForSaving runs before the address box is read, so the text saved below is the one
// the Messenger prepared.
void ProgramShell::saveMainSettings()
{
    if (m_messenger)
        m_messenger->prepareAddressForSaving();
    const QPoint position = m_form->pos();
    const QSize size = m_form->size();
    const QString address = m_form->addressBox()->currentText();
    // The lambda captures by reference; this is safe because edit() runs it before returning.
    m_settings.edit([&](Settings &settings) {
        settings.main.ComboBox_Comp_Text = address;
        settings.main.placement.normalGeometry = QRect(position, size);
        settings.main.placement.pixelsPerInch = PixelsPerInch();
    });
    m_settings.saveMain(m_ini, DesktopSize());
    saveIni();
}

void ProgramShell::saveIni()
{
    m_ini.save(CurrentProcessValues().s_IniFile);
}

// After finish(), for example at the end of the session, the settings have already been written,
// so this returns without saving again.
void ProgramShell::PM_ExitClick()
{
    if (m_finished)
        return;
    saveMainSettings();
    // exit(), not quit(): quit() first asks the windows to close, and the main window
    // refuses since closing it only hides it.
    QCoreApplication::exit(0);
}

void ProgramShell::WMUserCommand(int wParam)
{
    if (wParam == 0)
        PM_ExitClick();
    else if (wParam == 1)
        m_form->PM_RestoreClick();
}

// Only User messages are acted on; every other type is dropped.
void ProgramShell::onControlMessage(const ControlMessage &message)
{
    if (message.type == ControlMessage::Type::User)
        WMUserCommand(message.code);
}

// Saves and tears down here, rather than waiting for the loop to end; m_finished then makes later
// PM_ExitClick and destructor calls do nothing.
void ProgramShell::onEndOfSession()
{
    if (m_finished)
        return;
    saveMainSettings();
    finish();
}

// The Messenger is shut down first. Then the config, the selected contact and the away text are
// written, and the ini is saved. The hotkey and balloon hook are released after that, and the stop
// record is written last.
void ProgramShell::finish()
{
    if (m_finished || !m_form)
        return;
    m_finished = true;

    // Nothing may arrive or leave while the windows go away.
    if (m_messenger)
        m_messenger->shutdown();

    // The settings dialog's teardown: its store, then the selected contact.
    m_settings.saveConfig(m_ini, DesktopSize());
    // Stored as -1 when no Messenger was ever created.
    const int selected = m_messenger ? m_messenger->addressIndexForSaving() : -1;
    m_settings.edit(
        [selected](Settings &settings) { settings.config.ComboBox_Comp_ItemIndex = selected; });
    m_settings.savePlainKey(m_ini, PlainKey::ComboBox_Comp_ItemIndex);

    // The main window's teardown.
    m_settings.edit([](Settings &settings) { settings.main.S_Answering = AnswerText(); });
    m_settings.savePlainKey(m_ini, PlainKey::S_Answering);
    saveIni();
    if (m_desktop.hotkeys)
        m_desktop.hotkeys->release(kMainHotkeyId);
    SetBalloonHook({});
    ProcessEventLog().WriteStop(CurrentProcessValues().s_UserName);
}

} // namespace velmo
