// Input: an element name, a zero byte, then a text; both decoded from UTF-8.
#include "messaging/tag_codec.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace velmo;

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\0');
    const QString name = QString::fromUtf8(split < 0 ? input : input.left(split));
    const QString text = split < 0 ? QString() : QString::fromUtf8(input.mid(split + 1));

    // A found value sits between the first opening tag and a closing tag right after it.
    const QString value = GetTag(name, text);
    if (!value.isEmpty()) {
        const QString element = MakeTag(name, value);
        Require(text.indexOf(element) == text.indexOf(QLatin1Char('<') + name + QLatin1Char('>')));
    }

    // Without '<' in the name or the value, nothing inside an element can pass for its tags.
    QString plain = text;
    plain.remove(QLatin1Char('<'));
    if (!name.contains(QLatin1Char('<'))) {
        Require(GetTag(name, MakeTag(name, plain)) == plain);
        Require(GetTag(name, MakeTag(QStringLiteral("CODE"), QStringLiteral("1")) +
                                 MakeTag(name, plain) + MakeTag(name, QStringLiteral("second"))) ==
                plain);
    }

    const QString envelope =
        MakeTextEnvelope(name.contains(QLatin1Char('<')) ? QString() : name, plain);
    Require(GetTag(QStringLiteral("MESSAGE"), envelope) == plain);
    Require(HasContinuationMark(plain) == plain.endsWith(QStringLiteral("-->")));
    return 0;
}
