#pragma once

#include "app/form_placement.h"

#include <QSize>
#include <QString>

namespace velmo {

class IniFile;

// A conversation window's own settings: where it was and how high its message box was.
// They live in a file per partner, section "fmVLMPopup".
struct PopupWindowSettings
{
    static constexpr int DefaultMemoHeight = 73;
    static constexpr int MinMemoHeight = 35;
    static inline const QString Section = QStringLiteral("fmVLMPopup");
    static inline const QString MemoHeightKey = QStringLiteral("Memo_Message.Height");

    FormPlacement placement;
    bool hasPlacement = false;
    int memoHeight = DefaultMemoHeight; // never below MinMemoHeight

    void read(const IniFile &ini, QSize desktop);
    void write(IniFile &ini, QSize desktop) const;
};

// s_ConfDir + the partner's file name + ".ini"; empty for a name that no file may carry,
// and such a partner keeps no settings.
QString PopupSettingsFilePath(const QString &confDir, const QString &nick);

} // namespace velmo
