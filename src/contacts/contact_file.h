#pragma once

#include "contacts/contact_master_tree.h"

#include <QByteArray>
#include <QString>

namespace velmo {

// The four fields of a node's raw text.
struct ContactFields
{
    QString netName;
    QString nick;
    QString ip;
    QString refIp;

    friend bool operator==(const ContactFields &, const ContactFields &) = default;
};

// Cuts at the first three ";" only; whatever follows the third stays in the last field.
ContactFields SplitContactLine(const QString &text);

// "[...]": not empty, opens with "[" and closes with "]".
bool IsTextGroup(const QString &s);

// How the bytes of a contact file become text.
enum class ContactDecoding
{
    // UTF-8 with an optional byte order mark. Every byte that is not part of a valid UTF-8
    // sequence becomes U+FFFD; the rest of the file is kept as it is.
    Utf8,
    // A byte order mark picks UTF-8, UTF-16 LE or UTF-16 BE; without one the file is
    // Windows-1251, the code page of lists written by older programs.
    ByBom,
};

enum class ContactLoadError
{
    None,
    Unreadable,
    DepthJump,      // a line two or more levels deeper than the one before it
    TooManyEntries, // more than ContactMasterTree::kMaxEntries lines
};

struct ContactLoadResult
{
    ContactLoadError error = ContactLoadError::None;
    ContactMasterTree tree;
    int errorLine = -1; // 0-based line of a DepthJump

    bool ok() const { return error == ContactLoadError::None; }
};

// Reading and writing the contact file: UTF-8 with BOM, one line per node in pre-order,
// one TAB per depth level, CR LF after every line.
namespace contact_file {

QString DecodeUtf8(const QByteArray &bytes);
QString DecodeByBom(const QByteArray &bytes);
// Undefined bytes (0x98) become U+FFFD.
QString DecodeWindows1251(const QByteArray &bytes);

// Lines end at CR LF, a lone CR or a lone LF. Each leading TAB or blank is one depth level.
ContactLoadResult Parse(const QString &text);
ContactLoadResult Decode(const QByteArray &bytes, ContactDecoding decoding);
ContactLoadResult Read(const QString &path, ContactDecoding decoding);

QByteArray Serialize(const ContactMasterTree &tree);
// Written to a new file that replaces the old one only when complete, so a failed write
// leaves the previous file untouched. On failure error says what went wrong.
bool Write(const QString &path, const ContactMasterTree &tree, QString *error);

} // namespace contact_file
} // namespace velmo
