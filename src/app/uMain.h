#pragma once

#include <QMainWindow>

namespace velmo {

// The main window: contact tree, address box and the shell's duties. It keeps only what
// touches its widgets and forwards everything else to the core.
class TVLMForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TVLMForm(QWidget *parent = nullptr);
};

} // namespace velmo
