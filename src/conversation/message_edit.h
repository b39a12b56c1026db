#pragma once

#include <QPlainTextEdit>

namespace velmo {

// The message box of a conversation window: plain text with a length limit that holds for
// typing, pasting, dropping and text added by the program alike. Enter asks to send (with
// Shift or Alt too); Ctrl+Enter puts in a line break.
class MessageEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    static constexpr int DefaultMaxLength = 65535;

    explicit MessageEdit(QWidget *parent = nullptr);

    int maxLength() const { return m_maxLength; }
    // A lower limit applies to what is added later; text already present stays.
    void setMaxLength(int length) { m_maxLength = length; }

    int textLength() const { return document()->characterCount() - 1; }

    // Appends at the end and puts the caret there.
    void appendAtEnd(const QString &text);
    void moveCaretToEnd();

    QString firstLine() const;
    void replaceFirstLine(const QString &line);

Q_SIGNALS:
    void sendRequested();
    // Text dragged onto the box; the window decides what is added.
    void textDropped();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void cutToLimit(int position, int charsAdded);

    int m_maxLength = DefaultMaxLength;
    bool m_cutting = false;
};

} // namespace velmo
