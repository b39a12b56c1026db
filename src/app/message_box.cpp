/*
 * Shows a modal message box, or hands the request to a test hook when one is set.
 */
#include "app/message_box.h"

namespace velmo {

QMessageBox::StandardButton MessageBox::show(QWidget *owner, const Request &request, bool topmost)
{
    if (s_testHook)
        return s_testHook(request);
    QMessageBox box(request.icon, request.caption, request.text, request.buttons, owner);
    if (topmost)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // exec() returns the pressed button as an int, which is cast back to the button enum.
    return QMessageBox::StandardButton(box.exec());
}

void MessageBox::setTestHook(Hook hook)
{
    s_testHook = std::move(hook);
}

} // namespace velmo
