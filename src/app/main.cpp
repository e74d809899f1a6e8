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

    quillo::MainWindow window;
    window.show();
    const int status = QApplication::exec();
    // The models' tasks have been asked to stop; the services they use end after them.
    if (!quillo::ModelWorkers::waitForProcessIdle(std::chrono::seconds(30)))
        qWarning("Quillo: background work still running at exit");
    return status;
}
