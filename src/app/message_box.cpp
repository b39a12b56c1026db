#include "app/message_box.h"

namespace velmo {

namespace {
MessageBox::Hook &TestHook()
{
    static MessageBox::Hook hook;
    return hook;
}
} // namespace

QMessageBox::StandardButton MessageBox::show(QWidget *owner, const Request &request, bool topmost)
{
    if (TestHook())
        return TestHook()(request);
    QMessageBox box(request.icon, request.caption, request.text, request.buttons, owner);
    if (topmost)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return QMessageBox::StandardButton(box.exec());
}

void MessageBox::setTestHook(Hook hook)
{
    TestHook() = std::move(hook);
}

} // namespace velmo
