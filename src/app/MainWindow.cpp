#include "app/MainWindow.h"

namespace quillo {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quillo"));
    resize(kDefaultSize);
}

} // namespace quillo
