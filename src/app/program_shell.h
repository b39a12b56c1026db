#pragma once

#include "app/control_channel.h"
#include "app/ini_file.h"
#include "app/settings_model.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace velmo {

class AutostartEntry;
class GlobalHotkeys;
class Messenger;
class TVLMForm;
class TerminationRequests;
class VelmoApplication;

// The first copy's life from start-up to the end: it brings the subsystems up in their
// order, serves the control channel, and ends the program in the one orderly way.
class ProgramShell : public QObject
{
    Q_OBJECT

public:
    struct Desktop
    {
        AutostartEntry *autostart = nullptr;
        GlobalHotkeys *hotkeys = nullptr;
    };

    // Creates the main window; nothing else happens until start().
    ProgramShell(VelmoApplication &app, Desktop desktop, QObject *parent = nullptr);
    ~ProgramShell() override;

    // Runs the start-up steps; `arguments` are the program's, without its own path.
    void start(const QStringList &arguments);
    // The teardown of the settings and the main window, run once: by the end of the
    // session, or after the message loop has ended.
    void finish();

    TVLMForm *mainForm() const { return m_form.get(); }
    Messenger *messenger() const { return m_messenger.get(); }
    SettingsModel &settings() { return m_settings; }

    // PM_ExitClick: save the main window's settings and end the program.
    void PM_ExitClick();
    // WMUserCommand: 0 save and quit, 1 restore, anything else nothing.
    void WMUserCommand(int wParam);

private:
    void applyCommandLine(const QStringList &arguments, bool &startHidden);
    void restoreMainSettings();
    void placeOnFirstRun();
    void createConfigStore();
    void registerMainHotkey();
    void saveMainSettings();
    void saveConfigSettings();
    void saveIni();
    void onControlMessage(const ControlMessage &message);
    void onEndOfSession();

    VelmoApplication &m_app;
    Desktop m_desktop;
    SettingsModel m_settings;
    IniFile m_ini;
    ControlServer m_control;
    std::unique_ptr<TerminationRequests> m_termination;
    std::unique_ptr<TVLMForm> m_form;
    std::unique_ptr<Messenger> m_messenger;
    bool m_finished = false;
};

} // namespace velmo
