/*
 * Shows a modal Qt file dialog set up from a Request and returns the chosen paths, or hands the
 * request to an installed test hook instead.
 */
#include "app/file_dialog.h"

namespace velmo {

QStringList FileDialog::ask(QWidget *owner, const Request &request)
{
    // With a hook set, no dialog is built and the hook's list is returned as is.
    if (s_testHook)
        return s_testHook(request);
    QFileDialog dialog(owner, request.caption, request.proposedName, request.filter);
    dialog.setDefaultSuffix(request.defaultSuffix);
    switch (request.kind) {
    case Request::Kind::Open:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case Request::Kind::OpenMany:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case Request::Kind::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    }
    // Any result other than Accepted, such as a closed dialog, gives an empty list.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

void FileDialog::setTestHook(Hook hook)
{
    s_testHook = std::move(hook);
}

} // namespace velmo
