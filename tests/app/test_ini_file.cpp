/*
 * Checks IniFile, an in-memory INI store that parses and writes UTF-8 text with a byte order mark
 * and CR LF line breaks. The tests cover the exact bytes written, the parsing rules (trimming,
 * names matched without case even in Cyrillic, first of two equal keys wins, a repeated section
 * merges into the first), typed readers, string lists and fonts kept in sub-sections named
 * "section\key", damaged input, and saving that either replaces the whole file or leaves the old
 * one untouched. The readers return whether they converted a value and write to their out argument
 * only then, so each test seeds that argument with a known value to tell kept from read.
 */
#include "app/ini_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmo;

namespace {

const QByteArray Bom = QByteArrayLiteral("\xEF\xBB\xBF");

// A file's bytes from lines joined with CR LF, after a byte order mark.
QByteArray fileBytes(const QStringList &lines)
{
    // join puts no line break after the last line, so the expected lists end with empty strings to
    // get the final breaks.
    return Bom + lines.join(QStringLiteral("\r\n")).toUtf8();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // An unreadable or missing file gives empty bytes, which never equal a non-empty expectation.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesExactBytes();
    void parsesLines_data();
    void parsesLines();
    void keepsFirstSpellingOfNames();
    void readsBooleans_data();
    void readsBooleans();
    void readsIntegers_data();
    void readsIntegers();
    void shrinkingListDeletesSurplusItems();
    void readsListsFromDamagedFiles_data();
    void readsListsFromDamagedFiles();
    void fontRoundTrip();
    void fontWithoutIdentifiersIsDecimal();
    void lineBreakInValueStaysOneValue();
    void invalidUtf8LoadsTheRest();
    void missingFileGivesEmptyStore();
    void saveCreatesFolderAndReplacesFile();
    void failedSaveLeavesOldFile_data();
    void failedSaveLeavesOldFile();
};

void TestIniFile::writesExactBytes()
{
    IniFile ini;
    ini.writeString(QStringLiteral("VLMForm"), QStringLiteral("S_Answering"),
                    QStringLiteral("Меня нет"));
    ini.writeBool(QStringLiteral("VLMForm"), QStringLiteral("Timer_Ping_Enabled"), false);
    ini.writeStringList(QStringLiteral("fmConfig"), QStringLiteral("ListBox_BlackList_Items"),
                        {QStringLiteral("PC1")});
    ini.writeInteger(QStringLiteral("fmConfig"), QStringLiteral("SpinEdit_Ref_Value"), -5);

    // Sections come out in the order they were first written: the list's sub-section exists before
    // [fmConfig] itself, which the later writeInteger creates. Booleans are written as TRUE or
    // FALSE, and each section is followed by one blank line, so the file ends in two line breaks.
    const QByteArray expected = fileBytes({
        QStringLiteral("[VLMForm]"),
        QStringLiteral("S_Answering=Меня нет"),
        QStringLiteral("Timer_Ping_Enabled=FALSE"),
        QString(),
        QStringLiteral("[fmConfig\\ListBox_BlackList_Items]"),
        QStringLiteral("Count=1"),
        QStringLiteral("Item0=PC1"),
        QString(),
        QStringLiteral("[fmConfig]"),
        QStringLiteral("SpinEdit_Ref_Value=-5"),
        QString(),
        QString(),
    });
    QCOMPARE(ini.toBytes(), expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Velmo.ini"));
    QVERIFY(ini.save(path));
    // save writes exactly the bytes toBytes returns.
    QCOMPARE(readAll(path), expected);
}

void TestIniFile::parsesLines_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("value");

    const QByteArray sample = fileBytes({
        QStringLiteral("orphan=before any section"),
        QStringLiteral("  [ VLMForm ]  "),
        QStringLiteral("; Count=99"),
        QStringLiteral("  ComboBox_Comp_Text  =   Бухгалтерия  "),
        QStringLiteral("Equation=a=b"),
        QStringLiteral("NoEqualsSign"),
        QStringLiteral("Twice=first"),
        QStringLiteral("TWICE=second"),
        QStringLiteral("Empty="),
        QStringLiteral("[Группа]"),
        QStringLiteral("Ключ=значение"),
        QStringLiteral("[vlmform]"),
        QStringLiteral("Later=merged"),
    });

    QTest::newRow("blanks trimmed") << sample << "VLMForm"
                                    << "ComboBox_Comp_Text" << true << "Бухгалтерия";
    QTest::newRow("names without case") << sample << "vlmFORM"
                                        << "combobox_comp_text" << true << "Бухгалтерия";
    QTest::newRow("value keeps =") << sample << "VLMForm"
                                   << "Equation" << true << "a=b";
    QTest::newRow("first of equal keys") << sample << "VLMForm"
                                         << "twice" << true << "first";
    QTest::newRow("empty value") << sample << "VLMForm"
                                 << "Empty" << true << "";
    QTest::newRow("comment ignored") << sample << "VLMForm"
                                     << "; Count" << false << "";
    QTest::newRow("line without =") << sample << "VLMForm"
                                    << "NoEqualsSign" << false << "";
    QTest::newRow("line before any section") << sample << ""
                                             << "orphan" << false << "";
    QTest::newRow("Cyrillic names without case") << sample << "ГРУППА"
                                                 << "КЛЮЧ" << true << "значение";
    QTest::newRow("repeated section merges") << sample << "VLMForm"
                                             << "Later" << true << "merged";
    // Lines ending in LF alone and a missing byte order mark are accepted too.
    QTest::newRow("LF only and no BOM") << QByteArray("[a]\nk = v\n") << "A"
                                        << "K" << true << "v";
}

void TestIniFile::parsesLines()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(bool, found);
    QFETCH(QString, value);

    IniFile ini;
    ini.parse(file);
    // The sentinel shows that a failed read leaves the argument as it was.
    QString read = QStringLiteral("untouched");
    QCOMPARE(ini.readString(section, key, read), found);
    QCOMPARE(read, found ? value : QStringLiteral("untouched"));
}

void TestIniFile::keepsFirstSpellingOfNames()
{
    IniFile ini;
    ini.parse(fileBytes({QStringLiteral("[fmConfig]"), QStringLiteral("Edit_From_Text=old")}));
    // Writing with other capitals updates the existing entry and keeps the stored spellings of
    // section and key.
    ini.writeString(QStringLiteral("FMCONFIG"), QStringLiteral("EDIT_FROM_TEXT"),
                    QStringLiteral("new"));
    ini.writeString(QStringLiteral("FMCONFIG"), QStringLiteral("Added"), QStringLiteral("x"));

    QCOMPARE(ini.sections(), QStringList{QStringLiteral("fmConfig")});
    // A new key is appended after the ones already there.
    QCOMPARE(ini.keys(QStringLiteral("fmconfig")),
             (QStringList{QStringLiteral("Edit_From_Text"), QStringLiteral("Added")}));
    QCOMPARE(ini.toBytes(),
             fileBytes({QStringLiteral("[fmConfig]"), QStringLiteral("Edit_From_Text=new"),
                        QStringLiteral("Added=x"), QString(), QString()}));
}

void TestIniFile::readsBooleans_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("converted");
    QTest::addColumn<bool>("value");

    QTest::newRow("yes") << "yes" << true << true;
    QTest::newRow("Y") << "Y" << true << true;
    // Any non-zero number reads as true, as both 2 and -1 do here.
    QTest::newRow("2") << "2" << true << true;
    QTest::newRow("-1") << "-1" << true << true;
    QTest::newRow("True") << "True" << true << true;
    QTest::newRow("0") << "0" << true << false;
    QTest::newRow("n") << "n" << true << false;
    QTest::newRow("No") << "No" << true << false;
    QTest::newRow("false") << "false" << true << false;
    QTest::newRow("garbage") << "maybe" << false << false;
    // The whole text must match, so a known word with extra letters is rejected.
    QTest::newRow("yes with more") << "yess" << false << false;
    QTest::newRow("empty") << "" << false << false;
}

void TestIniFile::readsBooleans()
{
    QFETCH(QString, text);
    QFETCH(bool, converted);
    QFETCH(bool, value);

    IniFile ini;
    ini.parse(fileBytes(
        {QStringLiteral("[fmConfig]"), QStringLiteral("dxCheckbox_Min_Checked=") + text}));
    // Both starting values, so that a kept value cannot pass for a converted one.
    for (const bool initial : {false, true}) {
        // read starts at each value in turn, so only a real conversion can yield the expected
        // result.
        bool read = initial;
        QCOMPARE(ini.readBool(QStringLiteral("fmConfig"), QStringLiteral("dxCheckbox_Min_Checked"),
                              read),
                 converted);
        QCOMPARE(read, converted ? value : initial);
    }
}

void TestIniFile::readsIntegers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("converted");
    QTest::addColumn<int>("value");

    QTest::newRow("positive") << "300000" << true << 300000;
    QTest::newRow("negative") << "-13" << true << -13;
    QTest::newRow("letters") << "abc" << false << 0;
    QTest::newRow("trailing letters") << "12ms" << false << 0;
    // 99999999999 is larger than the int maximum of 2147483647, so conversion fails instead of
    // wrapping around.
    QTest::newRow("beyond int") << "99999999999" << false << 0;
    // Only plain decimal is accepted, not a 0x prefix.
    QTest::newRow("hexadecimal") << "0x10" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
}

void TestIniFile::readsIntegers()
{
    QFETCH(QString, text);
    QFETCH(bool, converted);
    QFETCH(int, value);

    IniFile ini;
    ini.parse(
        fileBytes({QStringLiteral("[VLMForm]"), QStringLiteral("Timer_Ping_Interval=") + text}));
    // 777 appears in no row, so a kept value cannot pass for a read one.
    int read = 777;
    QCOMPARE(
        ini.readInteger(QStringLiteral("VLMForm"), QStringLiteral("Timer_Ping_Interval"), read),
        converted);
    QCOMPARE(read, converted ? value : 777);
}

void TestIniFile::shrinkingListDeletesSurplusItems()
{
    const QString section = QStringLiteral("fmConfig");
    const QString key = QStringLiteral("ListBox_BlackList_Items");
    const QString sub = QStringLiteral("fmConfig\\ListBox_BlackList_Items");
    IniFile ini;
    ini.writeStringList(section, key, {QStringLiteral("PC1"), QStringLiteral("PC2")});
    // A list lives in its own sub-section as a Count key followed by Item0, Item1 and so on.
    QCOMPARE(ini.keys(sub), (QStringList{QStringLiteral("Count"), QStringLiteral("Item0"),
                                         QStringLiteral("Item1")}));

    ini.writeStringList(section, key, {QStringLiteral("PC3")});
    // Writing a shorter list deletes the surplus Item1 rather than leaving it behind.
    QCOMPARE(ini.keys(sub), (QStringList{QStringLiteral("Count"), QStringLiteral("Item0")}));
    // A successful read replaces the whole list; it does not append to it.
    QStringList read{QStringLiteral("stale")};
    QVERIFY(ini.readStringList(section, key, read));
    QCOMPARE(read, QStringList{QStringLiteral("PC3")});

    // Growing again must not bring the deleted name back.
    ini.writeStringList(section, key, {});
    ini.writeStringList(section, key, {QString(), QString()});
    QVERIFY(ini.readStringList(section, key, read));
    // Two empty strings must come back, so empty items are written out and nothing from the
    // earlier PC3 survives.
    QCOMPARE(read, (QStringList{QString(), QString()}));
}

void TestIniFile::readsListsFromDamagedFiles_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("converted");
    QTest::addColumn<QStringList>("expected");

    const QString header = QStringLiteral("[VLMForm\\ListBox_SpeedMsg_Items]");
    QTest::newRow("missing item reads empty")
        << QStringList{header, "Count=3", "Item0=OK", "Item2=Нет", "Item3=beyond"} << true
        << QStringList{"OK", "", "Нет"};
    QTest::newRow("item names without case")
        << QStringList{header, "count=1", "ITEM0=Да"} << true << QStringList{"Да"};
    // A negative Count still converts, giving an empty list.
    QTest::newRow("negative count empties")
        << QStringList{header, "Count=-4", "Item0=OK"} << true << QStringList{};
    QTest::newRow("count not a number keeps")
        << QStringList{header, "Count=two", "Item0=OK"} << false << QStringList{"kept"};
    // A Count key in the parent section does not count; without the sub-section the read fails.
    QTest::newRow("no sub-section keeps")
        << QStringList{"[VLMForm]", "Count=1"} << false << QStringList{"kept"};
}

void TestIniFile::readsListsFromDamagedFiles()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, converted);
    QFETCH(QStringList, expected);

    IniFile ini;
    ini.parse(fileBytes(lines));
    // The "kept" sentinel shows which rows leave the list unchanged.
    QStringList read{QStringLiteral("kept")};
    QCOMPARE(ini.readStringList(QStringLiteral("VLMForm"), QStringLiteral("ListBox_SpeedMsg_Items"),
                                read),
             converted);
    QCOMPARE(read, expected);
}

void TestIniFile::fontRoundTrip()
{
    StoredFont font;
    font.charset = 204;
    font.color = 0x0000FF; // red in Windows byte order
    font.height = -16;
    font.name = QStringLiteral("Tahoma");
    font.pitch = StoredFont::Pitch::Variable;
    font.size = 12;
    font.style = StoredFont::Bold | StoredFont::Underline;
    font.quality = StoredFont::Quality::ClearType;

    IniFile ini;
    ini.writeFont(QStringLiteral("fmConfig"), QStringLiteral("FontDialog_Popup_Font"), font);
    const QByteArray bytes = ini.toBytes();
    // Known values are written as identifiers (charset 204 as RUSSIAN_CHARSET, colour 0x0000FF as
    // clRed, and the pitch and quality names). Orientation is written as 0 although it was never
    // set, and the style flags become four booleans in a nested Style sub-section.
    QCOMPARE(bytes, fileBytes({
                        QStringLiteral("[fmConfig\\FontDialog_Popup_Font]"),
                        QStringLiteral("Charset=RUSSIAN_CHARSET"),
                        QStringLiteral("Color=clRed"),
                        QStringLiteral("Height=-16"),
                        QStringLiteral("Name=Tahoma"),
                        QStringLiteral("Orientation=0"),
                        QStringLiteral("Pitch=fpVariable"),
                        QStringLiteral("Size=12"),
                        QStringLiteral("Quality=fqClearType"),
                        QString(),
                        QStringLiteral("[fmConfig\\FontDialog_Popup_Font\\Style]"),
                        QStringLiteral("fsBold=TRUE"),
                        QStringLiteral("fsItalic=FALSE"),
                        QStringLiteral("fsUnderline=TRUE"),
                        QStringLiteral("fsStrikeOut=FALSE"),
                        QString(),
                        QString(),
                    }));

    IniFile reread;
    reread.parse(bytes);
    StoredFont read;
    // Read back with different capitals, the font must compare equal field for field.
    QVERIFY(
        reread.readFont(QStringLiteral("FMCONFIG"), QStringLiteral("fontdialog_popup_font"), read));
    QCOMPARE(read, font);
}

void TestIniFile::fontWithoutIdentifiersIsDecimal()
{
    IniFile ini;
    ini.parse(fileBytes({
        QStringLiteral("[s\\f]"),
        QStringLiteral("Charset=100"),
        QStringLiteral("Color=1193046"),
        QStringLiteral("Height=tall"),
        QStringLiteral("Pitch=fpWobbly"),
        QStringLiteral("[s\\f\\Style]"),
        QStringLiteral("fsItalic=yes"),
    }));
    StoredFont font;
    font.style = StoredFont::Bold;
    // Fields that fail to convert do not fail the whole read; they keep their previous values.
    QVERIFY(ini.readFont(QStringLiteral("s"), QStringLiteral("f"), font));
    QCOMPARE(font.charset, 100);
    // 1193046 in decimal is 0x123456.
    QCOMPARE(font.color, 0x123456);
    QCOMPARE(font.height, StoredFont().height);       // not a number: kept
    QCOMPARE(font.pitch, StoredFont::Pitch::Default); // unknown identifier: kept
    // Only fsItalic is present, so it is added to the Bold flag that was already set.
    QCOMPARE(font.style, unsigned(StoredFont::Bold | StoredFont::Italic)); // absent: kept

    // An identifier-less charset and colour are written back as the same numbers.
    IniFile out;
    out.writeFont(QStringLiteral("s"), QStringLiteral("f"), font);
    QString text;
    QVERIFY(out.readString(QStringLiteral("s\\f"), QStringLiteral("Charset"), text));
    QCOMPARE(text, QStringLiteral("100"));
    QVERIFY(out.readString(QStringLiteral("s\\f"), QStringLiteral("Color"), text));
    QCOMPARE(text, QStringLiteral("1193046"));

    // A charset is one byte.
    ini.parse(fileBytes({QStringLiteral("[s\\f]"), QStringLiteral("Charset=300")}));
    QVERIFY(!ini.readFont(QStringLiteral("s"), QStringLiteral("f"), font));
    QCOMPARE(font.charset, 100);
}

void TestIniFile::lineBreakInValueStaysOneValue()
{
    IniFile ini;
    ini.writeString(QStringLiteral("fmConfig"), QStringLiteral("Edit_From_Text"),
                    QStringLiteral("boss\r\n[fmConfig]\rdxCheckbox_TCPMessage_Checked=FALSE\n"));
    IniFile reread;
    reread.parse(ini.toBytes());
    // One key after re-reading, so none of the line breaks split the value into new lines.
    QCOMPARE(reread.keys(QStringLiteral("fmConfig")),
             QStringList{QStringLiteral("Edit_From_Text")});
    bool tcp = true;
    QVERIFY(!reread.readBool(QStringLiteral("fmConfig"),
                             QStringLiteral("dxCheckbox_TCPMessage_Checked"), tcp));
    QString value;
    QVERIFY(reread.readString(QStringLiteral("fmConfig"), QStringLiteral("Edit_From_Text"), value));
    // Each CR or LF becomes a space, so CR LF gives two spaces; the trailing one is gone because
    // parsing trims values.
    QCOMPARE(value, QStringLiteral("boss  [fmConfig] dxCheckbox_TCPMessage_Checked=FALSE"));
}

void TestIniFile::invalidUtf8LoadsTheRest()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Velmo.ini"));
    // The valid text between and after the bad byte sequences must still load.
    QVERIFY(writeAll(path, Bom + QByteArray("[VLMForm]\r\n"
                                            "S_Answering=\xD0\x9C\xFF\xFE\xD0\xBD\r\n"
                                            "NewVersion=\xC0\xAF"
                                            "2.1\r\n"
                                            "Timer_Ping_Interval=60000\r\n")));
    IniFile ini;
    QVERIFY(ini.load(path));
    QString answer;
    QVERIFY(ini.readString(QStringLiteral("VLMForm"), QStringLiteral("S_Answering"), answer));
    QVERIFY(answer.startsWith(QStringLiteral("М")));
    QVERIFY(answer.endsWith(QStringLiteral("н")));
    // Bytes that do not decode become replacement characters instead of failing the load.
    QVERIFY(answer.contains(QChar::ReplacementCharacter));
    QString version;
    QVERIFY(ini.readString(QStringLiteral("VLMForm"), QStringLiteral("NewVersion"), version));
    QVERIFY(version.endsWith(QStringLiteral("2.1")));
    int interval = 0;
    QVERIFY(ini.readInteger(QStringLiteral("VLMForm"), QStringLiteral("Timer_Ping_Interval"),
                            interval));
    // A line after the damaged ones still parses normally.
    QCOMPARE(interval, 60000);
}

void TestIniFile::missingFileGivesEmptyStore()
{
    QTemporaryDir dir;
    IniFile ini;
    ini.writeString(QStringLiteral("old"), QStringLiteral("k"), QStringLiteral("v"));
    // A failed load also clears what the store held before.
    QVERIFY(!ini.load(dir.filePath(QStringLiteral("Conf/Velmo.ini"))));
    QVERIFY(ini.sections().isEmpty());
    // An empty store writes only the byte order mark.
    QCOMPARE(ini.toBytes(), Bom);
}

void TestIniFile::saveCreatesFolderAndReplacesFile()
{
    QTemporaryDir dir;
    // Neither folder exists yet, so save must create both levels.
    const QString path = dir.filePath(QStringLiteral("Velmo Dispatch/Conf/Velmo.ini"));
    IniFile ini;
    ini.writeInteger(QStringLiteral("fmConfig"), QStringLiteral("SpinEdit_Ref_Value"), 5);
    QVERIFY(ini.save(path));
    ini.writeInteger(QStringLiteral("fmConfig"), QStringLiteral("SpinEdit_Ref_Value"), 10);
    QVERIFY(ini.save(path));
    // The second save fully replaces the first file.
    QCOMPARE(readAll(path), ini.toBytes());
    QCOMPARE(QDir(dir.filePath(QStringLiteral("Velmo Dispatch/Conf"))).entryList(QDir::Files),
             QStringList{QStringLiteral("Velmo.ini")}); // no temporary file left behind
}

void TestIniFile::failedSaveLeavesOldFile_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("read-only folder") << "read-only folder";
    QTest::newRow("read-only file") << "read-only file";
    QTest::newRow("no room for the new file's name") << "long name";
    QTest::newRow("folder cannot be created") << "folder is a file";
}

void TestIniFile::failedSaveLeavesOldFile()
{
    QFETCH(QString, failure);
    QTemporaryDir dir;
    const QByteArray old = fileBytes({QStringLiteral("[fmConfig]"), QStringLiteral("old=1"), {}});
    QString path = dir.filePath(QStringLiteral("Conf/Velmo.ini"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Conf"))));

    // "Blocked" is an ordinary file, so the folder that the save needs cannot be created at that
    // path.
    if (failure == QLatin1String("folder is a file")) {
        QVERIFY(writeAll(dir.filePath(QStringLiteral("Blocked")), old));
        path = dir.filePath(QStringLiteral("Blocked/Velmo.ini"));
    } else if (failure == QLatin1String("long name")) {
        // The longest name a folder entry can have, so the new file's name cannot be made.
        path = dir.filePath(QStringLiteral("Conf/") + QString(255, u'v'));
        QVERIFY(writeAll(path, old));
    } else {
        QVERIFY(writeAll(path, old));
    }
    // The read-only folder case locks the Conf folder; all other cases lock the file itself.
    const QString locked =
        failure == QLatin1String("read-only folder") ? dir.filePath(QStringLiteral("Conf")) : path;
    // The old permissions are kept so the guard below can restore them and let the temporary
    // folder be removed.
    const auto permissions = QFile::permissions(locked);
    if (failure == QLatin1String("read-only folder"))
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    else if (failure == QLatin1String("read-only file"))
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner));
    const auto restore = qScopeGuard([&] { QFile::setPermissions(locked, permissions); });
    if (failure == QLatin1String("read-only folder")) {
        // If the probe file can be created, this user ignores the permission bits and the save
        // could not fail, so the row is skipped.
        QFile probe(dir.filePath(QStringLiteral("Conf/probe")));
        if (probe.open(QIODevice::WriteOnly))
            QSKIP("this user may write into read-only folders");
    }

    IniFile ini;
    ini.writeString(QStringLiteral("fmConfig"), QStringLiteral("new"), QStringLiteral("2"));
    // Every row must make save report failure.
    QVERIFY(!ini.save(path));
    if (failure == QLatin1String("folder is a file"))
        QCOMPARE(readAll(dir.filePath(QStringLiteral("Blocked"))), old);
    else
        QCOMPARE(readAll(path), old);
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "test_ini_file.moc"
