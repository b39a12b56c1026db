#include "contacts/contact_file.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <array>
#include <iconv.h>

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

int DepthOf(const QString &line)
{
    int depth = 0;
    while (depth < line.size() &&
           (line.at(depth) == QLatin1Char('\t') || line.at(depth) == QLatin1Char(' ')))
        ++depth;
    return depth;
}

} // namespace

ContactFields SplitContactLine(const QString &text)
{
    const qsizetype first = text.indexOf(QLatin1Char(';'));
    if (first < 0)
        return {text, text, QString(), QStringLiteral("1")};
    const QStringView line(text);
    ContactFields fields{line.first(first).toString(), QString(), QString(), QStringLiteral("1")};
    const QStringView rest = line.sliced(first + 1);
    const qsizetype second = rest.indexOf(QLatin1Char(';'));
    if (second < 0) {
        fields.nick = rest.toString();
        return fields;
    }
    fields.nick = rest.first(second).toString();
    const QStringView tail = rest.sliced(second + 1);
    const qsizetype third = tail.indexOf(QLatin1Char(';'));
    if (third < 0) {
        fields.ip = tail.toString();
        return fields;
    }
    fields.ip = tail.first(third).toString();
    fields.refIp = tail.sliced(third + 1).toString();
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
    QList<ContactEntry> entries;
    int previousDepth = 0;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text.at(end) != QLatin1Char('\r') &&
               text.at(end) != QLatin1Char('\n'))
            ++end;
        const QString line = text.sliced(pos, end - pos);
        pos = end + 1;
        if (end + 1 < text.size() && text.at(end) == QLatin1Char('\r') &&
            text.at(end + 1) == QLatin1Char('\n'))
            ++pos;

        if (entries.size() == ContactMasterTree::kMaxEntries)
            return {ContactLoadError::TooManyEntries, {}, -1};
        const int raw = DepthOf(line);
        // The first line is a root whatever its indent; later ones may go at most one
        // level deeper than the node before them.
        const int depth = entries.isEmpty() ? 0 : raw;
        if (depth > previousDepth + 1)
            return {ContactLoadError::DepthJump, {}, int(entries.size())};
        entries.append({depth, line.sliced(raw)});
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
