#pragma once

#include <QApplication>

#include <functional>

namespace velmo {

// The application object. An exception that escapes an event handler on the GUI thread is
// reported and the program goes on with the next event.
class VelmoApplication : public QApplication
{
    Q_OBJECT

public:
    VelmoApplication(int &argc, char **argv);

    using ErrorHandler = std::function<void(const QString &message)>;
    void setUnhandledErrorHandler(ErrorHandler handler) { m_onError = std::move(handler); }

    bool notify(QObject *receiver, QEvent *event) override;

private:
    ErrorHandler m_onError;
};

} // namespace velmo
