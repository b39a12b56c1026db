#include "app/uMain.h"

namespace velmo {

TVLMForm::TVLMForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("VLMForm"));
    setWindowTitle(QStringLiteral("Velmo Dispatch"));
    resize(284, 462);
}

} // namespace velmo
