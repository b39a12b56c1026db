/*
 * Keeps an INI file in memory as an ordered list of sections, each an ordered list of key/value
 * pairs with a case-folded index for lookups, and loads and saves it as UTF-8 text. parse fills
 * these structures from bytes, the typed read methods look values up and convert them, and the
 * write methods create sections and keys as needed, replacing values in place so order and first
 * spelling are kept. Lists, sets and fonts are spread over a sub-section named section\key: Count
 * and Item<n> keys, one boolean per set member, or one key per font field. save writes the whole
 * content through QSaveFile.
 */
#include "app/ini_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <iterator>

namespace velmo {

namespace {

const QByteArray Bom = QByteArrayLiteral("\xEF\xBB\xBF");

// Pairs a number with the name written in its place; the tables below are searched front to back.
struct Identifier
{
    int value;
    const char *name;
};

// Windows colour values: the sixteen standard colours (0x00BBGGRR) and the system colours
// (0xFF000000 + system colour index), as the Windows font and colour dialogs name them.
constexpr Identifier ColorIdentifiers[] = {
    {0x000000, "clBlack"},
    {0x000080, "clMaroon"},
    {0x008000, "clGreen"},
    {0x008080, "clOlive"},
    {0x800000, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},
    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},
    {static_cast<int>(0xFF000000u), "clScrollBar"},
    {static_cast<int>(0xFF000001u), "clBackground"},
    {static_cast<int>(0xFF000002u), "clActiveCaption"},
    {static_cast<int>(0xFF000003u), "clInactiveCaption"},
    {static_cast<int>(0xFF000004u), "clMenu"},
    {static_cast<int>(0xFF000005u), "clWindow"},
    {static_cast<int>(0xFF000006u), "clWindowFrame"},
    {static_cast<int>(0xFF000007u), "clMenuText"},
    {static_cast<int>(0xFF000008u), "clWindowText"},
    {static_cast<int>(0xFF000009u), "clCaptionText"},
    {static_cast<int>(0xFF00000Au), "clActiveBorder"},
    {static_cast<int>(0xFF00000Bu), "clInactiveBorder"},
    {static_cast<int>(0xFF00000Cu), "clAppWorkSpace"},
    {static_cast<int>(0xFF00000Du), "clHighlight"},
    {static_cast<int>(0xFF00000Eu), "clHighlightText"},
    {static_cast<int>(0xFF00000Fu), "clBtnFace"},
    {static_cast<int>(0xFF000010u), "clBtnShadow"},
    {static_cast<int>(0xFF000011u), "clGrayText"},
    {static_cast<int>(0xFF000012u), "clBtnText"},
    {static_cast<int>(0xFF000013u), "clInactiveCaptionText"},
    {static_cast<int>(0xFF000014u), "clBtnHighlight"},
    {static_cast<int>(0xFF000015u), "cl3DDkShadow"},
    {static_cast<int>(0xFF000016u), "cl3DLight"},
    {static_cast<int>(0xFF000017u), "clInfoText"},
    {static_cast<int>(0xFF000018u), "clInfoBk"},
    {0x1FFFFFFF, "clNone"},
    {0x20000000, "clDefault"},
};

// Windows character sets of a logical font.
constexpr Identifier CharsetIdentifiers[] = {
    {0, "ANSI_CHARSET"},      {1, "DEFAULT_CHARSET"},    {2, "SYMBOL_CHARSET"},
    {77, "MAC_CHARSET"},      {128, "SHIFTJIS_CHARSET"}, {129, "HANGEUL_CHARSET"},
    {130, "JOHAB_CHARSET"},   {134, "GB2312_CHARSET"},   {136, "CHINESEBIG5_CHARSET"},
    {161, "GREEK_CHARSET"},   {162, "TURKISH_CHARSET"},  {163, "VIETNAMESE_CHARSET"},
    {177, "HEBREW_CHARSET"},  {178, "ARABIC_CHARSET"},   {186, "BALTIC_CHARSET"},
    {204, "RUSSIAN_CHARSET"}, {222, "THAI_CHARSET"},     {238, "EASTEUROPE_CHARSET"},
    {255, "OEM_CHARSET"},
};

// Names for the StoredFont::Pitch values, used by both readFont and writeFont.
constexpr Identifier PitchIdentifiers[] = {
    {int(StoredFont::Pitch::Default), "fpDefault"},
    {int(StoredFont::Pitch::Variable), "fpVariable"},
    {int(StoredFont::Pitch::Fixed), "fpFixed"},
};

constexpr Identifier QualityIdentifiers[] = {
    {int(StoredFont::Quality::Default), "fqDefault"},
    {int(StoredFont::Quality::Draft), "fqDraft"},
    {int(StoredFont::Quality::Proof), "fqProof"},
    {int(StoredFont::Quality::NonAntialiased), "fqNonAntialiased"},
    {int(StoredFont::Quality::Antialiased), "fqAntialiased"},
    {int(StoredFont::Quality::ClearType), "fqClearType"},
    {int(StoredFont::Quality::ClearTypeNatural), "fqClearTypeNatural"},
};

// Bit i of StoredFont::style is member i.
const QStringList FontStyleMembers = {QStringLiteral("fsBold"), QStringLiteral("fsItalic"),
                                      QStringLiteral("fsUnderline"), QStringLiteral("fsStrikeOut")};

// The first entry with this value wins; nullptr when none matches.
template<std::size_t N>
const char *nameOf(const Identifier (&table)[N], int value)
{
    const auto it = std::find_if(std::begin(table), std::end(table),
                                 [value](const Identifier &id) { return id.value == value; });
    return it == std::end(table) ? nullptr : it->name;
}

// Names match regardless of case, so "clred" reads as clRed's value; value is left alone when
// nothing matches.
template<std::size_t N>
bool valueOf(const Identifier (&table)[N], const QString &text, int &value)
{
    for (const Identifier &id : table) {
        if (text.compare(QLatin1String(id.name), Qt::CaseInsensitive) == 0) {
            value = id.value;
            return true;
        }
    }
    return false;
}

// An identifier where the table has one, else the decimal number.
template<std::size_t N>
QString identifierOrNumber(const Identifier (&table)[N], int value)
{
    const char *name = nameOf(table, value);
    return name ? QString::fromLatin1(name) : QString::number(value);
}

template<std::size_t N>
bool identifierOrNumberValue(const Identifier (&table)[N], const QString &text, int &value)
{
    // A table name is tried before a decimal number, so a number the table lacks, such as charset
    // 100, is still accepted.
    if (valueOf(table, text, value))
        return true;
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    if (ok)
        value = number;
    return ok;
}

// CR and LF both end a line, so CRLF, LF and lone-CR files split into the same lines; a CRLF only
// adds an empty line, which parse skips.
bool isBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// True for "Item<n>" with n written in canonical decimal and at least `from`.
bool isItemKeyFrom(const QString &key, int from)
{
    // The prefix matches in any case. The canonical check rejects "Item01" and "Item+1", which
    // toInt would read as 1, so such keys are left alone. Example with from 3: "Item3" and
    // "item10" match, "Item2" does not.
    if (!key.startsWith(u"Item", Qt::CaseInsensitive))
        return false;
    const QString digits = key.sliced(4);
    bool ok = false;
    const int n = digits.toInt(&ok, 10);
    return ok && n >= from && digits == QString::number(n);
}

QString itemKey(int i)
{
    return QStringLiteral("Item") + QString::number(i);
}

} // namespace

// A file that cannot be opened leaves the object empty and returns false; a missing file is not
// told apart from an unreadable one.
bool IniFile::load(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        parse({});
        return false;
    }
    parse(file.readAll());
    return true;
}

// Replaces all content. A leading Bom is dropped before the bytes are decoded as UTF-8.
void IniFile::parse(QByteArrayView bytes)
{
    m_sections.clear();
    m_sectionIndex.clear();
    if (bytes.startsWith(Bom))
        bytes = bytes.sliced(Bom.size());
    const QString text = QString::fromUtf8(bytes);

    qsizetype current = -1; // lines before the first section belong to none and are dropped
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && !isBreak(text[end]))
            ++end;
        const QStringView line = QStringView(text).sliced(pos, end - pos).trimmed();
        // pos skips a single break character; the second of a CRLF then yields an empty line.
        pos = end + 1;

        // Blank lines and lines starting with ';' are skipped and not kept, so save does not write
        // them back.
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        // A bracketed line opens or reopens a section; a name repeated in any case continues the
        // earlier section rather than making a second one.
        if (line.size() >= 2 && line.startsWith(u'[') && line.endsWith(u']')) {
            current = sectionPosition(line.sliced(1, line.size() - 2).trimmed().toString());
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Lines without '=' and key lines before any section are dropped.
        if (current < 0 || equals < 0)
            continue;
        Section &section = m_sections[current];
        // The value is everything after the first '=', so "a=b=c" gives key "a" and value "b=c";
        // "=x" gives an empty key.
        const QString key = line.first(equals).trimmed().toString();
        // The first of two equal keys is the one that counts, as for any reader.
        if (!section.index.contains(key.toCaseFolded()))
            setValue(section, key, line.sliced(equals + 1).trimmed().toString());
    }
}

// Writes every section with CRLF line ends and a blank line after it, prefixed with Bom; a section
// without entries is written as its header alone.
QByteArray IniFile::toBytes() const
{
    QString text;
    for (const Section &section : m_sections) {
        text += u'[' + section.name + u"]\r\n";
        for (const auto &[key, value] : section.entries)
            text += key + u'=' + value + u"\r\n";
        text += u"\r\n";
    }
    return Bom + text.toUtf8();
}

bool IniFile::save(const QString &fileName) const
{
    const QFileInfo info(fileName);
    constexpr auto anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // A file the user made read-only keeps its contents, even for a user who could
    // replace it anyway.
    if (info.exists() && (!info.isWritable() || !(info.permissions() & anyWrite)))
        return false;
    // Missing parent folders are created; failing that, nothing is written.
    if (!QDir().mkpath(info.absolutePath()))
        return false;

    // QSaveFile writes to a temporary file and replaces fileName only on commit, so a failed save
    // leaves the old file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = toBytes();
    // A short write cancels, so commit never publishes a truncated file.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Example: "Options" and "Recent" give "Options\Recent".
QString IniFile::subSection(const QString &section, const QString &key)
{
    return section + u'\\' + key;
}

// Names in file order, with the spelling of their first appearance.
QStringList IniFile::sections() const
{
    QStringList names;
    for (const Section &section : m_sections)
        names.append(section.name);
    return names;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList names;
    if (const Section *found = findSection(section)) {
        for (const auto &entry : found->entries)
            names.append(entry.first);
    }
    return names;
}

// Every read method leaves value untouched when the key is missing or does not convert, so callers
// can preset a default.
bool IniFile::readString(const QString &section, const QString &key, QString &value) const
{
    const QString *text = findValue(section, key);
    if (!text)
        return false;
    value = *text;
    return true;
}

// Decimal only: "0x10" fails and leaves value as it was.
bool IniFile::readInteger(const QString &section, const QString &key, int &value) const
{
    const QString *text = findValue(section, key);
    if (!text)
        return false;
    bool ok = false;
    const int number = text->toInt(&ok, 10);
    if (ok)
        value = number;
    return ok;
}

// TRUE, YES, Y and FALSE, NO, N are accepted in any case, then any decimal integer with nonzero
// meaning true; "2" reads as true, "maybe" fails.
bool IniFile::readBool(const QString &section, const QString &key, bool &value) const
{
    const QString *text = findValue(section, key);
    if (!text)
        return false;
    const auto is = [text](const char *word) {
        return text->compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    if (is("TRUE") || is("YES") || is("Y")) {
        value = true;
        return true;
    }
    if (is("FALSE") || is("NO") || is("N")) {
        value = false;
        return true;
    }
    bool ok = false;
    const int number = text->toInt(&ok, 10);
    if (ok)
        value = number != 0;
    return ok;
}

bool IniFile::readStringList(const QString &section, const QString &key, QStringList &value) const
{
    const QString sub = subSection(section, key);
    int count = 0;
    if (!readInteger(sub, QStringLiteral("Count"), count))
        return false;
    // Count is clamped, so a negative count gives an empty list and a huge one at most
    // MaxListItems items.
    count = std::clamp(count, 0, MaxListItems);
    QStringList items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString item; // a missing item reads as empty
        // Example: Count=3 with only Item0 and Item2 present gives three items, the middle one
        // empty.
        readString(sub, itemKey(i), item);
        items.append(item);
    }
    // value is replaced only after a readable Count, with the list built in full.
    value = items;
    return true;
}

// Member i maps to bit i. Only members present and readable change their bit; the rest keep
// theirs. Example: fsBold=TRUE with fsItalic missing turns value 2 into 3. Returns whether any
// member was read.
bool IniFile::readSet(const QString &section, const QString &key, const QStringList &memberNames,
                      unsigned &value) const
{
    const QString sub = subSection(section, key);
    bool any = false;
    for (qsizetype i = 0; i < memberNames.size(); ++i) {
        bool member = false;
        if (!readBool(sub, memberNames[i], member))
            continue;
        // memberNames must hold at most 32 names for the shift to stay in range.
        const unsigned bit = 1u << i;
        value = member ? (value | bit) : (value & ~bit);
        any = true;
    }
    return any;
}

// Each field is read on its own: a missing or malformed field keeps its value and does not stop
// the rest. Returns whether any field was read.
bool IniFile::readFont(const QString &section, const QString &key, StoredFont &value) const
{
    const QString sub = subSection(section, key);
    bool any = false;
    // readEnum accepts table names only, not numbers, and casts the matched number to the field's
    // own enum type.
    const auto readEnum = [&](const char *name, auto &table, auto &field) {
        QString text;
        int number = 0;
        if (readString(sub, QLatin1String(name), text) && valueOf(table, text, number)) {
            field = static_cast<std::remove_reference_t<decltype(field)>>(number);
            any = true;
        }
    };

    QString charsetText;
    int charset = 0;
    if (readString(sub, QStringLiteral("Charset"), charsetText) &&
        identifierOrNumberValue(CharsetIdentifiers, charsetText, charset) && charset >= 0 &&
        charset <= 255) { // a character set is one byte
        value.charset = charset;
        any = true;
    }
    QString colorText;
    // A table name or any decimal int is accepted.
    if (readString(sub, QStringLiteral("Color"), colorText) &&
        identifierOrNumberValue(ColorIdentifiers, colorText, value.color))
        any = true;
    // |= runs every read; a short-circuiting || would skip the remaining fields after the first
    // success.
    any |= readInteger(sub, QStringLiteral("Height"), value.height);
    any |= readString(sub, QStringLiteral("Name"), value.name);
    any |= readInteger(sub, QStringLiteral("Orientation"), value.orientation);
    readEnum("Pitch", PitchIdentifiers, value.pitch);
    any |= readInteger(sub, QStringLiteral("Size"), value.size);
    any |= readSet(sub, QStringLiteral("Style"), FontStyleMembers, value.style);
    readEnum("Quality", QualityIdentifiers, value.quality);
    return any;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // Creates the section on first write; an existing key keeps its place and spelling and only
    // its value changes.
    setValue(sectionForWrite(section), key, value);
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    // Written as TRUE or FALSE, which readBool reads back.
    writeString(section, key, value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

void IniFile::writeStringList(const QString &section, const QString &key, const QStringList &value)
{
    const QString sub = subSection(section, key);
    writeInteger(sub, QStringLiteral("Count"), int(value.size()));
    for (qsizetype i = 0; i < value.size(); ++i)
        writeString(sub, itemKey(int(i)), value[i]);

    // Items beyond the new end would come back if the list grew again later.
    const int end = int(value.size());
    // The sub-section already exists from the Count write. Example: shrinking from 5 items to 2
    // removes Item2, Item3 and Item4.
    removeEntries(sectionForWrite(sub),
                  [end](const QString &name) { return isItemKeyFrom(name, end); });
}

// Writes every member, set or not, so each bit is stored explicitly for readSet.
void IniFile::writeSet(const QString &section, const QString &key, const QStringList &memberNames,
                       unsigned value)
{
    const QString sub = subSection(section, key);
    for (qsizetype i = 0; i < memberNames.size(); ++i)
        writeBool(sub, memberNames[i], value & (1u << i));
}

// Writes every field. Charset, Color, Pitch and Quality use a table name where one exists, else
// the decimal number.
void IniFile::writeFont(const QString &section, const QString &key, const StoredFont &value)
{
    const QString sub = subSection(section, key);
    writeString(sub, QStringLiteral("Charset"),
                identifierOrNumber(CharsetIdentifiers, value.charset));
    writeString(sub, QStringLiteral("Color"), identifierOrNumber(ColorIdentifiers, value.color));
    writeInteger(sub, QStringLiteral("Height"), value.height);
    writeString(sub, QStringLiteral("Name"), value.name);
    writeInteger(sub, QStringLiteral("Orientation"), value.orientation);
    writeString(sub, QStringLiteral("Pitch"),
                identifierOrNumber(PitchIdentifiers, int(value.pitch)));
    writeInteger(sub, QStringLiteral("Size"), value.size);
    writeSet(sub, QStringLiteral("Style"), FontStyleMembers, value.style);
    writeString(sub, QStringLiteral("Quality"),
                identifierOrNumber(QualityIdentifiers, int(value.quality)));
}

// Lookups fold case, so "options" finds a section written "[Options]".
const IniFile::Section *IniFile::findSection(const QString &section) const
{
    const qsizetype at = m_sectionIndex.value(section.toCaseFolded(), -1);
    return at < 0 ? nullptr : &m_sections[at];
}

const QString *IniFile::findValue(const QString &section, const QString &key) const
{
    const Section *found = findSection(section);
    if (!found)
        return nullptr;
    const qsizetype at = found->index.value(key.toCaseFolded(), -1);
    return at < 0 ? nullptr : &found->entries[at].second;
}

// Returns the section's position, appending a new section with the given spelling when none
// matches case-insensitively. The index keeps positions into m_sections; only parse removes
// sections, and it clears both together.
qsizetype IniFile::sectionPosition(const QString &section)
{
    const QString folded = section.toCaseFolded();
    const qsizetype at = m_sectionIndex.value(folded, -1);
    if (at >= 0)
        return at;
    m_sectionIndex.insert(folded, m_sections.size());
    m_sections.append(Section{section, {}, {}});
    return m_sections.size() - 1;
}

// The reference may be invalidated by the next appended section, so it must not be kept across
// one.
IniFile::Section &IniFile::sectionForWrite(const QString &section)
{
    return m_sections[sectionPosition(section)];
}

// After any removal the stored positions are off, so the index is rebuilt from the remaining
// entries in order; nothing is rebuilt when nothing matched.
void IniFile::removeEntries(Section &section, const std::function<bool(const QString &)> &matches)
{
    const auto removed = section.entries.removeIf(
        [&matches](const std::pair<QString, QString> &entry) { return matches(entry.first); });
    if (removed == 0)
        return;
    section.index.clear();
    for (qsizetype i = 0; i < section.entries.size(); ++i)
        section.index.insert(section.entries[i].first.toCaseFolded(), i);
}

void IniFile::setValue(Section &section, const QString &key, const QString &value)
{
    // A line break would end the value early and turn the rest into lines of their own.
    QString text = value;
    std::replace_if(text.begin(), text.end(), isBreak, u' ');

    // Keys fold case: writing "count" over an existing "Count" replaces the value and keeps
    // "Count".
    const QString folded = key.toCaseFolded();
    const qsizetype at = section.index.value(folded, -1);
    if (at >= 0) {
        section.entries[at].second = text;
        return;
    }
    // New keys go to the end; the size taken before the append is the new entry's position.
    section.index.insert(folded, section.entries.size());
    section.entries.append({key, text});
}

} // namespace velmo
