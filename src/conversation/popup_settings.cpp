/*
 * Reads and writes a conversation window's placement and message box height in the partner's
 * settings file, and builds that file's path.
 */
#include "conversation/popup_settings.h"

#include "app/ini_file.h"
#include "app/line_writer.h"

namespace velmo {

void PopupWindowSettings::read(const IniFile &ini, QSize desktop)
{
    // A placement counts only when it was read and its normal geometry is valid.
    hasPlacement = placement.read(ini, Section, desktop) && placement.normalGeometry.isValid();
    int height = memoHeight;
    if (ini.readInteger(Section, MemoHeightKey, height))
        memoHeight = qMax(MinMemoHeight, height);
}

void PopupWindowSettings::write(IniFile &ini, QSize desktop) const
{
    placement.write(ini, Section, desktop);
    ini.writeInteger(Section, MemoHeightKey, memoHeight);
}

QString PopupSettingsFilePath(const QString &confDir, const QString &nick)
{
    const QString baseName = SafeFileBaseName(nick);
    if (baseName.isEmpty())
        return {};
    return confDir + baseName + QStringLiteral(".ini");
}

} // namespace velmo
