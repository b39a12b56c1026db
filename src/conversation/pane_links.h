#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace velmo {

// A web address or a "file:" path found in a line of the conversation pane.
struct PaneLink
{
    qsizetype start = 0;
    qsizetype length = 0;
    QUrl url; // what a click opens
};

// The links of `text` in order: addresses starting with http:, https:, ftp:, file:, mailto:,
// news: or telnet:, and addresses starting with "www.". A link ends at a blank, a quote or
// an angle bracket; punctuation that ends a sentence is not part of it. The "file:" notes
// of received files write blanks as %20, so a whole path is one link.
QList<PaneLink> FindPaneLinks(const QString &text);

// What a click on a link hands to the desktop. Anyone on the network can put a "file:" link
// into a message, so a local file that would run rather than open (an executable file, a
// desktop entry) is not opened itself: its folder is shown instead.
QUrl LinkToOpen(const QUrl &url);

} // namespace velmo
