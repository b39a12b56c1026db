#pragma once

#include <QString>

namespace velmo {

// Every structured payload of the program (command lines, the text message envelope, status
// records, transfer offers) is a flat run of elements written as <NAME>value</NAME>. Values are
// never escaped, so both routines pass text through unchanged.

// "<" + name + ">" + value + "</" + name + ">"; no checks on either part.
QString MakeTag(const QString &name, const QString &value);

// The text between the first "<name>" and the first "</name>" of text, each searched from the
// start, case-sensitively. Empty when either tag is missing or the closing tag does not come
// after the end of the opening one.
QString GetTag(const QString &name, const QString &text);

// The envelope of a text message as a sender writes it: FROM, then MESSAGE, no DATE.
QString MakeTextEnvelope(const QString &from, const QString &message);

// True when a message text ends in "-->", the mark of a piece that more pieces follow.
bool HasContinuationMark(const QString &message);

} // namespace velmo
