#include "conversation/pane_links.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace velmo {

namespace {

const QRegularExpression &LinkPattern()
{
    // Built once and reused; the \b before the scheme keeps a word such as "xhttp:" from matching.
    static const QRegularExpression pattern(
        QStringLiteral("\\b(?:(?:https?|ftp|file|mailto|news|telnet):|www\\.)[^\\s\"<>]+"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

bool EndsSentence(QChar ch)
{
    return QStringView(u".,;:!?").contains(ch);
}

} // namespace

QList<PaneLink> FindPaneLinks(const QString &text)
{
    QList<PaneLink> links;
    auto it = LinkPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString link = match.captured();
        while (!link.isEmpty() && EndsSentence(link.back()))
            link.chop(1);
        // Nothing but the scheme (or "www.") is no address.
        const bool web = link.startsWith(QStringLiteral("www."), Qt::CaseInsensitive);
        // Example: "mailto:" alone gives prefixLength 7 and size 7, so it is skipped.
        const qsizetype prefixLength = web ? 4 : link.indexOf(u':') + 1;
        if (prefixLength <= 0 || link.size() <= prefixLength)
            continue;
        const QUrl url = web ? QUrl(QStringLiteral("http://") + link, QUrl::TolerantMode)
                             : QUrl(link, QUrl::TolerantMode);
        if (url.isValid())
            links.append(PaneLink{match.capturedStart(), link.size(), url});
    }
    return links;
}

QUrl LinkToOpen(const QUrl &url)
{
    if (!url.isLocalFile())
        return url;
    const QFileInfo file(url.toLocalFile());
    const bool runs =
        file.isExecutable() || file.suffix().compare(u"desktop", Qt::CaseInsensitive) == 0;
    // For a runnable file the folder holding it is opened; folders and missing files pass through
    // unchanged.
    if (file.isFile() && runs)
        return QUrl::fromLocalFile(file.absolutePath());
    return url;
}

} // namespace velmo
