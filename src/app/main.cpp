#include "app/AppDelegate.h"
#include "app/LaunchCleanup.h"
#include "app/MainWindow.h"
#include "app/MenuBarMode.h"
#include "app/QuilloApp.h"
#include "app/StatusBarController.h"
#include "app/VolumeListFile.h"
#include "design/ReduceMotion.h"
#include "design/ScrollBarTheme.h"
#include "design/Theme.h"
#include "platform/MountWatcher.h"

#include <QApplication>
#include <QDBusConnection>

#include <csignal>
#include <optional>

int main(int argc, char *argv[])
{
    // A write to a helper that has gone fails with EPIPE instead of ending the app.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillo"));
    QApplication::setApplicationName(QStringLiteral("Quillo"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLO_VERSION));
    // Every quit goes through the application delegate.
    QApplication::setQuitOnLastWindowClosed(false);
    quillo::installScrollBarTheme(app);

    int status = 0;
    {
        // A second copy ends here with status 0.
        quillo::QuilloApp::Options options;
        // A volume list stands in for the machine's mounts: their changes are none of its own.
        const bool listedVolumes = qEnvironmentVariableIsSet(quillo::VolumeListFile::kVariable);
        if (listedVolumes)
            options.volumes = quillo::VolumeListFile::scannerOptions(
                qEnvironmentVariable(quillo::VolumeListFile::kVariable));
        quillo::QuilloApp quillo(std::move(options));
        quillo::readReduceMotionFromDesktop();
        quillo::Theme::current().followDesktopColorScheme(QDBusConnection::sessionBus());
        std::optional<quillo::MountWatcher> mountWatcher;
        if (!listedVolumes)
            mountWatcher.emplace();
        quillo::AppDelegate &delegate = quillo.services().delegate;
        QObject::connect(&quillo.statusBarController(), &quillo::StatusBarController::quitRequested,
                         &delegate, [&delegate] { delegate.requestQuit(); });

        quillo::MainWindow window(quillo.services());
        quillo::LaunchCleanup &cleanup = quillo.launchCleanup();
        QObject::connect(&window, &quillo::MainWindow::contentShown, &cleanup,
                         &quillo::LaunchCleanup::start);
        QObject::connect(&window, &quillo::MainWindow::contentHidden, &cleanup,
                         &quillo::LaunchCleanup::cancel);
        // Menu-bar mode turned on or off while running installs or removes the tray item.
        quillo::followMenuBarMode(quillo.services().settings, quillo.statusBarController(),
                                  &window);
        window.show();
        quillo.finishLaunching();
        status = QApplication::exec();
    }
    return status;
}
