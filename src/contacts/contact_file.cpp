#include "contacts/contact_file.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <iconv.h>
#include <optional>
#include <utility>

namespace velmo {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");
const QByteArray kUtf16LeBom("\xFF\xFE");
const QByteArray kUtf16BeBom("\xFE\xFF");
constexpr char16_t kReplacement = 0xFFFD;
// The caller has already dropped the byte order mark, and the bytes are the whole file: a
// sequence cut off at the end is decoded as U+FFFD rather than kept back for more input.
constexpr QStringConverter::Flags kWholeText =
    QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless;

// Decoded text may hold unpaired surrogates (from UTF-16 input); they cannot be written as
// UTF-8, so they become U+FFFD here and the list reads back the same after a save.
QString WithoutLoneSurrogates(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar(kReplacement);
    }
    return text;
}

QString DecodeUtf16(const QByteArray &bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding, kWholeText);
    return WithoutLoneSurrogates(decoder(bytes));
}

// Windows-1251 is a single-byte code page: iconv maps each byte once into a table.
std::array<char16_t, 256> BuildWindows1251Table()
{
    std::array<char16_t, 256> table{};
    table.fill(kReplacement);
    iconv_t cd = iconv_open("UTF-16LE", "WINDOWS-1251");
    if (cd == iconv_t(-1))
        return table;
    for (int b = 0; b < 256; ++b) {
        char in = char(b);
        unsigned char out[4] = {};
        char *inPtr = &in;
        char *outPtr = reinterpret_cast<char *>(out);
        size_t inLeft = 1;
        size_t outLeft = sizeof out;
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) && outLeft == 2)
            table[b] = char16_t(out[0] | (out[1] << 8));
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return table;
}

int DepthOf(QStringView line)
{
    int depth = 0;
    while (depth < line.size() && (line[depth] == u'\t' || line[depth] == u' '))
        ++depth;
    return depth;
}

qsizetype LineEnd(QStringView text, qsizetype from)
{
    const auto end = std::find_if(text.begin() + from, text.end(),
                                  [](QChar c) { return c == u'\r' || c == u'\n'; });
    return end - text.begin();
}

// The text before the first ";" and the text after it; nothing after when there is no ";".
std::pair<QStringView, std::optional<QStringView>> CutAtSemicolon(QStringView text)
{
    const auto semicolon = std::find(text.begin(), text.end(), u';');
    if (semicolon == text.end())
        return {text, std::nullopt};
    const qsizetype at = semicolon - text.begin();
    return {text.first(at), text.sliced(at + 1)};
}

// The auto-IP flag is nearly always "1" or "0": those share one string each rather than
// costing an allocation per entry.
QString FlagField(QStringView field)
{
    if (field == u"1")
        return QStringLiteral("1");
    if (field == u"0")
        return QStringLiteral("0");
    return field.toString();
}

} // namespace

ContactFields SplitContactLine(const QString &text)
{
    const auto [netName, afterNetName] = CutAtSemicolon(text);
    if (!afterNetName)
        return {text, text, QString(), QStringLiteral("1")};
    const auto [nick, afterNick] = CutAtSemicolon(*afterNetName);
    ContactFields fields{netName.toString(), nick.toString(), QString(), QStringLiteral("1")};
    if (!afterNick)
        return fields;
    const auto [ip, flag] = CutAtSemicolon(*afterNick);
    fields.ip = ip.toString();
    if (flag)
        fields.refIp = FlagField(*flag);
    return fields;
}

bool IsTextGroup(const QString &s)
{
    return !s.isEmpty() && s.front() == QLatin1Char('[') && s.back() == QLatin1Char(']');
}

namespace contact_file {

QString DecodeUtf8(const QByteArray &bytes)
{
    const QByteArrayView body = bytes.startsWith(kUtf8Bom)
                                    ? QByteArrayView(bytes).sliced(kUtf8Bom.size())
                                    : QByteArrayView(bytes);
    QStringDecoder decoder(QStringConverter::Utf8, kWholeText);
    return decoder(body);
}

QString DecodeByBom(const QByteArray &bytes)
{
    if (bytes.startsWith(kUtf8Bom))
        return DecodeUtf8(bytes);
    if (bytes.startsWith(kUtf16LeBom))
        return DecodeUtf16(bytes.sliced(kUtf16LeBom.size()), QStringConverter::Utf16LE);
    if (bytes.startsWith(kUtf16BeBom))
        return DecodeUtf16(bytes.sliced(kUtf16BeBom.size()), QStringConverter::Utf16BE);
    return DecodeWindows1251(bytes);
}

QString DecodeWindows1251(const QByteArray &bytes)
{
    static const std::array<char16_t, 256> table = BuildWindows1251Table();
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : bytes)
        *out++ = QChar(table[static_cast<unsigned char>(byte)]);
    return text;
}

ContactLoadResult Parse(const QString &text)
{
    const QStringView all(text);
    QList<ContactEntry> entries;
    int previousDepth = 0;
    qsizetype pos = 0;
    while (pos < all.size()) {
        const qsizetype end = LineEnd(all, pos);
        const QStringView line = all.sliced(pos, end - pos);
        pos = end + 1;
        if (end + 1 < all.size() && all[end] == u'\r' && all[end + 1] == u'\n')
            ++pos;

        if (entries.size() == ContactMasterTree::kMaxEntries)
            return {ContactLoadError::TooManyEntries, {}, -1};
        const int raw = DepthOf(line);
        // The first line is a root whatever its indent; later ones may go at most one
        // level deeper than the node before them.
        const int depth = entries.isEmpty() ? 0 : raw;
        if (depth > previousDepth + 1)
            return {ContactLoadError::DepthJump, {}, int(entries.size())};
        entries.append({depth, line.sliced(raw).toString()});
        previousDepth = depth;
    }
    return {ContactLoadError::None, ContactMasterTree(std::move(entries)), -1};
}

ContactLoadResult Decode(const QByteArray &bytes, ContactDecoding decoding)
{
    return Parse(decoding == ContactDecoding::Utf8 ? DecodeUtf8(bytes) : DecodeByBom(bytes));
}

ContactLoadResult Read(const QString &path, ContactDecoding decoding)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {ContactLoadError::Unreadable, {}, -1};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {ContactLoadError::Unreadable, {}, -1};
    return Decode(bytes, decoding);
}

QByteArray Serialize(const ContactMasterTree &tree)
{
    QString text;
    for (const ContactEntry &entry : tree.entries())
        text += QString(entry.depth, QLatin1Char('\t')) + entry.text + QLatin1String("\r\n");
    return kUtf8Bom + text.toUtf8();
}

bool Write(const QString &path, const ContactMasterTree &tree, QString *error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(Serialize(tree));
        if (file.commit())
            return true;
    }
    if (error)
        *error = file.errorString();
    return false;
}

} // namespace contact_file
} // namespace velmo
