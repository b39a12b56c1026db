/*
 * Tests SettingsModel, which holds the main form and configuration form settings, writes and reads
 * them as IniFile sections named after the forms, and hands out snapshots. Saving is saveMain and
 * saveConfig plus separate savePlainKey calls for keys stored on their own; restoring keeps what
 * parses, clamps numbers and text, and leaves defaults for the rest. edit applies a change as one
 * unit that readers of snapshot() see whole. FormPlacement handles window geometry with a variant
 * key per desktop size, and the shortcut helpers convert between stored integer codes, text and Qt
 * key combinations.
 */
#include "app/settings_model.h"

#include <QTest>
#include <QThread>

#include <atomic>

using namespace velmo;

namespace {

// Passed to every save and restore; it selects the "(1024x768)" variants of the position keys.
const QSize Desktop(1024, 768);
const QString Main = QStringLiteral("VLMForm");
const QString Config = QStringLiteral("fmConfig");

// Builds an IniFile as if read from disk: a UTF-8 BOM, then the lines joined with CRLF.
IniFile parsed(const QStringList &lines)
{
    IniFile ini;
    ini.parse(QByteArray(QByteArrayLiteral("\xEF\xBB\xBF") +
                         lines.join(QStringLiteral("\r\n")).toUtf8()));
    return ini;
}

QString valueOf(const IniFile &ini, const QString &section, const QString &key)
{
    // Preset so that a key readString does not fill comes back as this marker instead of an empty
    // string.
    QString value = QStringLiteral("<absent>");
    ini.readString(section, key, value);
    return value;
}

} // namespace

class TestSettingsModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstRunSaveWritesEveryConfigKey();
    void mainSaveWritesItsKeys();
    void restoreReadsWhatItCan();
    void savedSettingsComeBack();
    void normPosPrefersDesktopVariant_data();
    void normPosPrefersDesktopVariant();
    void cancelRereadsValuesOnly();
    void editsStayInRange_data();
    void editsStayInRange();
    void shortcutCodes_data();
    void shortcutCodes();
    void unstorableShortcuts();
    void readersSeeWholeEdits();
};

void TestSettingsModel::firstRunSaveWritesEveryConfigKey()
{
    SettingsModel model;
    IniFile ini;
    // A default model writes every config key on a first save, both plain and desktop-specific
    // position keys included.
    model.saveConfig(ini, Desktop);
    model.savePlainKey(ini, PlainKey::ComboBox_Comp_ItemIndex);

    const QStringList expected = {
        "FormVersion",
        "Flags",
        "PixelsPerInch",
        "MinMaxPos",
        "NormPos",
        "MinMaxPos(1024x768)",
        "NormPos(1024x768)",
        "dxCheckbox_RUS_Checked",
        "dxCheckbox_IP_Checked",
        "dxCheckbox_Notifications_Checked",
        "dxCheckbox_Min_Checked",
        "SpinEdit_Ref_Value",
        "SpinEdit_CBComp_Count_Value",
        "dxCheckbox_AutoAddUser_Checked",
        "dxCheckbox_History_Checked",
        "dxCheckbox_From_Checked",
        "Edit_From_Text",
        "dxCheckbox_Clear_Checked",
        "dxCheckbox_AutoUnCheck_Checked",
        "dxCheckbox_Hook_Checked",
        "dxCheckbox_TCPMessage_Checked",
        "JvApplicationHotKey_AA_HotKey",
        "Checkbox_AutoFolder_Checked",
        "Edit_AutoFolder_Text",
        "Checkbox_AutoContact_Checked",
        "SpinEdit_AutoAnswering_Value",
        "SpeedBtn_AAText_Caption",
        "dxCheckbox_PlaySound_Checked",
        "FilenameEdit_PlaySound_FileName",
        "dxCheckbox_SpeakerSound_Checked",
        "CheckBox_General_List_Checked",
        "FilenameEdit_General_List_FileName",
        "CheckBox_Smiles_Checked",
        "JvFilenameEdit_Smiles_FileName",
        "CheckBox_Popup_Checked",
        "ComboBox_Comp_ItemIndex",
    };
    // keys() is compared as a list, so the order is checked too.
    QCOMPARE(ini.keys(Config), expected);
    // The black list and popup font live in subsections joined by a backslash, the font style one
    // level deeper.
    QCOMPARE(ini.sections(), (QStringList{"fmConfig", "fmConfig\\ListBox_BlackList_Items",
                                          "fmConfig\\FontDialog_Popup_Font",
                                          "fmConfig\\FontDialog_Popup_Font\\Style"}));

    QCOMPARE(valueOf(ini, Config, "FormVersion"), "0");
    QCOMPARE(valueOf(ini, Config, "dxCheckbox_RUS_Checked"), "TRUE");
    QCOMPARE(valueOf(ini, Config, "dxCheckbox_Notifications_Checked"), "FALSE");
    QCOMPARE(valueOf(ini, Config, "SpinEdit_Ref_Value"), "5");
    QCOMPARE(valueOf(ini, Config, "JvApplicationHotKey_AA_HotKey"), "49217");
    QCOMPARE(valueOf(ini, Config, "SpinEdit_AutoAnswering_Value"), "10");
    QCOMPARE(valueOf(ini, Config, "SpeedBtn_AAText_Caption"), "Меня нет");
    // Empty text is still written, so the key exists with an empty value.
    QCOMPARE(valueOf(ini, Config, "Edit_From_Text"), "");
    QCOMPARE(valueOf(ini, Config, "ComboBox_Comp_ItemIndex"), "0");
    QCOMPARE(valueOf(ini, "fmConfig\\ListBox_BlackList_Items", "Count"), "0");
    const QString font = QStringLiteral("fmConfig\\FontDialog_Popup_Font");
    QCOMPARE(valueOf(ini, font, "Charset"), "RUSSIAN_CHARSET");
    QCOMPARE(valueOf(ini, font, "Color"), "clWindowText");
    QCOMPARE(valueOf(ini, font, "Height"), "-13");
    QCOMPARE(valueOf(ini, font, "Name"), "MS Sans Serif");
    QCOMPARE(valueOf(ini, font, "Pitch"), "fpDefault");
    QCOMPARE(valueOf(ini, font, "Quality"), "fqDefault");
    QCOMPARE(valueOf(ini, font + "\\Style", "fsBold"), "FALSE");
}

void TestSettingsModel::mainSaveWritesItsKeys()
{
    SettingsModel model;
    IniFile ini;
    model.saveMain(ini, Desktop);
    model.savePlainKey(ini, PlainKey::S_Answering);
    model.savePlainKey(ini, PlainKey::NewVersion);

    // The two message lists are absent from keys(Main), yet readStringList finds them under the
    // same section.
    QCOMPARE(
        ini.keys(Main),
        (QStringList{"FormVersion", "Flags", "PixelsPerInch", "MinMaxPos", "NormPos",
                     "MinMaxPos(1024x768)", "NormPos(1024x768)", "ComboBox_Comp_Text",
                     "ComboBox_Comp_DropDownCount", "Timer_Ping_Enabled", "Timer_Ping_Interval",
                     "JvApplicationHotKey_Main_HotKey", "Timer_AutoAnswering_Enabled",
                     "Timer_AAScreenSaver_Enabled", "S_Answering", "NewVersion"}));
    // 300000 is the default refresh of 5 times 60000.
    QCOMPARE(valueOf(ini, Main, "Timer_Ping_Interval"), "300000");
    QCOMPARE(valueOf(ini, Main, "JvApplicationHotKey_Main_HotKey"), "49234");
    QCOMPARE(valueOf(ini, Main, "S_Answering"), "Меня нет");
    QStringList quick;
    QVERIFY(ini.readStringList(Main, "ListBox_SpeedMsg_Items", quick));
    QCOMPARE(quick, (QStringList{"OK", "Да", "Нет"}));
    QStringList away;
    QVERIFY(ini.readStringList(Main, "ListBox_Answering_Items", away));
    QCOMPARE(away, QStringList{"Меня нет"});
}

void TestSettingsModel::restoreReadsWhatItCan()
{
    // No VLMForm section at all, and garbage among good values in fmConfig.
    const IniFile ini = parsed({
        "[FMCONFIG]",
        "dxCheckbox_Min_Checked=yes",
        "dxCheckbox_History_Checked=perhaps",
        "SpinEdit_Ref_Value=9999",
        "SpinEdit_AutoAnswering_Value=0",
        "SpinEdit_CBComp_Count_Value=ten",
        "Edit_From_Text=" + QString(40, u'x'),
        "JvApplicationHotKey_AA_HotKey=",
        "ComboBox_Comp_ItemIndex=3",
        "NormPos=10,20,5,60",
        "[fmConfig\\ListBox_BlackList_Items]",
        "Count=3",
        "Item0=pc-zeta",
        "Item1=PC-alpha",
        "Item2=pc-Beta",
    });
    SettingsModel model;
    model.restoreMain(ini, Desktop);
    model.restoreConfig(ini, Desktop);
    const auto s = model.snapshot();
    const Settings defaults;

    // With no VLMForm section the main settings stay at their defaults.
    QCOMPARE(s->main, defaults.main);
    // "yes" reads as true, while "perhaps" is no boolean and keeps the default; 9999 is clamped to
    // 720, 0 to 1, "ten" gives 8, 40 characters are cut to 36, an empty hotkey keeps 49217, and 3
    // is taken as is.
    QCOMPARE(s->config.dxCheckbox_Min_Checked, true);
    QCOMPARE(s->config.dxCheckbox_History_Checked, defaults.config.dxCheckbox_History_Checked);
    QCOMPARE(s->config.SpinEdit_Ref_Value, 720);
    QCOMPARE(s->config.SpinEdit_AutoAnswering_Value, 1);
    QCOMPARE(s->config.SpinEdit_CBComp_Count_Value, 8);
    QCOMPARE(s->config.Edit_From_Text, QString(36, u'x'));
    QCOMPARE(s->config.JvApplicationHotKey_AA_HotKey, 49217);
    QCOMPARE(s->config.ComboBox_Comp_ItemIndex, 3);
    // NormPos=10,20,5,60 puts the right edge left of the left one, so the rectangle is refused.
    QCOMPARE(s->config.placement.normalGeometry, defaults.config.placement.normalGeometry);
    // The black list comes back sorted regardless of case.
    QCOMPARE(s->config.ListBox_BlackList_Items, (QStringList{"PC-alpha", "pc-Beta", "pc-zeta"}));
}

void TestSettingsModel::savedSettingsComeBack()
{
    SettingsModel model;
    // Edge values: a zero interval, an empty list entry, a negative left edge, a '=' inside an
    // item, a non-default font style and colour.
    model.edit([](Settings &s) {
        s.main.ComboBox_Comp_Text = "Бухгалтерия";
        s.main.Timer_Ping_Enabled = false;
        s.main.Timer_Ping_Interval = 0;
        s.main.ListBox_SpeedMsg_Items = {"Иду", "", "Позже"};
        s.main.S_Answering = "На обеде";
        s.main.NewVersion = "2.0.1";
        s.main.placement.normalGeometry = QRect(-20, 30, 400, 500);
        s.main.placement.pixelsPerInch = 120;
        s.config.dxCheckbox_IP_Checked = false;
        s.config.SpinEdit_Ref_Value = 0;
        s.config.Edit_From_Text = "Начальник";
        s.config.ListBox_BlackList_Items = {"pc1", "spam=host"};
        s.config.FontDialog_Popup_Font.style = StoredFont::Italic;
        s.config.FontDialog_Popup_Font.color = 0x800000;
        s.config.ComboBox_Comp_ItemIndex = 7;
    });

    IniFile ini;
    model.saveMain(ini, Desktop);
    model.saveConfig(ini, Desktop);
    for (const PlainKey key :
         {PlainKey::S_Answering, PlainKey::NewVersion, PlainKey::ComboBox_Comp_ItemIndex})
        model.savePlainKey(ini, key);

    IniFile reread;
    // The round trip goes through the written bytes, so the writer's format and the parser must
    // agree.
    reread.parse(ini.toBytes());
    SettingsModel restored;
    restored.restoreMain(reread, Desktop);
    restored.restoreConfig(reread, Desktop);
    // Settings compare by value, so every field has to survive save and restore.
    QCOMPARE(*restored.snapshot(), *model.snapshot());
}

void TestSettingsModel::normPosPrefersDesktopVariant_data()
{
    QTest::addColumn<QSize>("desktop");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QRect>("expected");

    // Stored as left,top,right,bottom: right 300 and bottom 350 give width 200 and height 300.
    const QRect plain(100, 50, 200, 300); // NormPos=100,50,300,350
    const QRect variant(700, 10, 300, 400);
    // The variant key is written in lowercase, so key names also match regardless of case.
    QTest::newRow("1024x768 takes its variant") << QSize(1024, 768) << "700,10,1000,410" << variant;
    QTest::newRow("other desktop takes plain") << QSize(1280, 1024) << "700,10,1000,410" << plain;
    // A variant with only two numbers cannot be read, so the plain NormPos is used.
    QTest::newRow("damaged variant falls back") << QSize(1024, 768) << "700,10" << plain;
}

void TestSettingsModel::normPosPrefersDesktopVariant()
{
    QFETCH(QSize, desktop);
    QFETCH(QString, variant);
    QFETCH(QRect, expected);

    const IniFile ini = parsed({"[VLMForm]", "NormPos=100,50,300,350",
                                "normpos(1024x768)=" + variant, "MinMaxPos=-1,-1,-8,-8"});
    FormPlacement placement;
    QVERIFY(placement.read(ini, Main, desktop));
    QCOMPARE(placement.normalGeometry, expected);
    // MinMaxPos holds two points, and the maximized position is the second, (-8,-8).
    QCOMPARE(placement.maximizedPosition, QPoint(-8, -8));

    // Written back, the rectangle keeps its right and bottom edges.
    IniFile out;
    placement.write(out, Main, desktop);
    // For the plain row this gives 100,50,300,350 again.
    QCOMPARE(valueOf(out, Main, "NormPos"), QStringLiteral("%1,%2,%3,%4")
                                                .arg(expected.left())
                                                .arg(expected.top())
                                                .arg(expected.left() + expected.width())
                                                .arg(expected.top() + expected.height()));
}

void TestSettingsModel::cancelRereadsValuesOnly()
{
    SettingsModel model;
    IniFile ini;
    model.restoreConfig(ini, Desktop);
    // Restore and save both run on an empty ini; the save makes the stored state that reloadConfig
    // returns to.
    model.saveConfig(ini, Desktop); // first run: every key, an empty black list

    model.edit([](Settings &s) {
        s.config.dxCheckbox_Notifications_Checked = true;
        s.config.ListBox_BlackList_Items = {"pc-new"};
        s.config.placement.normalGeometry = QRect(5, 5, 50, 50);
        s.config.ComboBox_Comp_ItemIndex = 4;
    });
    // reloadConfig brings back stored values but keeps the window placement and the selected
    // computer index: the notification flag and black list revert, geometry and index keep the
    // edits.
    model.reloadConfig(ini);

    const auto s = model.snapshot();
    QCOMPARE(s->config.dxCheckbox_Notifications_Checked, false);
    QVERIFY(s->config.ListBox_BlackList_Items.isEmpty());
    QCOMPARE(s->config.placement.normalGeometry, QRect(5, 5, 50, 50));
    QCOMPARE(s->config.ComboBox_Comp_ItemIndex, 4);
}

void TestSettingsModel::editsStayInRange_data()
{
    QTest::addColumn<int>("refresh");
    QTest::addColumn<int>("dropDown");
    QTest::addColumn<int>("idle");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QList<int>>("expectedNumbers");
    QTest::addColumn<QString>("expectedSender");

    // Ranges: refresh 0..720, drop-down 1..100, idle 1..60, sender at most 36 characters after
    // trimming; here -1 becomes 0, both zeros become 1, and the surrounding spaces go.
    QTest::newRow("below") << -1 << 0 << 0 << "  Начальник  " << QList<int>{0, 1, 1} << "Начальник";
    QTest::newRow("above") << 721 << 101 << 61 << QString(37, u'a') << QList<int>{720, 100, 60}
                           << QString(36, u'a');
    QTest::newRow("limits") << 720 << 100 << 60 << QString(36, u'b') << QList<int>{720, 100, 60}
                            << QString(36, u'b');
    // The emoji's surrogate pair takes positions 35 and 36; cutting at 36 units would split it, so
    // the whole character is dropped and 35 letters remain.
    QTest::newRow("cut keeps whole characters")
        << 0 << 1 << 1 << QString(35, u'c') + QStringLiteral("😀") << QList<int>{0, 1, 1}
        << QString(35, u'c');
    // Cutting at 36 leaves the 35 letters and a space, which is trimmed.
    QTest::newRow("cut leaves no blank at the end")
        << 5 << 8 << 10 << QString(35, u'd') + QStringLiteral(" tail") << QList<int>{5, 8, 10}
        << QString(35, u'd');
}

void TestSettingsModel::editsStayInRange()
{
    QFETCH(int, refresh);
    QFETCH(int, dropDown);
    QFETCH(int, idle);
    QFETCH(QString, sender);
    QFETCH(QList<int>, expectedNumbers);
    QFETCH(QString, expectedSender);

    SettingsModel model;
    model.edit([&](Settings &s) {
        s.config.SpinEdit_Ref_Value = refresh;
        s.config.SpinEdit_CBComp_Count_Value = dropDown;
        s.config.SpinEdit_AutoAnswering_Value = idle;
        s.config.Edit_From_Text = sender;
    });
    const auto s = model.snapshot();
    QCOMPARE((QList<int>{s->config.SpinEdit_Ref_Value, s->config.SpinEdit_CBComp_Count_Value,
                         s->config.SpinEdit_AutoAnswering_Value}),
             expectedNumbers);
    QCOMPARE(s->config.Edit_From_Text, expectedSender);
}

void TestSettingsModel::shortcutCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("main hotkey") << 49234 << "Ctrl+Alt+R";
    QTest::newRow("away hotkey") << 49217 << "Ctrl+Alt+A";
    // Each row ORs a modifier value with a key value; text is checked both ways, plus a round trip
    // through QKeyCombination.
    QTest::newRow("shift digit") << (0x2000 | 0x37) << "Shift+7";
    QTest::newRow("function key") << (0x4000 | 0x7B) << "Ctrl+F12";
    QTest::newRow("navigation") << (0x8000 | 0x2E) << "Alt+Del";
    QTest::newRow("keypad") << (0xC000 | 0x65) << "Ctrl+Alt+Num+5";
    QTest::newRow("punctuation") << (0x4000 | 0xBC) << "Ctrl+,";
}

void TestSettingsModel::shortcutCodes()
{
    QFETCH(int, code);
    QFETCH(QString, text);

    QCOMPARE(shortcutToText(code), text);
    QCOMPARE(shortcutFromText(text), code);
    QCOMPARE(shortcutFromKeyCombination(shortcutToKeyCombination(code)), code);
}

void TestSettingsModel::unstorableShortcuts()
{
    // A code with no matching Qt key gives Key_unknown, and code 0 gives empty text.
    QCOMPARE(shortcutToKeyCombination(0xC0FF).key(), Qt::Key_unknown); // no such key
    QCOMPARE(shortcutToText(0), QString());
    // Whatever the code format cannot hold gives 0: the Meta modifier, a key outside its set, a
    // two-chord sequence or text naming no key.
    QCOMPARE(shortcutFromKeyCombination(Qt::META | Qt::Key_R), 0);
    QCOMPARE(shortcutFromKeyCombination(Qt::CTRL | Qt::Key_VolumeUp), 0);
    QCOMPARE(shortcutFromText("Ctrl+Alt+R, Ctrl+X"), 0);
    QCOMPARE(shortcutFromText("nonsense+key"), 0);
}

void TestSettingsModel::readersSeeWholeEdits()
{
    // Each edit changes fields that belong together; a reader must never see half of one.
    SettingsModel model;
    // Readers check the relations one edit sets up: interval = minutes × 60000, ping enabled when
    // minutes > 0, list size = minutes % 5; any mismatch counts as torn.
    std::atomic<bool> stop = false;
    std::atomic<int> torn = 0;
    std::atomic<int> reads = 0;
    QList<QThread *> readers;
    for (int i = 0; i < 3; ++i) {
        // Captures by reference; every thread is waited for below while the model and counters
        // still exist.
        readers.append(QThread::create([&] {
            while (!stop) {
                const auto s = model.snapshot();
                const int minutes = s->config.SpinEdit_Ref_Value;
                if (s->main.Timer_Ping_Interval != minutes * 60000 ||
                    s->main.Timer_Ping_Enabled != (minutes > 0) ||
                    s->config.ListBox_BlackList_Items.size() != minutes % 5)
                    ++torn;
                ++reads;
            }
        }));
        readers.last()->start();
    }
    while (reads == 0) // let the readers begin before the first edit
        QThread::yieldCurrentThread();
    // Enough edits, and enough reads overlapping them.
    for (int round = 0; round < 3000 || reads < 30000; ++round) {
        // minutes stays within 0..720, the refresh range, so edit never clamps it and the checked
        // relations keep holding.
        const int minutes = round % 721;
        model.edit([minutes](Settings &s) {
            // The list is built between the related numbers: a slow step inside the edit.
            s.main.Timer_Ping_Interval = minutes * 60000;
            s.config.ListBox_BlackList_Items.clear();
            for (int i = 0; i < minutes % 5; ++i)
                s.config.ListBox_BlackList_Items.append(QString::number(i));
            s.config.SpinEdit_Ref_Value = minutes;
            s.main.Timer_Ping_Enabled = minutes > 0;
        });
    }
    stop = true;
    for (QThread *reader : readers) {
        QVERIFY(reader->wait(10000));
        delete reader;
    }
    // Not one read over all rounds may have seen half an edit.
    QCOMPARE(torn.load(), 0);
}

QTEST_GUILESS_MAIN(TestSettingsModel)
#include "test_settings_model.moc"
