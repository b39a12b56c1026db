#include "app/uMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmo Dispatch"));
    QApplication::setApplicationVersion(QStringLiteral(VELMO_VERSION));

    velmo::TVLMForm form;
    form.show();
    return app.exec();
}
