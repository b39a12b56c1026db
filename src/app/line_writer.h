#pragma once

#include <QString>

namespace velmo {

// Appends the record `sText` (may be empty) and CR LF to the UTF-8 file `sFileName`. A new
// file first gets its header: U+FEFF + "Лог начат: " + the current date and time, then an
// empty line. The file is opened and closed for every record, and one process-wide lock
// serialises all calls, so records from different threads never interleave.
//
// A file that cannot be created loses the record silently. An existing file that cannot be
// opened for appending loses the record and shows an error balloon naming it. An empty
// file name means "no file" and is ignored.
void MyAddToHistory(const QString &sText, const QString &sFileName);

// Deletes a file written by MyAddToHistory without racing a record being appended to it.
// True when the file is gone afterwards.
bool DeleteLineFile(const QString &fileName);

// The form of a display name used as a file name in the Logs and Conf folders. Ordinary
// names (Cyrillic, blanks, dots inside) come back unchanged, so existing files keep their
// names. A name that no file may carry -- empty, "." or "..", or holding a path separator,
// a control character or one of < > : " | ? * (which is why "<ВСЯ СЕТЬ>" has no file) --
// gives an empty string: such a partner has no file of its own.
QString SafeFileBaseName(const QString &displayName);

// s_LogsDir + the safe form of the display name + ".log"; empty when the name has no file.
QString HistoryFilePath(const QString &logsDir, const QString &displayName);

// Texts of the clearing command.
QString ClearLogQuestion();
QString DeleteLogFailedText(const QString &fileName);

} // namespace velmo
