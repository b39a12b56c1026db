/*
 * Reads and writes a window's saved placement as keys of an IniFile section. Positions are stored
 * as four comma-separated integers: MinMaxPos holds the minimised and maximised points, NormPos
 * the normal rectangle as left, top, right and bottom. write stores both under the plain key and
 * under a key carrying the desktop size; read tries the desktop-size key first and falls back to
 * the plain one.
 */
#include "app/form_placement.h"

#include "app/ini_file.h"

#include <QStringList>

#include <array>
#include <limits>
#include <optional>

namespace velmo {

namespace {

using Numbers = std::array<int, 4>;

const QString FormVersionKey = QStringLiteral("FormVersion");
const QString FlagsKey = QStringLiteral("Flags");
const QString PixelsPerInchKey = QStringLiteral("PixelsPerInch");
const QString MinMaxPosKey = QStringLiteral("MinMaxPos");
const QString NormPosKey = QStringLiteral("NormPos");

// Example: "NormPos" with a 1280 by 1024 desktop gives "NormPos(1280x1024)".
QString desktopVariant(const QString &key, QSize desktop)
{
    return key + u'(' + QString::number(desktop.width()) + u'x' +
           QString::number(desktop.height()) + u')';
}

// Needs exactly four comma-separated decimal integers; "1,2,3" or "1,2,x,4" gives nullopt.
std::optional<Numbers> fourNumbers(const QString &text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 4)
        return std::nullopt;
    Numbers numbers{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok, 10);
        if (!ok)
            return std::nullopt;
    }
    return numbers;
}

std::optional<QRect> rectangle(const QString &text)
{
    const auto n = fourNumbers(text);
    if (!n)
        return std::nullopt;
    // Width and height are computed in 64 bits so that extreme edges cannot overflow int; a
    // negative size, or one beyond int, is rejected. Example: "10,20,110,220" gives a rectangle at
    // (10,20) of 100 by 200.
    const qint64 width = qint64((*n)[2]) - (*n)[0];
    const qint64 height = qint64((*n)[3]) - (*n)[1];
    constexpr qint64 largest = std::numeric_limits<int>::max();
    if (width < 0 || height < 0 || width > largest || height > largest)
        return std::nullopt;
    return QRect((*n)[0], (*n)[1], int(width), int(height));
}

// The value for this desktop size when it is present and convertible, else the plain key's.
template<typename Convert>
auto readPreferringVariant(const IniFile &ini, const QString &section, const QString &key,
                           QSize desktop, Convert convert) -> decltype(convert(QString()))
{
    // A desktop-size value that is present but not convertible does not end the search; the plain
    // key is tried next.
    for (const QString &name : {desktopVariant(key, desktop), key}) {
        QString text;
        if (!ini.readString(section, name, text))
            continue;
        if (auto value = convert(text))
            return value;
    }
    return std::nullopt;
}

QString pointsText(QPoint a, QPoint b)
{
    return QStringLiteral("%1,%2,%3,%4").arg(a.x()).arg(a.y()).arg(b.x()).arg(b.y());
}

// Right and bottom are x + width and y + height, summed in 64 bits; a rectangle at (10,20) of 100
// by 200 writes "10,20,110,220", which rectangle() reads back unchanged.
QString rectangleText(const QRect &r)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(r.x())
        .arg(r.y())
        .arg(qint64(r.x()) + r.width())
        .arg(qint64(r.y()) + r.height());
}

} // namespace

bool FormPlacement::read(const IniFile &ini, const QString &section, QSize desktop)
{
    // Flags and PixelsPerInch keep their current values when the key is missing or not a number.
    ini.readInteger(section, FlagsKey, flags);
    ini.readInteger(section, PixelsPerInchKey, pixelsPerInch);
    // Both points change together, from one convertible value, or not at all.
    if (const auto n = readPreferringVariant(ini, section, MinMaxPosKey, desktop, fourNumbers)) {
        minimizedPosition = QPoint((*n)[0], (*n)[1]);
        maximizedPosition = QPoint((*n)[2], (*n)[3]);
    }
    const auto normal = readPreferringVariant(ini, section, NormPosKey, desktop, rectangle);
    if (normal)
        normalGeometry = *normal;
    // Only the normal rectangle decides the result; missing other keys do not make it false.
    return normal.has_value();
}

void FormPlacement::write(IniFile &ini, const QString &section, QSize desktop) const
{
    const QString minMax = pointsText(minimizedPosition, maximizedPosition);
    const QString normal = rectangleText(normalGeometry);
    // FormVersion is always written as 0 and is not read back.
    ini.writeInteger(section, FormVersionKey, 0);
    ini.writeInteger(section, FlagsKey, flags);
    ini.writeInteger(section, PixelsPerInchKey, pixelsPerInch);
    ini.writeString(section, MinMaxPosKey, minMax);
    ini.writeString(section, NormPosKey, normal);
    // The plain keys are rewritten as well, so a desktop size without a variant of its own falls
    // back to the latest placement.
    ini.writeString(section, desktopVariant(MinMaxPosKey, desktop), minMax);
    ini.writeString(section, desktopVariant(NormPosKey, desktop), normal);
}

} // namespace velmo
