/*
 * Builds and reads the flat <NAME>value</NAME> elements of the program's payloads by plain string
 * concatenation and search, with no escaping, and writes the FROM/MESSAGE envelope of a text
 * message.
 */
#include "messaging/tag_codec.h"

namespace velmo {

namespace {

QString OpeningTag(const QString &name)
{
    return QLatin1Char('<') + name + QLatin1Char('>');
}

QString ClosingTag(const QString &name)
{
    return QLatin1String("</") + name + QLatin1Char('>');
}

} // namespace

QString MakeTag(const QString &name, const QString &value)
{
    return OpeningTag(name) + value + ClosingTag(name);
}

QString GetTag(const QString &name, const QString &text)
{
    const QString open = OpeningTag(name);
    const qsizetype openAt = text.indexOf(open, 0, Qt::CaseSensitive);
    const qsizetype closeAt = text.indexOf(ClosingTag(name), 0, Qt::CaseSensitive);
    if (openAt < 0 || closeAt < 0)
        return {};
    const qsizetype valueStart = openAt + open.size();
    // An empty value reads the same as a missing tag: for "<A></A>" valueStart is 3 and closeAt is
    // 3, so the result is empty; a closing tag found before the opening one also yields empty.
    if (closeAt <= valueStart)
        return {};
    return text.mid(valueStart, closeAt - valueStart);
}

QString MakeTextEnvelope(const QString &from, const QString &message)
{
    return MakeTag(QStringLiteral("FROM"), from) + MakeTag(QStringLiteral("MESSAGE"), message);
}

bool HasContinuationMark(const QString &message)
{
    return message.endsWith(QLatin1String("-->"));
}

} // namespace velmo
