#pragma once

#include "app/form_placement.h"
#include "app/ini_file.h"

#include <QKeyCombination>
#include <QMutex>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace velmo {

// Section VLMForm: the main window's stored properties, named after their entries, then
// the plain keys that live in the same section.
struct MainFormSettings
{
    QString ComboBox_Comp_Text;
    int ComboBox_Comp_DropDownCount = 8;
    bool Timer_Ping_Enabled = true;
    int Timer_Ping_Interval = 300000;            // ms
    int JvApplicationHotKey_Main_HotKey = 49234; // Ctrl+Alt+R, see shortcutToKeyCombination()
    QStringList ListBox_Answering_Items{QStringLiteral("Меня нет")};
    QStringList ListBox_SpeedMsg_Items{QStringLiteral("OK"), QStringLiteral("Да"),
                                       QStringLiteral("Нет")};
    bool Timer_AutoAnswering_Enabled = true;
    bool Timer_AAScreenSaver_Enabled = true;

    QString S_Answering = QStringLiteral("Меня нет");
    QString NewVersion;

    FormPlacement placement;

    bool operator==(const MainFormSettings &) const = default;
};

// Section fmConfig: the settings dialog's stored properties, then its plain key.
struct ConfigSettings
{
    static constexpr int RefreshMinutesMax = 720;
    static constexpr int DropDownCountMax = 100;
    static constexpr int IdleMinutesMax = 60;
    static constexpr int SenderNameMaxLength = 36;

    bool dxCheckbox_RUS_Checked = true;
    bool dxCheckbox_IP_Checked = true;
    bool dxCheckbox_Notifications_Checked = false;
    bool dxCheckbox_Min_Checked = false;
    int SpinEdit_Ref_Value = 5;          // 0..RefreshMinutesMax
    int SpinEdit_CBComp_Count_Value = 8; // 1..DropDownCountMax
    bool dxCheckbox_AutoAddUser_Checked = false;
    bool dxCheckbox_History_Checked = true;
    bool dxCheckbox_From_Checked = false;
    QString Edit_From_Text; // at most SenderNameMaxLength, no outer blanks
    bool dxCheckbox_Clear_Checked = true;
    bool dxCheckbox_AutoUnCheck_Checked = true;
    bool dxCheckbox_Hook_Checked = true;
    bool dxCheckbox_TCPMessage_Checked = true;
    QStringList ListBox_BlackList_Items;       // sorted without regard to case
    int JvApplicationHotKey_AA_HotKey = 49217; // Ctrl+Alt+A
    bool Checkbox_AutoFolder_Checked = true;
    QString Edit_AutoFolder_Text;
    bool Checkbox_AutoContact_Checked = false;
    int SpinEdit_AutoAnswering_Value = 10; // 1..IdleMinutesMax
    QString SpeedBtn_AAText_Caption = QStringLiteral("Меня нет");
    bool dxCheckbox_PlaySound_Checked = true;
    QString FilenameEdit_PlaySound_FileName;
    StoredFont FontDialog_Popup_Font;
    bool dxCheckbox_SpeakerSound_Checked = false;
    bool CheckBox_General_List_Checked = false;
    QString FilenameEdit_General_List_FileName;
    bool CheckBox_Smiles_Checked = true;
    QString JvFilenameEdit_Smiles_FileName;
    bool CheckBox_Popup_Checked = false;

    int ComboBox_Comp_ItemIndex = 0;

    FormPlacement placement;

    bool operator==(const ConfigSettings &) const = default;
};

struct Settings
{
    static inline const QString MainSection = QStringLiteral("VLMForm");
    static inline const QString ConfigSection = QStringLiteral("fmConfig");

    MainFormSettings main;
    ConfigSettings config;

    bool operator==(const Settings &) const = default;
};

// Keys written one by one at their own moments rather than with their section's save.
enum class PlainKey
{
    S_Answering,
    NewVersion,
    ComboBox_Comp_ItemIndex
};

// The program's settings. Any thread may take a snapshot: an immutable copy that stays
// valid however long it is held. The GUI thread changes the settings through edit() and
// the restore functions, each of which publishes a new snapshot at once and keeps every
// value inside its allowed range.
class SettingsModel
{
public:
    SettingsModel();

    std::shared_ptr<const Settings> snapshot() const;
    void edit(const std::function<void(Settings &)> &change);

    // Section VLMForm with its placement; also reads S_Answering and NewVersion.
    void restoreMain(const IniFile &ini, QSize desktop);
    void saveMain(IniFile &ini, QSize desktop) const;

    // Section fmConfig with its placement; also reads ComboBox_Comp_ItemIndex.
    void restoreConfig(const IniFile &ini, QSize desktop);
    // The dialog's Cancel: its stored properties again, without placement or plain key.
    void reloadConfig(const IniFile &ini);
    void saveConfig(IniFile &ini, QSize desktop) const;

    void savePlainKey(IniFile &ini, PlainKey key) const;

private:
    void publish(std::shared_ptr<const Settings> next);

    mutable QMutex m_snapshotMutex; // guards m_current only for the pointer swap
    QMutex m_editMutex;             // one edit at a time, so none is lost
    std::shared_ptr<const Settings> m_current;
};

// Hotkeys are stored as a Windows shortcut code: the virtual-key code in the low byte plus
// 0x2000 for Shift, 0x4000 for Ctrl and 0x8000 for Alt (49234 = 0xC052 = Ctrl+Alt+R).
// A code whose key has no Qt counterpart gives Qt::Key_unknown and empty text; a key
// combination that cannot be stored gives 0.
QKeyCombination shortcutToKeyCombination(int code);
int shortcutFromKeyCombination(QKeyCombination combination);
QString shortcutToText(int code); // "Ctrl+Alt+R"
int shortcutFromText(const QString &text);

} // namespace velmo
