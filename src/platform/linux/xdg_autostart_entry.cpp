/*
 * Manages the autostart desktop file for the freedesktop desktops. install writes the whole file
 * atomically, with the quoted program path followed by " m" as its Exec line. isInstalled looks
 * for exactly that Exec line, and remove deletes the file. All three use the same path under the
 * user's generic configuration folder.
 */
#include "platform/linux/xdg_autostart_entry.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace velmo {

namespace {

const QString kExecKey = QStringLiteral("Exec=");

// Inside a quoted argument of a desktop file these four characters need a backslash.
QString QuoteArgument(const QString &argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // For example, /opt/a$b becomes "/opt/a\$b", with the surrounding quotes.
    return u'"' + quoted + u'"';
}

} // namespace

QString XdgAutostartEntry::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/Velmo.desktop");
}

QString XdgAutostartEntry::execLine(const QString &programPath)
{
    return QuoteArgument(programPath) + QStringLiteral(" m");
}

bool XdgAutostartEntry::isInstalled(const QString &programPath)
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QString expected = kExecKey + execLine(programPath);
    while (!file.atEnd()) {
        // Lines are trimmed before comparing, so indentation or a trailing CR still matches; any
        // other difference, such as another program path, makes the entry count as not installed.
        if (QString::fromUtf8(file.readLine()).trimmed() == expected)
            return true;
    }
    return false;
}

bool XdgAutostartEntry::install(const QString &programPath)
{
    const QString path = filePath();
    // Creates the autostart folder when needed; if that fails, the open below fails instead.
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Velmo Dispatch\n"
                                        "Comment=LAN messenger\n"
                                        "Icon=velmo\n") +
                         kExecKey + execLine(programPath) +
                         QStringLiteral("\nX-GNOME-Autostart-enabled=true\n");
    file.write(text.toUtf8());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any previous entry intact.
    return file.commit();
}

bool XdgAutostartEntry::remove()
{
    QFile file(filePath());
    // A file that was already absent counts as removed.
    return file.remove() || !file.exists();
}

} // namespace velmo
