/*
 * Converts the stored popup font and colour values to Qt's QFont and QColor and back. Sizes are
 * translated between points and pixel heights at a fixed 96 pixels per inch, and the style bits
 * map one to one onto bold, italic, underline and strike-out.
 */
#include "conversation/popup_font.h"

#include <cmath>

namespace velmo {

namespace {

// Stored fonts measure pixels at the resolution of the system that wrote them.
constexpr double kStoredPixelsPerInch = 96.0;
constexpr double kPointsPerInch = 72.0;
// A value with any bit of the top byte set is treated as a system colour.
constexpr int kSystemColorFlag = 0xFF000000;

} // namespace

QFont FontFromStored(const StoredFont &stored)
{
    QFont font(stored.name);
    if (stored.height < 0)
        font.setPointSizeF(-stored.height * kPointsPerInch / kStoredPixelsPerInch);
    else if (stored.size > 0)
        font.setPointSize(stored.size);
    font.setBold(stored.style & StoredFont::Bold);
    font.setItalic(stored.style & StoredFont::Italic);
    font.setUnderline(stored.style & StoredFont::Underline);
    font.setStrikeOut(stored.style & StoredFont::StrikeOut);
    return font;
}

StoredFont StoredFromFont(const QFont &font, const StoredFont &previous)
{
    StoredFont stored = previous;
    stored.name = font.family();
    double points = font.pointSizeF();
    // A font set by pixel size has no point size, so its pixels are converted at the same 96 per
    // inch.
    if (points <= 0)
        points = font.pixelSize() * kPointsPerInch / kStoredPixelsPerInch;
    stored.size = int(std::lround(points));
    // The height is always written negative, as a character height: 12 points gives -16.
    stored.height = -int(std::lround(points * kStoredPixelsPerInch / kPointsPerInch));
    stored.style = (font.bold() ? StoredFont::Bold : 0u) |
                   (font.italic() ? StoredFont::Italic : 0u) |
                   (font.underline() ? StoredFont::Underline : 0u) |
                   (font.strikeOut() ? StoredFont::StrikeOut : 0u);
    return stored;
}

QColor ColorFromStored(int windowsColor)
{
    if ((windowsColor & kSystemColorFlag) != 0)
        return {};
    // 0x00BBGGRR
    return QColor(windowsColor & 0xFF, (windowsColor >> 8) & 0xFF, (windowsColor >> 16) & 0xFF);
}

} // namespace velmo
