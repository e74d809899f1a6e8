#include "app/MainWindow.h"

#include "app/AppServices.h"

namespace quillo {

MainWindow::MainWindow(AppServices &services, QWidget *parent)
    : QMainWindow(parent), m_services(services)
{
    setWindowTitle(QStringLiteral("Quillo"));
    resize(kDefaultSize);
}

} // namespace quillo
