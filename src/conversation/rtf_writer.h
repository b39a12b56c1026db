#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>

class QTextDocument;

namespace velmo {

// A piece of a paragraph in one colour and weight. An invalid colour means the reader's
// default text colour.
struct RtfRun
{
    QString text;
    QColor color;
    bool bold = false;
};

// Writes coloured, optionally bold paragraphs in one font as a small RTF document that word
// processors open. Every character outside printable ASCII is written as \uN? (N the signed
// 16-bit value of the UTF-16 unit), so the text needs no code page.
class RtfWriter
{
public:
    RtfWriter(QString fontName, int pointSize);

    void addParagraph(const QList<RtfRun> &runs);
    void addParagraph(const QString &text, const QColor &color, bool bold);

    QByteArray toRtf() const;

    // Text as it stands in an RTF body: \ { } escaped, line breaks as \line, tabs as \tab,
    // other control characters dropped.
    static QByteArray escapeText(QStringView text);

private:
    int colorIndex(const QColor &color);

    QString m_fontName;
    int m_pointSize;
    QList<QColor> m_colors; // the colour table; entry i has index i + 1
    QByteArray m_body;
};

// The whole document, paragraph by paragraph, with the colour and weight of each fragment.
// Embedded pictures are left out.
QByteArray DocumentToRtf(const QTextDocument &document, const QString &fontName, int pointSize);

} // namespace velmo
