// The real main window's REMOTE tab fed by a fake M8: goes live, saves a picture of the window
// when given a file name, then quits through the application's event loop. Ends with status 0
// only when the M8 got its goodbye ("C" 0x00 "K" 0xFF "D") and its port was closed once the
// app's workers are done, as at the end of the real app.
//
//   quillo_remote_screenshots [picture.png] [hardware 2|3] [font mode 0-2]
//
// With "series" in place of the font mode it saves the tab in a row of states instead, as
// <prefix>-<state>.png, and ends without the goodbye check (in disk mode its eject is refused,
// so the notice shows):
//
//   quillo_remote_screenshots <prefix> <hardware 2|3> series

#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "app/QuilloApp.h"
#include "core/AppSettings.h"
#include "core/ModelWorkers.h"
#include "remote/M8Framebuffer.h"
#include "remote/M8RemoteViewModel.h"
#include "remote/M8SharpScaler.h"
#include "remote/ui/M8Monitor.h"
#include "remote/ui/M8MonitorPower.h"
#include "remote/ui/M8ScreenLayerView.h"
#include "remote/ui/RemoteView.h"
#include "support/FakeM8.h"
#include "support/InjectedVolumes.h"
#include "support/LooksAtRest.h"
#include "support/Wait.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include "../M8RemoteFixture.h"
#include <sys/file.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace quillo;

// Whether the M8's screen in `window`, where it shows, draws what its framebuffer holds now.
bool screenCaughtUp(QWidget &window)
{
    auto *layer = window.findChild<M8ScreenLayerView *>();
    if (!layer || !layer->isVisible() || layer->frame().isNull())
        return true;
    const auto *framebuffer = dynamic_cast<const M8Framebuffer *>(layer->framebuffer().get());
    if (!framebuffer)
        return true;
    const M8Framebuffer::State held = framebuffer->state();
    const QImage source = M8Framebuffer::makeQImage(held.width, held.height, held.pixels.data());
    return M8SharpScaler::scale(source, layer->frame().size()) == layer->frame();
}

int fail(const char *why)
{
    std::fprintf(stderr, "quillo_remote_screenshots: %s\n", why);
    return 1;
}

// Lets the window settle (layouts and paints, eased looks and the monitor's power transition come
// to rest, the M8's screen showing what the framebuffer holds), then saves it.
bool shoot(QWidget &window, const QString &prefix, const QString &state)
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    if (!test::waitUntil([&] {
            const auto *monitor = window.findChild<M8Monitor *>();
            return test::looksAtRest(window) && (!monitor || !monitor->transition()) &&
                   screenCaughtUp(window);
        }))
        return false;
    QCoreApplication::processEvents();
    return window.grab().save(prefix + QLatin1Char('-') + state + QStringLiteral(".png"));
}

} // namespace

int main(int argc, char *argv[])
{
    std::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillo"));
    QApplication::setApplicationName(QStringLiteral("Quillo"));
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = QApplication::arguments();
    const QString picture = args.value(1);

    test::FakeM8::Options fakeOptions;
    fakeOptions.hardware = std::uint8_t(args.value(2, QStringLiteral("2")).toInt());
    const bool series = args.value(3) == QLatin1String("series");
    fakeOptions.fontMode = std::uint8_t(series ? 0 : args.value(3, QStringLiteral("0")).toInt());
    fakeOptions.text = "QUILLO REMOTE";
    test::FakeM8 fake(fakeOptions);

    QTemporaryDir home;
    const QString settingsFile = home.filePath(QStringLiteral("Quillo.conf"));
    {
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue(AppSettings::kOnboardingCompletedKey, true);
    }

    test::ManualDeviceWatcher *watcher = nullptr;
    test::InjectedVolumes volumes;
    QuilloApp::Options options;
    options.testHost = true;
    options.settingsFile = settingsFile;
    options.volumes = volumes.scannerOptions();
    options.makeRemote = [&watcher, series](CardRegistry &cards, AppSettings &settings) {
        auto owned = std::make_unique<test::ManualDeviceWatcher>();
        watcher = owned.get();
        M8RemoteViewModel::Options remoteOptions;
        remoteOptions.watcher = std::move(owned);
        if (series)
            remoteOptions.eject = [](const SDCard &) {
                return QtFuture::makeReadyFuture(
                    std::optional<QString>(QStringLiteral("Failed to eject: The volume is busy.")));
            };
        return std::make_unique<M8RemoteViewModel>(cards, settings, std::move(remoteOptions));
    };

    QuilloApp quillo(options);
    AppServices &services = quillo.services();
    M8RemoteViewModel &remote = services.remote;
    services.settings.setIdentifyM8OnConnect(false);
    MainWindow window(services);
    if (series)
        window.resize(1200, 820);
    window.show();
    services.settings.setMainTab(MainTab::remote);
    if (series) {
        shoot(window, picture, QStringLiteral("noM8"));
        watcher->change(test::serialMode(fake.path(), 0x100));
        shoot(window, picture, QStringLiteral("ready"));
        fake.setSilent(true);
        remote.connect();
        shoot(window, picture, QStringLiteral("connecting"));
        remote.stop();
        fake.setSilent(false);
        // Another program holds the port, once the stopped link has let it go.
        const int holder = test::holdPort(fake.path());
        if (holder < 0)
            return fail("the port could not be held");
        remote.connect();
        if (remote.state().kind != M8RemoteState::Kind::portBusy)
            return fail("the held port was not busy");
        shoot(window, picture, QStringLiteral("portBusy"));
        ::close(holder);
    } else {
        watcher->change(test::serialMode(fake.path(), 0x100));
    }
    const int answersBefore = fake.answers();
    const qsizetype redrawsBefore = fake.commands('R').size();
    remote.connect();
    if (!test::waitUntil([&] { return remote.state().kind == M8RemoteState::Kind::live; }))
        return fail("the fake M8 never went live");
    // The app asks for two redraws soon after the display starts, and the fake answers each with
    // its plain screen: the fuller screen goes after them, so that none of them draws over it.
    if (!test::waitUntil([&] { return fake.commands('R').size() >= redrawsBefore + 2; }))
        return fail("the app asked for no redraws");
    fake.send(fake.trackerScreen());

    auto *layer = window.findChild<M8ScreenLayerView *>();
    if (!layer)
        return fail("no M8 screen in the window");
    const QSize m8Screen(fake.width(), fake.height());
    const qint64 expected =
        (fake.answers() - answersBefore) * fake.screen().size() + fake.trackerScreen().size();
    if (!test::waitUntil([&] {
            return layer->isVisible() && layer->sourceSize() == m8Screen &&
                   remote.link()->receivedBytes() >= expected;
        }))
        return fail("the M8 screen was not shown");
    if (!test::waitUntil([&] { return screenCaughtUp(window); }))
        return fail("the M8 screen did not catch up with its framebuffer");
    if (series) {
        auto *view = window.findChild<RemoteView *>();
        AppSettings &settings = services.settings;
        using M8MonitorPower::Transition;
        for (const QString &appearance : {QStringLiteral("dark"), QStringLiteral("light")}) {
            settings.setAppearance(appearance);
            shoot(window, picture, QStringLiteral("live-") + appearance);
            view->setPowerStill(M8MonitorPower::Still{Transition::up, 0.3});
            shoot(window, picture, QStringLiteral("still-up-") + appearance);
            view->setPowerStill(M8MonitorPower::Still{Transition::down, 0.5});
            shoot(window, picture, QStringLiteral("still-down-") + appearance);
            view->setPowerStill(std::nullopt);
        }
        settings.setAppearance(QStringLiteral("dark"));
        settings.setM8TypeScale(M8Theme::TypeScale::xs);
        shoot(window, picture, QStringLiteral("live-xs"));
        settings.setM8TypeScale(M8Theme::TypeScale::xl);
        shoot(window, picture, QStringLiteral("live-xl"));
        settings.setM8TypeScale(M8Theme::TypeScale::md);
        fake.closeMaster();
        if (!test::waitUntil([&] { return remote.state().kind == M8RemoteState::Kind::portGone; }))
            return fail("the link did not notice the M8 going");
        shoot(window, picture, QStringLiteral("portGone"));
        if (!test::waitUntil([&] { return remote.state().kind == M8RemoteState::Kind::lost; }))
            return fail("the link was never lost");
        shoot(window, picture, QStringLiteral("lost"));
        watcher->change(test::diskMode());
        shoot(window, picture, QStringLiteral("disk"));
        const QString uuid = QStringLiteral("AB12-CD34");
        const QString mountPath = home.filePath(QStringLiteral("M8"));
        volumes.setDisk(mountPath, test::InjectedVolumes::fatCard(uuid, QStringLiteral("M8")));
        watcher->change(test::diskMode(uuid, mountPath));
        if (remote.state() != M8RemoteState::disk(M8DiskMode::mounted(uuid)))
            return fail("the card was not mounted");
        shoot(window, picture, QStringLiteral("disk-mounted"));
        remote.ejectCard();
        if (!test::waitUntil([&] { return remote.notice().has_value(); }))
            return fail("the refused eject told nothing");
        shoot(window, picture, QStringLiteral("disk-notice"));
        return 0;
    }
    if (!picture.isEmpty() && !window.grab().save(picture))
        return fail("the picture could not be saved");

    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    QApplication::exec();
    // The goodbye is waited for on a worker; the app's end waits for its workers, as here.
    ModelWorkers::waitForProcessIdle(std::chrono::milliseconds(test::kEventWaitMs));
    bool closedAtQuit = false;
    try {
        M8SerialPort::open(fake.path());
        closedAtQuit = true;
    } catch (const M8SerialPort::OpenError &) {
    }
    const QByteArray goodbye("C\x00K\xFF"
                             "D",
                             5);
    if (!test::waitUntil([&] { return fake.received().endsWith(goodbye); }))
        return fail("no goodbye at quit");
    if (!closedAtQuit)
        return fail("the port was still open at quit");
    return 0;
}
