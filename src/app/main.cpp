#include "app/MainWindow.h"
#include "core/ModelWorkers.h"
#include "core/RsyncLogStore.h"
#include "design/ReduceMotion.h"
#include "platform/MountWatcher.h"

#include <QApplication>
#include <QThreadPool>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillo"));
    QApplication::setApplicationName(QStringLiteral("Quillo"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLO_VERSION));
    // The application waits for the global pool's tasks when it ends.
    QThreadPool::globalInstance()->start([] { quillo::RsyncLogStore::prune(30); });
    quillo::readReduceMotionFromDesktop();
    const quillo::MountWatcher mountWatcher;

    int status = 0;
    {
        quillo::MainWindow window;
        window.show();
        status = QApplication::exec();
    }
    // The window's models asked their tasks to stop when they ended; the services those tasks
    // use end after them.
    if (!quillo::ModelWorkers::waitForProcessIdle(std::chrono::seconds(30)))
        qWarning("Quillo: background work still running at exit");
    return status;
}
