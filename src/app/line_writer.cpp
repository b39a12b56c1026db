/*
 * Appends records to log files under one process-wide mutex, creating a new file with a header
 * line and an empty line first, and builds the log file paths and texts of the clearing command.
 * AddLocked does the file work under the lock and only reports the file name; MyAddToHistory shows
 * the error balloon after the lock is released. DeleteLineFile takes the same lock, so a file is
 * never removed in the middle of an append.
 */
#include "app/line_writer.h"

#include "app/balloon.h"
#include "util/date_text.h"

#include <QFile>
#include <QMutex>

namespace velmo {

namespace {

QBasicMutex g_writerMutex;

enum class AppendResult
{
    Written,
    CannotOpen,
};

// The file is opened in append mode and closed when `file` goes out of scope. The UTF-8 text and
// CR LF go out in one write; the result of that write is not checked.
AppendResult AppendLine(const QString &text, const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return AppendResult::CannotOpen;
    file.write(text.toUtf8() + "\r\n");
    return AppendResult::Written;
}

// Steps under the writer's lock. Returns the file to name in a balloon, or an empty string.
QString AddLocked(const QString &text, const QString &fileName)
{
    if (!QFile::exists(fileName)) {
        QFile created(fileName);
        // NewOnly fails when the file has appeared since the exists() check or cannot be created;
        // either way the record is dropped without a balloon.
        if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return {};
        created.close();
        const QString header = QChar(0xFEFF) + QStringLiteral("Лог начат: ") + NowText();
        // The header carries U+FEFF, so UTF-8 encoding puts the byte order mark at the start of
        // the file. An append failure here names the file, just as it does for the record.
        for (const QString &line : {header, QString()}) {
            if (AppendLine(line, fileName) == AppendResult::CannotOpen)
                return fileName;
        }
    }
    if (AppendLine(text, fileName) == AppendResult::CannotOpen)
        return fileName;
    return {};
}

bool IsForbiddenInFileName(QChar ch)
{
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    return ch.unicode() < 0x20 || forbidden.contains(ch);
}

} // namespace

void MyAddToHistory(const QString &sText, const QString &sFileName)
{
    if (sFileName.isEmpty())
        return;
    QString unopenable;
    {
        const QMutexLocker lock(&g_writerMutex);
        unopenable = AddLocked(sText, sFileName);
    }
    // Shown after the lock is released: the balloon hook may wait for the GUI thread,
    // which may itself be waiting to write a line.
    if (!unopenable.isEmpty()) {
        ShowBalloon(ApplicationTitle(),
                    QStringLiteral("Файл \"") + unopenable + QStringLiteral("\" не найден!"),
                    BalloonFlags::Error);
    }
}

bool DeleteLineFile(const QString &fileName)
{
    const QMutexLocker lock(&g_writerMutex);
    // A file that was already gone also counts as deleted, so a repeated clear succeeds.
    return QFile::remove(fileName) || !QFile::exists(fileName);
}

QString SafeFileBaseName(const QString &displayName)
{
    // "." and ".." are refused because as base names they would name the folder itself or its
    // parent rather than a file.
    if (displayName.isEmpty() || displayName == u"." || displayName == u"..")
        return {};
    for (const QChar ch : displayName) {
        if (IsForbiddenInFileName(ch))
            return {};
    }
    return displayName;
}

QString HistoryFilePath(const QString &logsDir, const QString &displayName)
{
    const QString baseName = SafeFileBaseName(displayName);
    if (baseName.isEmpty())
        return {};
    // logsDir is joined without a separator, so it must already end with one; "Иван" gives logsDir
    // + "Иван.log".
    return logsDir + baseName + QStringLiteral(".log");
}

QString ClearLogQuestion()
{
    return QStringLiteral("Вы действительно хотите очистить файл истории сообщений?");
}

QString DeleteLogFailedText(const QString &fileName)
{
    return QStringLiteral("Не могу удалить файл \"") + fileName +
           QStringLiteral("\".\r\n\r\nФайл может быть занят другим приложением.");
}

} // namespace velmo
