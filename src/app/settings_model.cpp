/*
 * Holds the settings as immutable snapshots behind a shared pointer. Readers keep the snapshot
 * they took, while edit() copies the current one, applies a change, clamps it to the dialog's
 * ranges and swaps the result in. The ini sections are read and written through two tables of keys
 * and member pointers, dispatched with std::visit. Three keys outside the tables have their own
 * read and write paths. Hotkeys are stored as integers, with the key code in the low byte and
 * shift, ctrl and alt bits above it, and are converted to and from Qt key combinations and
 * portable text.
 */
#include "app/settings_model.h"

#include <QKeySequence>
#include <QMutexLocker>

#include <algorithm>
#include <variant>
#include <vector>

namespace velmo {

namespace {

// The variant's alternative selects the readValue and writeValue overloads. A member of a new type
// needs a new alternative and both overloads, or the visits below do not compile.
template<typename Section>
struct StoredProperty
{
    const char *key; // the entry with its point replaced by an underscore
    std::variant<bool Section::*, int Section::*, QString Section::*, QStringList Section::*,
                 StoredFont Section::*>
        member;
};

// The stores' lists, in the order the keys are written.
const std::vector<StoredProperty<MainFormSettings>> MainProperties = {
    {"ComboBox_Comp_Text", &MainFormSettings::ComboBox_Comp_Text},
    {"ComboBox_Comp_DropDownCount", &MainFormSettings::ComboBox_Comp_DropDownCount},
    {"Timer_Ping_Enabled", &MainFormSettings::Timer_Ping_Enabled},
    {"Timer_Ping_Interval", &MainFormSettings::Timer_Ping_Interval},
    {"JvApplicationHotKey_Main_HotKey", &MainFormSettings::JvApplicationHotKey_Main_HotKey},
    {"ListBox_Answering_Items", &MainFormSettings::ListBox_Answering_Items},
    {"ListBox_SpeedMsg_Items", &MainFormSettings::ListBox_SpeedMsg_Items},
    {"Timer_AutoAnswering_Enabled", &MainFormSettings::Timer_AutoAnswering_Enabled},
    {"Timer_AAScreenSaver_Enabled", &MainFormSettings::Timer_AAScreenSaver_Enabled},
};

// ComboBox_Comp_ItemIndex is not in this table. restoreConfig reads it, savePlainKey writes it,
// and reloadConfig and saveConfig leave it alone.
const std::vector<StoredProperty<ConfigSettings>> ConfigProperties = {
    {"dxCheckbox_RUS_Checked", &ConfigSettings::dxCheckbox_RUS_Checked},
    {"dxCheckbox_IP_Checked", &ConfigSettings::dxCheckbox_IP_Checked},
    {"dxCheckbox_Notifications_Checked", &ConfigSettings::dxCheckbox_Notifications_Checked},
    {"dxCheckbox_Min_Checked", &ConfigSettings::dxCheckbox_Min_Checked},
    {"SpinEdit_Ref_Value", &ConfigSettings::SpinEdit_Ref_Value},
    {"SpinEdit_CBComp_Count_Value", &ConfigSettings::SpinEdit_CBComp_Count_Value},
    {"dxCheckbox_AutoAddUser_Checked", &ConfigSettings::dxCheckbox_AutoAddUser_Checked},
    {"dxCheckbox_History_Checked", &ConfigSettings::dxCheckbox_History_Checked},
    {"dxCheckbox_From_Checked", &ConfigSettings::dxCheckbox_From_Checked},
    {"Edit_From_Text", &ConfigSettings::Edit_From_Text},
    {"dxCheckbox_Clear_Checked", &ConfigSettings::dxCheckbox_Clear_Checked},
    {"dxCheckbox_AutoUnCheck_Checked", &ConfigSettings::dxCheckbox_AutoUnCheck_Checked},
    {"dxCheckbox_Hook_Checked", &ConfigSettings::dxCheckbox_Hook_Checked},
    {"dxCheckbox_TCPMessage_Checked", &ConfigSettings::dxCheckbox_TCPMessage_Checked},
    {"ListBox_BlackList_Items", &ConfigSettings::ListBox_BlackList_Items},
    {"JvApplicationHotKey_AA_HotKey", &ConfigSettings::JvApplicationHotKey_AA_HotKey},
    {"Checkbox_AutoFolder_Checked", &ConfigSettings::Checkbox_AutoFolder_Checked},
    {"Edit_AutoFolder_Text", &ConfigSettings::Edit_AutoFolder_Text},
    {"Checkbox_AutoContact_Checked", &ConfigSettings::Checkbox_AutoContact_Checked},
    {"SpinEdit_AutoAnswering_Value", &ConfigSettings::SpinEdit_AutoAnswering_Value},
    {"SpeedBtn_AAText_Caption", &ConfigSettings::SpeedBtn_AAText_Caption},
    {"dxCheckbox_PlaySound_Checked", &ConfigSettings::dxCheckbox_PlaySound_Checked},
    {"FilenameEdit_PlaySound_FileName", &ConfigSettings::FilenameEdit_PlaySound_FileName},
    {"FontDialog_Popup_Font", &ConfigSettings::FontDialog_Popup_Font},
    {"dxCheckbox_SpeakerSound_Checked", &ConfigSettings::dxCheckbox_SpeakerSound_Checked},
    {"CheckBox_General_List_Checked", &ConfigSettings::CheckBox_General_List_Checked},
    {"FilenameEdit_General_List_FileName", &ConfigSettings::FilenameEdit_General_List_FileName},
    {"CheckBox_Smiles_Checked", &ConfigSettings::CheckBox_Smiles_Checked},
    {"JvFilenameEdit_Smiles_FileName", &ConfigSettings::JvFilenameEdit_Smiles_FileName},
    {"CheckBox_Popup_Checked", &ConfigSettings::CheckBox_Popup_Checked},
};

// These keys sit outside the tables, so saveMain and saveConfig never write them; only
// savePlainKey does.
const QString AnswerTextKey = QStringLiteral("S_Answering");
const QString NewVersionKey = QStringLiteral("NewVersion");
const QString ItemIndexKey = QStringLiteral("ComboBox_Comp_ItemIndex");

// One overload per member type; the visit below picks it from the member pointer's type and
// forwards to the matching IniFile reader.
void readValue(const IniFile &ini, const QString &section, const QString &key, bool &value)
{
    ini.readBool(section, key, value);
}
void readValue(const IniFile &ini, const QString &section, const QString &key, int &value)
{
    ini.readInteger(section, key, value);
}
void readValue(const IniFile &ini, const QString &section, const QString &key, QString &value)
{
    ini.readString(section, key, value);
}
void readValue(const IniFile &ini, const QString &section, const QString &key, QStringList &value)
{
    ini.readStringList(section, key, value);
}
void readValue(const IniFile &ini, const QString &section, const QString &key, StoredFont &value)
{
    ini.readFont(section, key, value);
}

// The write side of the same dispatch, with one overload per member type.
void writeValue(IniFile &ini, const QString &section, const QString &key, bool value)
{
    ini.writeBool(section, key, value);
}
void writeValue(IniFile &ini, const QString &section, const QString &key, int value)
{
    ini.writeInteger(section, key, value);
}
void writeValue(IniFile &ini, const QString &section, const QString &key, const QString &value)
{
    ini.writeString(section, key, value);
}
void writeValue(IniFile &ini, const QString &section, const QString &key, const QStringList &value)
{
    ini.writeStringList(section, key, value);
}
void writeValue(IniFile &ini, const QString &section, const QString &key, const StoredFont &value)
{
    ini.writeFont(section, key, value);
}

// std::visit builds the lambda once per alternative. section.*member is a reference into the copy
// being edited, so the reader fills it in place.
template<typename Section>
void readProperties(const IniFile &ini, const QString &sectionName,
                    const std::vector<StoredProperty<Section>> &properties, Section &section)
{
    for (const auto &property : properties) {
        std::visit(
            [&](auto member) {
                readValue(ini, sectionName, QLatin1String(property.key), section.*member);
            },
            property.member);
    }
}

// Keys are written in table order.
template<typename Section>
void writeProperties(IniFile &ini, const QString &sectionName,
                     const std::vector<StoredProperty<Section>> &properties, const Section &section)
{
    for (const auto &property : properties) {
        std::visit(
            [&](auto member) {
                writeValue(ini, sectionName, QLatin1String(property.key), section.*member);
            },
            property.member);
    }
}

// Cuts the text to SenderNameMaxLength UTF-16 units, then trims it. If the cut would leave a high
// surrogate as the last unit, one more unit is dropped. So with a limit of N, a longer text whose
// unit N-1 starts a surrogate pair keeps N-1 units before trimming.
QString senderName(const QString &text)
{
    qsizetype length = std::min<qsizetype>(text.size(), ConfigSettings::SenderNameMaxLength);
    if (length < text.size() && text[length - 1].isHighSurrogate())
        --length; // never keep half of a character
    return text.first(length).trimmed();
}

// The ranges of the dialog's controls, applied to whatever the file or an edit brings.
void keepInRange(Settings &settings)
{
    ConfigSettings &c = settings.config;
    // For example a stored -5 becomes 0; the other limits are the ConfigSettings constants.
    c.SpinEdit_Ref_Value = std::clamp(c.SpinEdit_Ref_Value, 0, ConfigSettings::RefreshMinutesMax);
    // The lower bound is 1, so a stored 0 becomes 1.
    c.SpinEdit_CBComp_Count_Value =
        std::clamp(c.SpinEdit_CBComp_Count_Value, 1, ConfigSettings::DropDownCountMax);
    c.SpinEdit_AutoAnswering_Value =
        std::clamp(c.SpinEdit_AutoAnswering_Value, 1, ConfigSettings::IdleMinutesMax);
    c.Edit_From_Text = senderName(c.Edit_From_Text);
    // Sorted case-insensitively; the stable sort keeps names that differ only in case in their
    // previous order. Because edit() calls this, every load leaves the list sorted.
    std::stable_sort(
        c.ListBox_BlackList_Items.begin(), c.ListBox_BlackList_Items.end(),
        [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

// keypad tells the keypad's minus, period and slash apart from the main-keyboard keys that share a
// Qt key.
struct VirtualKey
{
    int code;
    Qt::Key key;
    bool keypad = false;
};

// Windows virtual-key codes that have a Qt key; letters, digits and F-keys are ranges.
constexpr VirtualKey VirtualKeys[] = {
    {0x08, Qt::Key_Backspace},   {0x09, Qt::Key_Tab},          {0x0D, Qt::Key_Return},
    {0x13, Qt::Key_Pause},       {0x1B, Qt::Key_Escape},       {0x20, Qt::Key_Space},
    {0x21, Qt::Key_PageUp},      {0x22, Qt::Key_PageDown},     {0x23, Qt::Key_End},
    {0x24, Qt::Key_Home},        {0x25, Qt::Key_Left},         {0x26, Qt::Key_Up},
    {0x27, Qt::Key_Right},       {0x28, Qt::Key_Down},         {0x2C, Qt::Key_Print},
    {0x2D, Qt::Key_Insert},      {0x2E, Qt::Key_Delete},       {0x6A, Qt::Key_Asterisk, true},
    {0x6B, Qt::Key_Plus, true},  {0x6D, Qt::Key_Minus, true},  {0x6E, Qt::Key_Period, true},
    {0x6F, Qt::Key_Slash, true}, {0xBA, Qt::Key_Semicolon},    {0xBB, Qt::Key_Equal},
    {0xBC, Qt::Key_Comma},       {0xBD, Qt::Key_Minus},        {0xBE, Qt::Key_Period},
    {0xBF, Qt::Key_Slash},       {0xC0, Qt::Key_QuoteLeft},    {0xDB, Qt::Key_BracketLeft},
    {0xDC, Qt::Key_Backslash},   {0xDD, Qt::Key_BracketRight}, {0xDE, Qt::Key_Apostrophe},
};

// These bits lie above the low byte that holds the key code, so they never collide with it.
constexpr int ShiftBit = 0x2000;
constexpr int CtrlBit = 0x4000;
constexpr int AltBit = 0x8000;

} // namespace

// Starts from a default Settings, so snapshot() never returns null.
SettingsModel::SettingsModel() : m_current(std::make_shared<const Settings>()) {}

// The lock covers only the pointer copy. The returned snapshot stays unchanged, however many edits
// follow.
std::shared_ptr<const Settings> SettingsModel::snapshot() const
{
    QMutexLocker lock(&m_snapshotMutex);
    return m_current;
}

// m_editMutex covers the whole copy, change and publish sequence, so two concurrent edits cannot
// start from the same snapshot and lose one change. keepInRange runs after every change, including
// values read from the file.
void SettingsModel::edit(const std::function<void(Settings &)> &change)
{
    QMutexLocker lock(&m_editMutex);
    auto next = std::make_shared<Settings>(*snapshot());
    change(*next);
    keepInRange(*next);
    publish(std::move(next));
}

void SettingsModel::publish(std::shared_ptr<const Settings> next)
{
    QMutexLocker lock(&m_snapshotMutex);
    m_current.swap(next);
    // the old snapshot is released after the lock, when `next` goes out of scope
}

// Placement first, then the table, then the two plain keys; all of it is published as one edit.
void SettingsModel::restoreMain(const IniFile &ini, QSize desktop)
{
    edit([&](Settings &s) {
        s.main.placement.read(ini, Settings::MainSection, desktop);
        readProperties(ini, Settings::MainSection, MainProperties, s.main);
        ini.readString(Settings::MainSection, AnswerTextKey, s.main.S_Answering);
        ini.readString(Settings::MainSection, NewVersionKey, s.main.NewVersion);
    });
}

// Writes the placement and the table only; the away text and NewVersion need savePlainKey.
void SettingsModel::saveMain(IniFile &ini, QSize desktop) const
{
    const auto s = snapshot();
    s->main.placement.write(ini, Settings::MainSection, desktop);
    writeProperties(ini, Settings::MainSection, MainProperties, s->main);
}

// Unlike reloadConfig, this also reads the placement and the selected contact index.
void SettingsModel::restoreConfig(const IniFile &ini, QSize desktop)
{
    edit([&](Settings &s) {
        s.config.placement.read(ini, Settings::ConfigSection, desktop);
        readProperties(ini, Settings::ConfigSection, ConfigProperties, s.config);
        ini.readInteger(Settings::ConfigSection, ItemIndexKey, s.config.ComboBox_Comp_ItemIndex);
    });
}

// Rereads the table only, so the dialog's placement and the item index keep their current values.
void SettingsModel::reloadConfig(const IniFile &ini)
{
    edit([&](Settings &s) {
        readProperties(ini, Settings::ConfigSection, ConfigProperties, s.config);
    });
}

void SettingsModel::saveConfig(IniFile &ini, QSize desktop) const
{
    const auto s = snapshot();
    s->config.placement.write(ini, Settings::ConfigSection, desktop);
    writeProperties(ini, Settings::ConfigSection, ConfigProperties, s->config);
}

// Writes exactly one key; the item index goes to the config section, the other two to the main
// section.
void SettingsModel::savePlainKey(IniFile &ini, PlainKey key) const
{
    const auto s = snapshot();
    switch (key) {
    case PlainKey::S_Answering:
        ini.writeString(Settings::MainSection, AnswerTextKey, s->main.S_Answering);
        break;
    case PlainKey::NewVersion:
        ini.writeString(Settings::MainSection, NewVersionKey, s->main.NewVersion);
        break;
    case PlainKey::ComboBox_Comp_ItemIndex:
        ini.writeInteger(Settings::ConfigSection, ItemIndexKey, s->config.ComboBox_Comp_ItemIndex);
        break;
    }
}

// Example: 0x4041 has low byte 0x41, which is 'A', and the ctrl bit, so it gives Ctrl+A. The
// checks run in order: digits and letters, keypad digits, F-keys, then the table.
QKeyCombination shortcutToKeyCombination(int code)
{
    const int virtualKey = code & 0xFF;
    Qt::KeyboardModifiers modifiers;
    if (code & ShiftBit)
        modifiers |= Qt::ShiftModifier;
    if (code & CtrlBit)
        modifiers |= Qt::ControlModifier;
    if (code & AltBit)
        modifiers |= Qt::AltModifier;

    if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z'))
        return QKeyCombination(modifiers, Qt::Key(virtualKey));
    if (virtualKey >= 0x60 && virtualKey <= 0x69) // numeric keypad digits
        return QKeyCombination(modifiers | Qt::KeypadModifier,
                               Qt::Key(Qt::Key_0 + virtualKey - 0x60));
    // The 24 codes 0x70 to 0x87 map to F1 to F24.
    if (virtualKey >= 0x70 && virtualKey <= 0x87)
        return QKeyCombination(modifiers, Qt::Key(Qt::Key_F1 + virtualKey - 0x70));
    for (const VirtualKey &entry : VirtualKeys) {
        if (entry.code == virtualKey)
            return QKeyCombination(entry.keypad ? modifiers | Qt::KeypadModifier : modifiers,
                                   entry.key);
    }
    // The modifiers are dropped along with an unknown key.
    return QKeyCombination(Qt::Key_unknown);
}

// The inverse of shortcutToKeyCombination. Example: Ctrl+Shift+F5 gives 0x70+4 = 0x74, then 0x2000
// and 0x4000 are added, giving 0x6074. A combination that cannot be stored yields 0.
int shortcutFromKeyCombination(QKeyCombination combination)
{
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & Qt::MetaModifier)
        return 0; // the stored code has no bit for it
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    const int key = combination.key();

    int virtualKey = 0;
    // Keypad digits are tested first, so keypad 5 gives 0x65 rather than 0x35. Plain digits and
    // letters keep their Qt key value, which equals their character code.
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9)
        virtualKey = 0x60 + key - Qt::Key_0;
    else if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        virtualKey = key;
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        virtualKey = 0x70 + key - Qt::Key_F1;
    else {
        // The keypad flag must match as well. Minus with the keypad modifier gives 0x6D and
        // without it 0xBD, while Plus without the keypad has no entry and gives 0.
        const auto it = std::find_if(
            std::begin(VirtualKeys), std::end(VirtualKeys),
            [&](const VirtualKey &entry) { return entry.key == key && entry.keypad == keypad; });
        if (it == std::end(VirtualKeys))
            return 0;
        virtualKey = it->code;
    }

    int code = virtualKey;
    if (modifiers & Qt::ShiftModifier)
        code |= ShiftBit;
    if (modifiers & Qt::ControlModifier)
        code |= CtrlBit;
    if (modifiers & Qt::AltModifier)
        code |= AltBit;
    return code;
}

// Empty for a code with no known key; otherwise text such as "Ctrl+A".
QString shortcutToText(int code)
{
    const QKeyCombination combination = shortcutToKeyCombination(code);
    if (combination.key() == Qt::Key_unknown)
        return {};
    return QKeySequence(combination).toString(QKeySequence::PortableText);
}

// Only one-key sequences are accepted. "Ctrl+A, B" has two and yields 0, as does text that does
// not parse.
int shortcutFromText(const QString &text)
{
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    return sequence.count() == 1 ? shortcutFromKeyCombination(sequence[0]) : 0;
}

} // namespace velmo
