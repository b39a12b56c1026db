/*
 * Sets up the application's identity and keeps the program running after its last window closes,
 * since the main window only hides into the tray. notify turns an exception that escapes an event
 * handler into a call to the error handler.
 */
#include "app/velmo_application.h"

#include <QIcon>

#include <exception>

namespace velmo {

VelmoApplication::VelmoApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Velmo Dispatch"));
    setApplicationVersion(QStringLiteral(VELMO_VERSION));
    setOrganizationName(QStringLiteral("Velmo"));
    setQuitOnLastWindowClosed(false);
    setWindowIcon(QIcon(QStringLiteral(":/icons/velmo.svg")));
}

bool VelmoApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        if (m_onError)
            m_onError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        if (m_onError)
            m_onError(QStringLiteral("Unknown error"));
    }
    // After an exception, the event counts as not handled.
    return false;
}

} // namespace velmo
