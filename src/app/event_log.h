#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace velmo {

enum class EventKind
{
    Information,
    Error,
    Warning,
    ListenError,
    ThreadError,
};

// The word written between the bars of an event line ("Listen Error", ...).
QString EventKindWord(EventKind kind);

// One line of the event log: date and time, " | " + kind + " | ", the source + ": " when
// there is one (an empty source still gets its ": "), then the text.
QString FormatEventLine(const QDateTime &when, EventKind kind, const std::optional<QString> &source,
                        const QString &text);

// Writes event lines through the line writer into one log file. Cheap to copy; safe to
// use from any thread.
class EventLog
{
public:
    explicit EventLog(QString logFile);

    // A line without a source part.
    void Write(EventKind kind, const QString &text) const;
    // A line whose source is a peer's address or a worker's name.
    void WriteFrom(EventKind kind, const QString &source, const QString &text) const;

    void WriteStart(const QString &userName) const;
    void WriteStop(const QString &userName) const;

    const QString &logFile() const { return m_logFile; }

private:
    void WriteLine(EventKind kind, const std::optional<QString> &source, const QString &text) const;

    QString m_logFile;
};

// The program's own event log, s_LogFile of the process-wide values.
EventLog ProcessEventLog();

} // namespace velmo
