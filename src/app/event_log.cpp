/*
 * Builds event-log lines and appends them to a log file through MyAddToHistory. FormatEventLine
 * joins the text form of the time, the kind word, an optional source and the text with " | "
 * separators. EventLog supplies the current time and its own file name for each line, and
 * ProcessEventLog makes one for the file named in the process-wide values.
 */
#include "app/event_log.h"

#include "app/line_writer.h"
#include "app/process_values.h"
#include "util/date_text.h"

#include <utility>

namespace velmo {

QString EventKindWord(EventKind kind)
{
    switch (kind) {
    case EventKind::Information:
        return QStringLiteral("Information");
    case EventKind::Error:
        return QStringLiteral("Error");
    case EventKind::Warning:
        return QStringLiteral("Warning");
    case EventKind::ListenError:
        return QStringLiteral("Listen Error");
    case EventKind::ThreadError:
        return QStringLiteral("Thread Error");
    }
    // Reached only for a value outside the enum; yields an empty word.
    return {};
}

// Example: kind Warning, source "Worker", text "timeout" gives the date text, then " | Warning |
// Worker: timeout".
QString FormatEventLine(const QDateTime &when, EventKind kind, const std::optional<QString> &source,
                        const QString &text)
{
    QString line =
        DateTimeToText(when) + QStringLiteral(" | ") + EventKindWord(kind) + QStringLiteral(" | ");
    // The test is for presence, not content.
    if (source)
        line += *source + QStringLiteral(": ");
    return line + text;
}

EventLog::EventLog(QString logFile) : m_logFile(std::move(logFile)) {}

void EventLog::Write(EventKind kind, const QString &text) const
{
    WriteLine(kind, std::nullopt, text);
}

void EventLog::WriteFrom(EventKind kind, const QString &source, const QString &text) const
{
    WriteLine(kind, source, text);
}

void EventLog::WriteStart(const QString &userName) const
{
    Write(EventKind::Information, QStringLiteral("Запуск программы: ") + userName);
}

void EventLog::WriteStop(const QString &userName) const
{
    Write(EventKind::Information, QStringLiteral("Завершение программы: ") + userName);
}

void EventLog::WriteLine(EventKind kind, const std::optional<QString> &source,
                         const QString &text) const
{
    // The time is taken at writing, so each line carries its own moment; the object holds nothing
    // but the file name.
    MyAddToHistory(FormatEventLine(QDateTime::currentDateTime(), kind, source, text), m_logFile);
}

EventLog ProcessEventLog()
{
    // Reads s_LogFile on every call, so later changes reach new logs but not copies made earlier.
    return EventLog(CurrentProcessValues().s_LogFile);
}

} // namespace velmo
