#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace velmo {

// A font as the settings file stores it: the fields of a Windows logical font. Colours are
// Windows colour values (0x00BBGGRR, or 0xFF0000nn for the system colour nn); the window
// code turns them into a QFont and a QColor.
struct StoredFont
{
    enum Style : unsigned
    {
        Bold = 0x1,
        Italic = 0x2,
        Underline = 0x4,
        StrikeOut = 0x8,
    };
    enum class Pitch
    {
        Default,
        Variable,
        Fixed
    };
    enum class Quality
    {
        Default,
        Draft,
        Proof,
        NonAntialiased,
        Antialiased,
        ClearType,
        ClearTypeNatural
    };

    static constexpr int RussianCharset = 204;
    static constexpr int WindowTextColor = -16777208; // clWindowText, 0xFF000008

    int charset = RussianCharset;
    int color = WindowTextColor;
    int height = -13;
    QString name = QStringLiteral("MS Sans Serif");
    int orientation = 0;
    Pitch pitch = Pitch::Default;
    int size = 10; // points; -13 pixels at 96 pixels per inch
    unsigned style = 0;
    Quality quality = Quality::Default;

    bool operator==(const StoredFont &) const = default;
};

// The settings file: UTF-8 with a byte order mark, CR LF line ends, "[section]" lines and
// "key=value" lines. Section and key names are matched without regard to case and keep
// the spelling they were first written with; sections and keys keep their first order.
//
// Every read*() function returns false and leaves `value` untouched when the key is absent
// or its text cannot be converted, so callers keep their current value.
class IniFile
{
public:
    // A list longer than this is cut when read: a damaged Count must not exhaust memory.
    static constexpr int MaxListItems = 10000;

    // Replaces the contents with the file's. A missing or unreadable file gives an empty
    // store and false. Bytes that are not valid UTF-8 are decoded as U+FFFD, so a damaged
    // file still yields every line that can be read.
    bool load(const QString &fileName);
    void parse(QByteArrayView bytes);

    // The whole file as written: byte order mark, one blank line after each section.
    QByteArray toBytes() const;
    // Writes a new file next to the old one and renames it over it, creating the folder
    // when missing. A read-only file is left alone. Returns false on any failure; the
    // old file then stays as it was.
    bool save(const QString &fileName) const;

    // "section\key": the sub-section that holds a list, a set or a font.
    static QString subSection(const QString &section, const QString &key);

    QStringList sections() const;
    QStringList keys(const QString &section) const;

    bool readString(const QString &section, const QString &key, QString &value) const;
    bool readInteger(const QString &section, const QString &key, int &value) const;
    bool readBool(const QString &section, const QString &key, bool &value) const;
    bool readStringList(const QString &section, const QString &key, QStringList &value) const;
    // A set is a sub-section with one Boolean key per member; bit i of `value` is the
    // member memberNames[i]. Members whose keys are absent keep their current state.
    bool readSet(const QString &section, const QString &key, const QStringList &memberNames,
                 unsigned &value) const;
    bool readFont(const QString &section, const QString &key, StoredFont &value) const;

    // A value cannot span lines: line breaks in it are written as blanks.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);
    void writeStringList(const QString &section, const QString &key, const QStringList &value);
    void writeSet(const QString &section, const QString &key, const QStringList &memberNames,
                  unsigned value);
    void writeFont(const QString &section, const QString &key, const StoredFont &value);

private:
    struct Section
    {
        QString name;
        QList<std::pair<QString, QString>> entries;
        QHash<QString, qsizetype> index; // case-folded key -> position in entries
    };

    const QString *findValue(const QString &section, const QString &key) const;
    const Section *findSection(const QString &section) const;
    qsizetype sectionPosition(const QString &section); // creates the section when missing
    Section &sectionForWrite(const QString &section);
    static void removeEntries(Section &section,
                              const std::function<bool(const QString &)> &matches);
    static void setValue(Section &section, const QString &key, const QString &value);

    QList<Section> m_sections;
    QHash<QString, qsizetype> m_sectionIndex; // case-folded name -> position in m_sections
};

} // namespace velmo
