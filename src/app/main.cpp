#include "app/AppDelegate.h"
#include "app/LaunchCleanup.h"
#include "app/LoggingRules.h"
#include "app/MainWindow.h"
#include "app/MenuBarMode.h"
#include "app/QuilloApp.h"
#include "app/StatusBarController.h"
#include "app/VolumeListFile.h"
#include "design/GlowCache.h"
#include "design/ReduceMotion.h"
#include "design/ScrollBarTheme.h"
#include "design/Theme.h"
#include "design/components/M8Mark.h"
#include "platform/MountWatcher.h"

#include <QApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <functional>
#include <optional>

namespace {

// The installed theme icon; where Quillo is not installed, the emblem drawn here.
QIcon windowIcon()
{
    QIcon drawn;
    quillo::GlowCache glowCache;
    for (const int side : {16, 32, 64, 128}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        quillo::M8Mark::draw(painter, QRectF(0, 0, side, side), glowCache);
        painter.end();
        drawn.addPixmap(pixmap);
    }
    return QIcon::fromTheme(QStringLiteral(QUILLO_APP_ID), drawn);
}

// Runs `then` once `window` has been exposed, and so painted, for the first time.
class AfterFirstExpose : public QObject
{
public:
    AfterFirstExpose(QWindow &window, std::function<void()> then)
        : QObject(&window), m_then(std::move(then))
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            // The paint follows the expose event; run after it.
            QTimer::singleShot(0, watched, std::move(m_then));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

} // namespace

int main(int argc, char *argv[])
{
    // A write to a helper that has gone fails with EPIPE instead of ending the app.
    std::signal(SIGPIPE, SIG_IGN);
    quillo::LoggingRules::install(argc, argv);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillo"));
    QApplication::setApplicationName(QStringLiteral("Quillo"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLO_VERSION));
    // The desktop entry's name: Wayland's app id, and how the desktop finds the icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUILLO_APP_ID));
    // Every quit goes through the application delegate.
    QApplication::setQuitOnLastWindowClosed(false);
    quillo::installScrollBarTheme(app);

    int status = 0;
    {
        // A second copy ends here with status 0.
        quillo::QuilloApp::Options options;
        // A volume list stands in for the machine's mounts: its changes stand for theirs.
        const bool listedVolumes = qEnvironmentVariableIsSet(quillo::VolumeListFile::kVariable);
        if (listedVolumes)
            options.volumes = quillo::VolumeListFile::scannerOptions(
                qEnvironmentVariable(quillo::VolumeListFile::kVariable));
        quillo::QuilloApp quillo(std::move(options));
        quillo::readReduceMotionFromDesktop();
        quillo::Theme::current().followDesktopColorScheme(QDBusConnection::sessionBus());
        std::optional<quillo::MountWatcher> mountWatcher;
        std::optional<quillo::VolumeListFile::Watcher> listWatcher;
        if (listedVolumes)
            listWatcher.emplace(qEnvironmentVariable(quillo::VolumeListFile::kVariable));
        else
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
        // Drawing the icon takes longer than showing a bare window: it waits for the first paint.
        new AfterFirstExpose(*window.windowHandle(),
                             [] { QApplication::setWindowIcon(windowIcon()); });
        quillo.finishLaunching();
        status = QApplication::exec();
    }
    return status;
}
