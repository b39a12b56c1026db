/*
 * Views and clears log files: viewing hands the file to the desktop, and clearing asks first with
 * a Yes/No box, deletes through DeleteLineFile and shows an error box when that fails.
 */
#include "conversation/history_commands.h"

#include "app/line_writer.h"
#include "app/message_box.h"

#include <QDesktopServices>
#include <QUrl>

namespace velmo {

void SeeLogFile(const QString &fileName)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

bool ClearLogFile(QWidget *owner, const QString &fileName)
{
    const auto answer =
        MessageBox::show(owner, {QMessageBox::Question, QStringLiteral("Подтверждение"),
                                 ClearLogQuestion(), QMessageBox::Yes | QMessageBox::No});
    // Any answer but Yes, including closing the box, leaves the file alone.
    if (answer != QMessageBox::Yes)
        return false;
    if (DeleteLineFile(fileName))
        return true;
    MessageBox::show(owner, {QMessageBox::Critical, QStringLiteral("Ошибка"),
                             DeleteLogFailedText(fileName), QMessageBox::Ok});
    return false;
}

} // namespace velmo
