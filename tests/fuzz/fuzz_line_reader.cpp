// Input: one byte n, then the bytes a peer sends on a connection before closing it. The stream
// starts with n * 129 letters, so that short inputs reach the line length bound from both sides.
#include "messaging/line_channel.h"

#include <QBuffer>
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

// The text of the line that a reader must return for one framed segment ending in LF.
QString ExpectedLine(QByteArray segment)
{
    segment.chop(1);
    if (segment.endsWith('\r'))
        segment.chop(1);
    return QString::fromUtf8(segment);
}

// Whether the line that starts at start holds more text than a line may, judged from the input.
bool LineExceedsBound(const QByteArray &input, qsizetype start)
{
    const qsizetype lf = input.indexOf('\n', start);
    if (lf < 0) {
        const qsizetype remaining = input.size() - start;
        return remaining > kMaxLineBytes &&
               !(remaining == kMaxLineBytes + 1 && input.endsWith('\r'));
    }
    const bool crBeforeLf = lf > start && input.at(lf - 1) == '\r';
    return lf - start - (crBeforeLf ? 1 : 0) > kMaxLineBytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    QByteArray input(qsizetype(data[0]) * 129, 'x');
    input.append(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly);
    LineReader reader(buffer);

    ChannelResult<QString> line;
    for (;;) {
        const qint64 start = buffer.pos();
        line = reader.readLine();
        if (!line.ok()) {
            // A failed read consumes nothing.
            Require(buffer.pos() == start);
            if (line.error == ChannelError::Closed)
                Require(input.indexOf('\n', start) < 0 && !LineExceedsBound(input, start));
            else
                Require(line.error == ChannelError::LineTooLong && LineExceedsBound(input, start));
            break;
        }
        const QByteArray segment = input.mid(start, buffer.pos() - start);
        Require(segment.endsWith('\n') && segment.count('\n') == 1);
        Require(!LineExceedsBound(input, start));
        Require(line.value == ExpectedLine(segment));
    }

    const qint64 rest = input.size() - buffer.pos();
    const qint64 maxText = 20000;
    const ChannelResult<QString> text = reader.readTextUntilClosed(maxText);
    if (rest > maxText) {
        Require(text.error == ChannelError::TooMuchData);
    } else {
        Require(text.ok());
        Require(text.value == QString::fromUtf8(input.right(rest)));
    }
    return 0;
}
