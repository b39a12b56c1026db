/*
 * Writes RTF from runs of text, each with a colour and optionally bold. RtfWriter collects the
 * body paragraph by paragraph and registers each colour in a table when it is first used. toRtf
 * then puts the header, font table and colour table in front of that body, so all paragraphs must
 * be added before it is called. DocumentToRtf feeds a text document through it, one paragraph per
 * block and one run per fragment.
 */
#include "conversation/rtf_writer.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace velmo {

namespace {

// U+FFFC stands for an embedded picture in a text document.
constexpr char16_t kObjectReplacement = 0xFFFC;

} // namespace

RtfWriter::RtfWriter(QString fontName, int pointSize)
    : m_fontName(std::move(fontName)), m_pointSize(pointSize)
{}

void RtfWriter::addParagraph(const QList<RtfRun> &runs)
{
    for (const RtfRun &run : runs) {
        // An empty run would only produce an empty group.
        if (run.text.isEmpty())
            continue;
        // Each run is its own group, so its colour and bold end at the closing brace.
        m_body += "{\\cf" + QByteArray::number(colorIndex(run.color));
        if (run.bold)
            m_body += "\\b";
        m_body += ' ' + escapeText(run.text) + '}';
    }
    m_body += "\\par\r\n";
}

void RtfWriter::addParagraph(const QString &text, const QColor &color, bool bold)
{
    addParagraph({RtfRun{text, color, bold}});
}

QByteArray RtfWriter::toRtf() const
{
    // A ';' ends a font table entry, so it cannot be part of the name.
    QString fontName = m_fontName;
    fontName.remove(u';');

    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil ";
    rtf += escapeText(fontName) + ";}}\r\n";
    // The empty first entry is colour 0, the default that colorIndex gives for an invalid colour,
    // so registered colours start at 1.
    rtf += "{\\colortbl ;";
    for (const QColor &color : m_colors) {
        rtf += "\\red" + QByteArray::number(color.red()) + "\\green" +
               QByteArray::number(color.green()) + "\\blue" + QByteArray::number(color.blue()) +
               ';';
    }
    rtf += "}\r\n";
    // \fs counts half points: 10 points gives \fs20, and a size below 1 is written as 1 point.
    rtf += "\\viewkind4\\uc1\\pard\\f0\\fs" + QByteArray::number(qMax(1, m_pointSize) * 2) + "\r\n";
    rtf += m_body;
    rtf += "}\r\n";
    return rtf;
}

QByteArray RtfWriter::escapeText(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        if (unit == u'\\' || unit == u'{' || unit == u'}') {
            out += '\\';
            out += char(unit);
        } else if (unit == u'\n' || unit == QChar::LineSeparator) {
            out += "\\line ";
        } else if (unit == u'\t') {
            out += "\\tab ";
        } else if (unit < 0x20) {
            // Control characters other than line break and tab are dropped.
            continue;
        } else if (unit < 0x7F) {
            out += char(unit);
        } else {
            out += "\\u" + QByteArray::number(qint16(unit)) + '?';
        }
    }
    return out;
}

int RtfWriter::colorIndex(const QColor &color)
{
    if (!color.isValid())
        return 0;
    const QColor rgb = color.toRgb();
    // Colours are compared after conversion to RGB, so equal colours given in another colour spec
    // share one entry.
    qsizetype index = m_colors.indexOf(rgb);
    if (index < 0) {
        m_colors.append(rgb);
        index = m_colors.size() - 1;
    }
    return int(index) + 1;
}

QByteArray DocumentToRtf(const QTextDocument &document, const QString &fontName, int pointSize)
{
    RtfWriter writer(fontName, pointSize);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QList<RtfRun> runs;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            QString text = fragment.text();
            // Embedded pictures have no RTF form here and are dropped from the text.
            text.remove(QChar(kObjectReplacement));
            const QBrush brush = format.foreground();
            // A fragment without a foreground brush gets the invalid colour and so the default
            // colour 0.
            runs.append(RtfRun{text, brush.style() == Qt::NoBrush ? QColor() : brush.color(),
                               format.fontWeight() >= QFont::Bold});
        }
        writer.addParagraph(runs);
    }
    return writer.toRtf();
}

} // namespace velmo
