#pragma once

#include <QMessageBox>

#include <functional>

namespace velmo {

// Every modal message box of the program goes through here, so that window tests can
// preset the answer instead of blocking on a dialog.
class MessageBox
{
public:
    struct Request
    {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString caption;
        QString text;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    };

    static QMessageBox::StandardButton show(QWidget *owner, const Request &request,
                                            bool topmost = false);

    // Tests: the hook answers instead of the user and sees what would have been shown.
    using Hook = std::function<QMessageBox::StandardButton(const Request &)>;
    static void setTestHook(Hook hook);

private:
    inline static Hook s_testHook;
};

} // namespace velmo
