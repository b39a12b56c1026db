#pragma once

#include "app/settings_model.h"

#include <QString>

#include <functional>
#include <memory>

namespace velmo {

// What showing a received message does outside this class; the main window implements it
// on the GUI thread.
class IncomingActions
{
public:
    virtual ~IncomingActions() = default;

    // R_SendTCPCommand(from, "<in_black_list>", "", false).
    virtual void sendInBlackList(const QString &from) = 0;
    // ShowPopupForm(nick, flash), then the header line in navy (0, 0, 128) bold and the body
    // in navy, not bold.
    virtual void show(const QString &nick, bool flash, const QString &headerLine,
                      const QString &body) = 0;
    // MyAddToHistory(record, path).
    virtual void appendHistory(const QString &path, const QString &record) = 0;
    // A balloon without icon, timeout value 10.
    virtual void balloon(const QString &title, const QString &text) = 0;
    // SpeakerBeep(500, 100).
    virtual void speakerBeep() = 0;
    // Starts playing the sound file and returns at once.
    virtual void playSound(const QString &path) = 0;
};

// What one run reads besides the envelope.
struct IncomingContext
{
    std::shared_ptr<const Settings> settings;
    // IsInBlackList of the working copy of the black list.
    std::function<bool(const QString &)> IsInBlackList;
    std::function<QString(const QString &)> MyGetNick;
    QString s_LogsDir;
};

// R_ProcessingMessage: shows, logs and announces received text messages, joining the pieces
// of a cut message. Runs on the GUI thread.
class IncomingProcessor
{
public:
    // Pieces are gathered up to this many characters; a peer that keeps sending pieces
    // without an end gets what it sent shown at this size, and the gathering starts anew.
    static constexpr qsizetype kMaxMultiLineChars = 1024 * 1024;

    explicit IncomingProcessor(IncomingActions &actions);

    // Processes one envelope taken from TL_Messages.
    void R_ProcessingMessage(const QString &envelope, const IncomingContext &context);

    const QString &s_MultiLine() const { return m_multiLine; }

private:
    void ShowMessage(const QString &nick, const QString &date, QString full,
                     const IncomingContext &context);

    IncomingActions &m_actions;
    QString m_multiLine; // text gathered from pieces of a cut message, for all senders
};

} // namespace velmo
