#pragma once

#include <QString>

class QWidget;

namespace velmo {

// The view and clear pair of a history or event log file, shared by the conversation window,
// the contact tree menu and the settings dialog.

// Opens the file with the desktop's program for its type; the result is not checked.
void SeeLogFile(const QString &fileName);

// Asks for confirmation (owned by `owner`, or the application when null) and deletes the
// file; a refused deletion is reported in an error box. True when the file was deleted.
bool ClearLogFile(QWidget *owner, const QString &fileName);

} // namespace velmo
