#include "messaging/incoming.h"

#include "app/line_writer.h"
#include "messaging/tag_codec.h"

namespace velmo {

namespace {

// The time of day of a "date time" text; the whole text when it holds no blank.
QString TimeOf(const QString &date)
{
    const qsizetype blank = date.indexOf(QLatin1Char(' '));
    return blank < 0 ? date : date.mid(blank + 1);
}

} // namespace

IncomingProcessor::IncomingProcessor(IncomingActions &actions) : m_actions(actions) {}

void IncomingProcessor::R_ProcessingMessage(const QString &envelope, const IncomingContext &context)
{
    const QString from = GetTag(QStringLiteral("FROM"), envelope);
    const QString date = GetTag(QStringLiteral("DATE"), envelope);
    const QString text = GetTag(QStringLiteral("MESSAGE"), envelope);

    if (context.IsInBlackList && context.IsInBlackList(from)) {
        m_actions.sendInBlackList(from);
        return;
    }

    const QString nick = context.MyGetNick ? context.MyGetNick(from) : from;
    if (HasContinuationMark(text)) {
        m_multiLine += text.chopped(3);
        if (m_multiLine.size() <= kMaxMultiLineChars)
            return;
        ShowMessage(nick, date, m_multiLine, context);
        return;
    }
    ShowMessage(nick, date, m_multiLine + text, context);
}

// full is a copy: it may be the gathered text, which is emptied on the way.
void IncomingProcessor::ShowMessage(const QString &nick, const QString &date, QString full,
                                    const IncomingContext &context)
{
    const ConfigSettings &config = context.settings->config;
    const QString heading = nick + QStringLiteral(" [") + TimeOf(date) + QStringLiteral("]:");

    m_actions.show(nick, !config.CheckBox_Popup_Checked, heading, full);
    if (config.dxCheckbox_History_Checked) {
        // A nick that cannot be a file name has no history file.
        const QString path = HistoryFilePath(context.s_LogsDir, nick);
        if (!path.isEmpty())
            m_actions.appendHistory(path, nick + QStringLiteral(" [") + date +
                                              QStringLiteral("]: ") + full);
    }
    m_multiLine.clear();

    if (config.dxCheckbox_Notifications_Checked)
        m_actions.balloon(heading, full);
    if (config.dxCheckbox_SpeakerSound_Checked)
        m_actions.speakerBeep();
    if (config.dxCheckbox_PlaySound_Checked)
        m_actions.playSound(config.FilenameEdit_PlaySound_FileName);
}

} // namespace velmo
