#include "app/MainWindow.h"
#include "app/QuilloApp.h"
#include "core/ModelWorkers.h"
#include "design/ReduceMotion.h"
#include "platform/MountWatcher.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillo"));
    QApplication::setApplicationName(QStringLiteral("Quillo"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLO_VERSION));
    quillo::readReduceMotionFromDesktop();
    const quillo::MountWatcher mountWatcher;

    int status = 0;
    {
        quillo::QuilloApp quillo({});
        quillo::MainWindow window(quillo.services());
        window.show();
        status = QApplication::exec();
    }
    // The models asked their tasks to stop when they ended; the services those tasks use end
    // after them.
    if (!quillo::ModelWorkers::waitForProcessIdle(std::chrono::seconds(30)))
        qWarning("Quillo: background work still running at exit");
    return status;
}
