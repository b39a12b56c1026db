#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>

namespace velmo {

// Whole-file reads and writes for tests. A file that cannot be read gives "<unreadable>",
// which no expected content equals, so a missing file never passes for an empty one.
inline QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The file as UTF-8 text; a byte order mark stays as U+FEFF, so tests can see it.
inline QString ReadUtf8(const QString &path)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(ReadBytes(path));
}

} // namespace velmo
