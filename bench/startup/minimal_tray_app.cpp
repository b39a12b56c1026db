// The baseline of bench_startup: the least a Qt Widgets program with one window and a tray
// icon does, signalling readiness the same way the program does (its local socket answers).
#include <QApplication>
#include <QIcon>
#include <QLocalServer>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(284, 462);
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::darkGreen);
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.show();
    window.show();
    QLocalServer server;
    QLocalServer::removeServer(app.arguments().value(1));
    server.listen(app.arguments().value(1));
    return app.exec();
}
