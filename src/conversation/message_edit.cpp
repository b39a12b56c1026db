/*
 * Turns the plain text editor into a message box. The length limit is kept by reacting to every
 * document change: cutToLimit removes the overflowing end of what was just inserted, guarded by
 * m_cutting because its own removal changes the document again. Enter becomes the sendRequested
 * signal. Drags are accepted only for text without URLs, and a drop is not inserted but reported
 * through textDropped.
 */
#include "conversation/message_edit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>

namespace velmo {

namespace {

// Files are the window's business; only text lands in the box.
bool CarriesText(const QMimeData *mime)
{
    return mime && mime->hasText() && !mime->hasUrls();
}

} // namespace

MessageEdit::MessageEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    // contentsChange reports every insertion, whatever its source, so the limit covers typing,
    // pasting and appendAtEnd alike.
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int charsAdded) { cutToLimit(position, charsAdded); });
}

void MessageEdit::cutToLimit(int position, int charsAdded)
{
    // A change that adds nothing never needs a cut.
    if (m_cutting || charsAdded <= 0)
        return;
    const int excess = textLength() - m_maxLength;
    if (excess <= 0)
        return;
    // Only what was just added is cut, from its end.
    const int cut = qMin(excess, charsAdded);
    m_cutting = true;
    QTextCursor cursor(document());
    cursor.setPosition(position + charsAdded - cut);
    cursor.setPosition(position + charsAdded, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_cutting = false;
}

void MessageEdit::appendAtEnd(const QString &text)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    moveCaretToEnd();
}

void MessageEdit::moveCaretToEnd()
{
    moveCursor(QTextCursor::End);
}

QString MessageEdit::firstLine() const
{
    return document()->firstBlock().text();
}

void MessageEdit::replaceFirstLine(const QString &line)
{
    // The cursor starts at the beginning of the first block and selects to its end, so insertText
    // replaces just that line and keeps the following ones.
    QTextCursor cursor(document()->firstBlock());
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(line);
}

void MessageEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Only Control inserts a line break; Enter with Shift, Alt or nothing sends.
        if (event->modifiers() & Qt::ControlModifier)
            textCursor().insertText(QStringLiteral("\n"));
        else
            Q_EMIT sendRequested();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MessageEdit::dragEnterEvent(QDragEnterEvent *event)
{
    if (!CarriesText(event->mimeData())) {
        event->ignore();
        return;
    }
    QPlainTextEdit::dragEnterEvent(event);
}

void MessageEdit::dragMoveEvent(QDragMoveEvent *event)
{
    if (!CarriesText(event->mimeData())) {
        event->ignore();
        return;
    }
    QPlainTextEdit::dragMoveEvent(event);
}

void MessageEdit::dropEvent(QDropEvent *event)
{
    if (!CarriesText(event->mimeData())) {
        event->ignore();
        return;
    }
    // The drop is accepted as a copy but nothing is inserted here; the window adds the text when
    // it gets textDropped.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    Q_EMIT textDropped();
}

} // namespace velmo
