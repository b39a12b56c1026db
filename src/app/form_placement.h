#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace velmo {

class IniFile;

// Where a window was when its settings were saved, in the keys of its form's section:
// FormVersion, Flags, PixelsPerInch, MinMaxPos and NormPos, the last two also under a
// variant named after the desktop size ("NormPos(1280x1024)"). Only the normal position
// and size are restored by the windows; the rest is kept so the file keeps its shape.
struct FormPlacement
{
    int flags = 0;
    int pixelsPerInch = 96;
    QPoint minimizedPosition{-1, -1};
    QPoint maximizedPosition{-1, -1};
    QRect normalGeometry; // stored as left,top,right,bottom with right and bottom exclusive

    // Reads the keys that are present and convertible, preferring the variants for
    // `desktop`; returns whether a normal position was found.
    bool read(const IniFile &ini, const QString &section, QSize desktop);
    void write(IniFile &ini, const QString &section, QSize desktop) const;

    bool operator==(const FormPlacement &) const = default;
};

} // namespace velmo
