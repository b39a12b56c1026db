#pragma once

#include "app/ini_file.h"

#include <QColor>
#include <QFont>

namespace velmo {

// The stored popup font as a Qt font. The size comes from the stored height when it is a
// character height (negative, in pixels at 96 pixels per inch), else from the point size.
QFont FontFromStored(const StoredFont &stored);

// `font` in the stored form. Charset, orientation, pitch, quality and colour are not part
// of a QFont and are taken over from `previous`.
StoredFont StoredFromFont(const QFont &font, const StoredFont &previous);

// The stored colour; invalid for a system colour, which leaves the widget's own in place.
QColor ColorFromStored(int windowsColor);

} // namespace velmo
