#include "app/MainWindow.h"
#include "core/RsyncLogStore.h"
#include "platform/MountWatcher.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillo"));
    QApplication::setApplicationName(QStringLiteral("Quillo"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLO_VERSION));
    quillo::RsyncLogStore::prune(30);
    const quillo::MountWatcher mountWatcher;

    quillo::MainWindow window;
    window.show();
    return QApplication::exec();
}
