#include "app/file_dialog.h"

namespace velmo {

namespace {
FileDialog::Hook &TestHook()
{
    static FileDialog::Hook hook;
    return hook;
}
} // namespace

QStringList FileDialog::ask(QWidget *owner, const Request &request)
{
    if (TestHook())
        return TestHook()(request);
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
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

void FileDialog::setTestHook(Hook hook)
{
    TestHook() = std::move(hook);
}

} // namespace velmo
