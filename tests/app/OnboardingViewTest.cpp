/*
 * Drives the onboarding view as a user would, by clicks, keys and focus, inside an app that runs
 * in test mode with its settings in a temporary home. Most checks read what is visible, such as
 * buttons, badges and texts, and then compare it with the model or the stored settings. Answers
 * about the folder, the notifications and the cards arrive later, so the tests wait for them
 * before looking. Cards come from mounted images that a test first has to make known through
 * showVolume(). Some tests also save pictures of the steps.
 */
#include "app/onboarding/OnboardingView.h"

#include "app/NotificationPermission.h"
#include "app/QuilloApp.h"
#include "core/AppSettings.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8Badge.h"
#include "design/components/M8MetaBlock.h"
#include "design/components/M8TextButton.h"
#include "design/components/M8TextField.h"
#include "design/components/M8Toggle.h"
#include "design/components/M8WizardStepper.h"
#include "design/components/SDCardIcon.h"
#include "design/components/WrappedText.h"
#include "support/MountedCardImage.h"
#include "support/PrivateDBus.h"
#include "support/ScopedEnv.h"
#include "support/ScreenOrder.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>

namespace quillo {
namespace {

using Step = OnboardingViewModel::Step;

// Holds the temporary home, the list of volumes the app may see and the app itself, and offers
// helpers that find and operate the view's widgets.
class OnboardingViewTest : public ::testing::Test
{
protected:
    OnboardingViewTest()
    {
        // The machine's mount table, but only the cards this test mounts.
        VolumeScanner::Options volumes;
        // The lambda holds its own share of the list, so the list lives as long as any copy of the
        // provider does, whatever becomes of the fixture.
        volumes.volumesProvider = [mounts = m_mounts] {
            QList<MountedVolume> own = VolumeScanner::listVolumes();
            // Pairs with the lock in showVolume, so the list is not read while a path is being
            // added. The mount table is read before it, which keeps the lock short.
            const std::lock_guard lock(mounts->mutex);
            // While no path has been added everything is removed, so a card that happens to be in
            // the machine does not show up in a test.
            own.removeIf(
                [&](const MountedVolume &v) { return !mounts->points.contains(v.mountPath); });
            return own;
        };
        m_app = std::make_unique<QuilloApp>(
            QuilloApp::Options{.testHost = true,
                               .settingsFile = m_home.path(QStringLiteral("Quillo.conf")),
                               .volumes = volumes});
    }

    // Lets the app see the volume mounted at `point`.
    void showVolume(const QString &point)
    {
        const std::lock_guard lock(m_mounts->mutex);
        m_mounts->points.append(point);
    }

    AppSettings &settings() { return m_app->services().settings; }

    // The view over a model whose notification state comes from `bus` (none: no bus at all).
    std::unique_ptr<OnboardingView> makeView(std::optional<QDBusConnection> bus = std::nullopt)
    {
        // Without a bus the named connection does not exist, so the notification state ends up as
        // off.
        auto *permission =
            new NotificationPermission(bus.value_or(QDBusConnection(QStringLiteral("no-bus"))));
        auto view = std::make_unique<OnboardingView>(
            m_app->services(), new OnboardingViewModel(settings(), permission));
        // A fixed size keeps the layout and the saved pictures the same from run to run.
        view->resize(1085, 700);
        view->show();
        // An ASSERT cannot be used here, because it returns without a value and this function
        // returns the view.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }

    // The visible text button titled `title`, or nullptr.
    static M8TextButton *button(const QWidget &view, const QString &title)
    {
        // Hidden buttons are passed over, so a button belonging to a state that is not showing
        // reads as missing.
        for (M8TextButton *candidate : view.findChildren<M8TextButton *>())
            if (candidate->title() == title && candidate->isVisibleTo(&view))
                return candidate;
        return nullptr;
    }

    // The titles come in the order of the widget tree, not by position on the screen. The footer
    // check relies on the footer's buttons coming last.
    static QStringList visibleButtons(const QWidget &view)
    {
        QStringList titles;
        for (M8TextButton *candidate : view.findChildren<M8TextButton *>())
            if (candidate->isVisibleTo(&view))
                titles.append(candidate->title());
        return titles;
    }

    static QStringList badges(const QWidget &view)
    {
        QStringList texts;
        for (M8Badge *badge : view.findChildren<M8Badge *>())
            if (badge->isVisibleTo(&view))
                texts.append(badge->displayedText());
        return texts;
    }

    // The whole text has to match, not a part of it, and only the two text widgets are asked, so
    // badges and buttons do not count.
    static bool showsText(const QWidget &view, const QString &text)
    {
        for (QWidget *widget : view.findChildren<QWidget *>()) {
            if (!widget->isVisibleTo(&view))
                continue;
            if (auto *line = qobject_cast<LineText *>(widget); line && line->text() == text)
                return true;
            if (auto *wrapped = qobject_cast<WrappedText *>(widget);
                wrapped && wrapped->text() == text)
                return true;
        }
        return false;
    }

    static void click(QWidget *widget)
    {
        // button() returns nullptr when nothing matches, and this turns that into a test failure
        // before the widget is used. It leaves only this helper; the calling test goes on.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // Runs `act` on the folder chooser once it is open.
    static void whenChooserOpens(const std::function<void(QFileDialog &)> &act)
    {
        // The chooser is modal, so the click that opens it does not return until it is closed.
        // This helper therefore has to be called before the click, and the timer acts from inside
        // the chooser's own event loop.
        auto *poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
            auto *panel = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!panel || !panel->isVisible())
                return;
            // Stopped before acting, so that events handled during the action cannot run it a
            // second time.
            poll->stop();
            poll->deleteLater();
            act(*panel);
        });
        poll->start(10);
    }

    // Sends the key where a real keyboard would, to the focused widget, and falls back to the view
    // when nothing has the focus.
    static void pressReturn(QWidget &view)
    {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &view,
                        Qt::Key_Return);
    }

    // Saves the view as gallery/onboarding-<name>.png beside the test program.
    static void picture(QWidget &view, const QString &name)
    {
        // Lets pending layout and updates happen first, so the picture shows the step as it has
        // settled.
        QCoreApplication::processEvents();
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/gallery");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file =
            folder + QStringLiteral("/onboarding-") + name + QStringLiteral(".png");
        EXPECT_TRUE(view.grab().save(file)) << file.toStdString();
    }

    // Declared in the order they depend on each other: the folder, then HOME pointing to it, then
    // the volumes, then the app. Destruction runs backwards, so the app is gone before HOME is
    // restored and the folder removed.
    test::TestTree m_home;
    test::ScopedEnv m_homeVariable{"HOME", QFile::encodeName(m_home.root())};
    // The mount points the app may see, together with the lock that guards them.
    struct Mounts {
        std::mutex mutex;
        QStringList points;
    };
    std::shared_ptr<Mounts> m_mounts = std::make_shared<Mounts>();
    std::unique_ptr<QuilloApp> m_app;
};

// The view holds the keys from the start, so Return works, but it only holds the controls: Tab
// goes round them and never stops on the view itself.
TEST_F(OnboardingViewTest, TabGoesRoundTheControlsAndPassesTheViewBy)
{
    const auto view = makeView();
    // Focus is only given to widgets of the active window, so the test waits for that before it
    // asks who has it.
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // The focus starts on the step's first stop, which reads the step.
    QWidget *first = QApplication::focusWidget();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, view.get());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(first)
                    ->text(QAccessible::Name)
                    .startsWith(QStringLiteral("Step 1 of 4: WELCOME TO QUILLO.")));
    // The stops reached by Tab until it comes round again; the checks below look at this list.
    const QList<QWidget *> round = test::tabRound();
    EXPECT_FALSE(round.contains(view.get()));
    // The stepper shows progress and offers no jumps: none of its steps is a stop.
    for (QWidget *stop : round)
        EXPECT_FALSE(view->findChild<M8WizardStepper *>()->isAncestorOf(stop))
            << stop->accessibleName().toStdString();
    // Shows that the round did reach the footer, since an empty list would pass the checks above
    // as well.
    EXPECT_TRUE(round.contains(button(*view, QStringLiteral("Next →"))));
}

TEST_F(OnboardingViewTest, WalksThroughTheStepsWithTheFooterAndReturn)
{
    const auto view = makeView();
    auto *stepper = view->findChild<M8WizardStepper *>();
    ASSERT_NE(stepper, nullptr);
    QSignalSpy finished(view.get(), &OnboardingView::finished);

    // What one step has to show, in the order the steps are walked.
    struct Expected {
        Step step;
        QString counter;
        QStringList buttons; // the footer's, left to right, after the step's own
    };
    const QStringList middle{QStringLiteral("← Back"), QStringLiteral("Skip Setup"),
                             QStringLiteral("Next →")};
    // The last step has no Skip Setup, and Finish takes the place of Next.
    const Expected steps[] = {
        {Step::welcome, QStringLiteral("STEP 1 / 4"), middle},
        {Step::folder, QStringLiteral("STEP 2 / 4"), middle},
        {Step::notifications, QStringLiteral("STEP 3 / 4"), middle},
        {Step::connect,
         QStringLiteral("STEP 4 / 4"),
         {QStringLiteral("← Back"), QStringLiteral("Finish")}},
    };
    for (const Expected &e : steps) {
        SCOPED_TRACE(e.counter.toStdString());
        ASSERT_EQ(view->model().step(), e.step);
        EXPECT_TRUE(showsText(*view, e.counter));
        // The stepper counts from zero in the same order as the Step values, so the two can be
        // compared as numbers.
        EXPECT_EQ(stepper->current(), static_cast<int>(e.step));
        const QStringList shown = visibleButtons(*view);
        // Compares only the tail of the list, since a step may have buttons of its own. With one
        // of those before a footer of three, four are shown and mid(1) leaves the footer.
        EXPECT_EQ(shown.mid(shown.size() - e.buttons.size()), e.buttons);
        auto *back = button(*view, QStringLiteral("← Back"));
        EXPECT_EQ(back->isEnabled(), e.step != Step::welcome);
        // The dimming comes from an opacity effect and not from the disabled state, so it is
        // checked separately.
        auto *dimming = qobject_cast<QGraphicsOpacityEffect *>(back->graphicsEffect());
        ASSERT_NE(dimming, nullptr);
        EXPECT_EQ(dimming->opacity(), e.step == Step::welcome ? 0.4 : 1.0);
        // On the last step Return would finish the onboarding, and the checks below still need it
        // open.
        if (e.step != Step::connect)
            pressReturn(*view);
    }

    // Back and Next from the footer; the indicator offers no jumps.
    click(button(*view, QStringLiteral("← Back")));
    EXPECT_EQ(view->model().step(), Step::notifications);
    // A click on the first step of the indicator would go to welcome if it were a jump.
    click(stepper->stepButton(0));
    EXPECT_EQ(view->model().step(), Step::notifications);
    click(button(*view, QStringLiteral("Next →")));
    EXPECT_EQ(view->model().step(), Step::connect);

    // The toggle changes the model only; Return on the last step finishes and stores it.
    auto *toggle = view->findChild<M8Toggle *>();
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->isOn());
    click(toggle);
    // The choice stays in the model until the end; only finishing or skipping writes it to the
    // settings.
    EXPECT_TRUE(view->model().autoBackupOnConnect());
    EXPECT_FALSE(settings().autoBackupOnConnect());
    EXPECT_TRUE(finished.isEmpty());
    pressReturn(*view);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(settings().autoBackupOnConnect());
    EXPECT_TRUE(settings().onboardingCompleted());
}

// Each step as it shows, from Return on the view or from the footer's Next and Back, takes the
// focus to its first stop, whose name reads where the step is, its title and what it says.
TEST_F(OnboardingViewTest, EachStepShowsOnAStopThatReadsItsTitleAndText)
{
    const auto view = makeView();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // The rows build on each other: each starts where the one before it ended, going from step 1
    // up to step 4 and back down to step 1.
    const struct {
        const char *press; // a footer button, else Return on the view
        QString starts;
        QString says;
    } steps[] = {
        {nullptr, "Step 2 of 4: Folder. Choose where your backups are stored.",
         "An external drive keeps your backups safe when this computer fails."},
        {"Next →", "Step 3 of 4: Notifications. Get a notification", "handy with auto-backup."},
        {"Next →", "Step 4 of 4: Connect. Connect your M8 via USB",
         "Its SD card then shows up under BACKUP."},
        {"← Back", "Step 3 of 4: Notifications. ", "finishes or fails"},
        {"← Back", "Step 2 of 4: Folder. ", "Choose where your backups are stored."},
        {"← Back", "Step 1 of 4: WELCOME TO QUILLO. Backs up the SD card",
         "Three quick steps: backup folder, notifications, your M8."},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.starts.toStdString());
        if (step.press) {
            M8TextButton *footer = button(*view, QString::fromUtf8(step.press));
            ASSERT_NE(footer, nullptr);
            // With the focus on the footer button, the Return below presses that button. In the
            // first row the focus is still on the step's first stop.
            footer->setFocus(Qt::TabFocusReason);
        }
        // Records each widget that receives the focus during the key press, so a detour shows even
        // if the focus ends up in the right place.
        QList<QWidget *> moves;
        const QMetaObject::Connection watch = QObject::connect(
            qApp, &QApplication::focusChanged, [&](QWidget *, QWidget *now) { moves << now; });
        pressReturn(*view);
        // The watcher refers to a list that ends with this round, so it has to be disconnected
        // before the next one.
        QObject::disconnect(watch);
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // Straight to the new step's first stop, through nothing on the way.
        EXPECT_EQ(moves, QList<QWidget *>{focused});
        EXPECT_TRUE(view->isAncestorOf(focused));
        // The scroll area holds the content of the step while the footer lies outside it, so its
        // first stop belongs to the step.
        auto *area = view->findChild<QScrollArea *>();
        ASSERT_NE(area, nullptr);
        // value(0) gives nullptr for an empty list, so a step without stops fails the comparison
        // instead of reading past the end.
        EXPECT_EQ(KeyboardFocus::tabStops(*area->widget()).value(0), focused)
            << "the step's first stop";
        const QString told =
            QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name);
        EXPECT_TRUE(told.startsWith(step.starts)) << told.toStdString();
        EXPECT_TRUE(told.contains(step.says)) << told.toStdString();
    }
}

TEST_F(OnboardingViewTest, SkipSetupStoresTheCurrentChoiceAndCompletes)
{
    // Both values are tried, because a skip that wrote a fixed value would pass with one of them.
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored);
        settings().setAutoBackupOnConnect(stored);
        // The first round leaves this flag set, so without the reset the second round would prove
        // nothing.
        settings().setOnboardingCompleted(false);
        // Made after the setting was stored, as the model takes its starting value from there.
        const auto view = makeView();
        QSignalSpy finished(view.get(), &OnboardingView::finished);
        click(button(*view, QStringLiteral("Skip Setup")));
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(settings().autoBackupOnConnect(), stored);
        EXPECT_TRUE(settings().onboardingCompleted());
    }
}

TEST_F(OnboardingViewTest, EachStepShowsItsContent)
{
    const auto view = makeView();
    EXPECT_TRUE(showsText(*view, QStringLiteral("WELCOME TO QUILLO")));
    picture(*view, QStringLiteral("1-welcome"));

    // The folder's facts arrive after the path; a folder not made yet on this computer's disk.
    view->model().next();
    // Checked without waiting, because the path has to be there before the facts are read.
    EXPECT_TRUE(showsText(*view, m_home.path(QStringLiteral("Backups"))));
    EXPECT_TRUE(showsText(
        *view,
        QStringLiteral("An external drive keeps your backups safe when this computer fails.")));
    auto *free = view->findChild<M8MetaBlock *>();
    ASSERT_NE(free, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return view->model().folder().freeBytes.has_value(); }));
    // The number depends on the disk, so the same formatting function gives the expected text. The
    // next check makes sure it is a real value and not the dash for unknown.
    EXPECT_EQ(free->value(), OnboardingView::freeSpaceText(view->model().folder().freeBytes));
    EXPECT_NE(free->value(), QStringLiteral("—"));
    // Whether the disk is internal depends on the machine, and it may not be known at all. In that
    // case no badge may claim either.
    const std::optional<bool> internal = view->model().folder().isInternal;
    if (internal)
        EXPECT_TRUE(badges(*view).contains(*internal ? QStringLiteral("INTERNAL DISK")
                                                     : QStringLiteral("EXTERNAL DRIVE")));
    else
        EXPECT_TRUE(badges(*view).isEmpty());
    picture(*view, QStringLiteral("2-folder"));

    // No bus: nothing answers.
    view->model().next();
    ASSERT_TRUE(test::waitUntil([&] { return badges(*view).contains("NOTIFICATIONS OFF"); }));
    EXPECT_TRUE(
        showsText(*view, QStringLiteral("No notification service answers on this desktop.")));
    // The button is shown only where a settings program is installed, so either outcome can be
    // right on a given machine.
    EXPECT_EQ(button(*view, QStringLiteral("Open Notification Settings")) != nullptr,
              NotificationPermission::canOpenSystemSettings());
    picture(*view, QStringLiteral("3-notifications-off"));

    view->model().next();
    // No volume was added to the list in this test, so the app sees no card and keeps waiting.
    EXPECT_TRUE(badges(*view).contains(QStringLiteral("WAITING FOR M8…")));
    auto *icon = view->findChild<SDCardIcon *>();
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->isConnected());
    // The text field belongs to the naming form, which needs a card to name.
    EXPECT_EQ(view->findChild<M8TextField *>(), nullptr);
    picture(*view, QStringLiteral("4-connect-waiting"));
}

TEST_F(OnboardingViewTest, ChoosingAFolderOnAnExternalDriveShowsItsBadgeOnTheSameStep)
{
    if (const QString reason = test::MountedCardImage::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    test::MountedCardImage drive(m_home.path(QStringLiteral("drive.img")),
                                 QStringLiteral("ONBDRIVE"));
    ASSERT_TRUE(drive.ok());
    const QString chosen = drive.mountPoint() + QStringLiteral("/Quillo");
    ASSERT_TRUE(QDir().mkpath(chosen));

    const auto view = makeView();
    view->model().next();
    // Lets the first reading finish, so the step has settled on the default folder before the
    // chooser is used.
    ASSERT_TRUE(test::waitUntil([&] { return view->model().folder().freeBytes.has_value(); }));

    // A cancelled chooser keeps the folder; the chosen one is read at once.
    whenChooserOpens([](QFileDialog &panel) { panel.reject(); });
    click(button(*view, QStringLiteral("Choose Folder…")));
    EXPECT_EQ(view->model().folder().path, m_home.path(QStringLiteral("Backups")));

    // Set from inside the chooser. The click returns only after the chooser has closed, so the
    // flag can be checked right after it and shows that the chooser really opened.
    bool accepted = false;
    whenChooserOpens([&](QFileDialog &panel) {
        panel.selectFile(chosen);
        // QFileDialog declares accept as protected, so it is called by its name through the
        // meta-object.
        QMetaObject::invokeMethod(&panel, "accept");
        accepted = true;
    });
    click(button(*view, QStringLiteral("Choose Folder…")));
    ASSERT_TRUE(accepted);
    EXPECT_EQ(settings().backupBaseDirPath(), chosen);
    EXPECT_EQ(view->model().step(), Step::folder);
    // Waits for both, since the path changes at once and the facts follow; the path alone would
    // let the badge be checked too early.
    ASSERT_TRUE(test::waitUntil([&] {
        return view->model().folder().path == chosen &&
               view->model().folder().isInternal.has_value();
    }));
    EXPECT_TRUE(showsText(*view, chosen));
    // Compares the whole list, so a badge left over from the default folder would fail here.
    EXPECT_EQ(badges(*view), QStringList{QStringLiteral("EXTERNAL DRIVE")});
    EXPECT_EQ(view->findChild<M8Badge *>()->tone(), M8Tone::ok);
    picture(*view, QStringLiteral("2-folder-external"));
}

TEST_F(OnboardingViewTest, TheNotificationStepFollowsTheService)
{
    QString whyNot;
    const auto bus = test::PrivateDBus::start(&whyNot);
    if (!bus)
        GTEST_SKIP() << whyNot.toStdString();
    QDBusConnection server = bus->connect();
    // The name is taken before the view is made, so the first answer the step gets already finds
    // the service.
    ASSERT_TRUE(server.registerService(NotificationPermission::kServiceName));

    // The view gets a connection of its own on the same private bus, apart from the one that owns
    // the name.
    const auto view = makeView(bus->connect());
    view->model().next();
    view->model().next();
    ASSERT_TRUE(test::waitUntil([&] { return badges(*view).contains("NOTIFICATIONS ON"); }));
    // With notifications on there is nothing left to ask for, so the button must be gone.
    EXPECT_EQ(button(*view, QStringLiteral("Allow Notifications")), nullptr);
    picture(*view, QStringLiteral("3-notifications-on"));

    // The service goes; coming back to the step reads it again.
    ASSERT_TRUE(server.unregisterService(NotificationPermission::kServiceName));
    // Releasing the name alone does not change the state. Showing the step again starts a new
    // refresh, and that one finds the service gone.
    click(button(*view, QStringLiteral("← Back")));
    click(button(*view, QStringLiteral("Next →")));
    ASSERT_TRUE(test::waitUntil([&] { return badges(*view).contains("NOTIFICATIONS OFF"); }));
}

// The notification state's controls are replaced when the answer comes; a focused one hands the
// focus on instead of taking it away from the view.
TEST_F(OnboardingViewTest, TheNotificationAnswerKeepsTheFocusInTheView)
{
    const auto view = makeView();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->model().next();
    view->model().next();
    // The button is there until the answer comes, so it has to be found and focused before
    // anything lets events run.
    M8TextButton *allow = button(*view, QStringLiteral("Allow Notifications"));
    ASSERT_NE(allow, nullptr);
    allow->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return badges(*view).contains("NOTIFICATIONS OFF"); }));
    // Carries out deletions that are still pending. Only when the old button is really gone does
    // it show whether the focus was handed on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(view->isAncestorOf(focused));
}

TEST_F(OnboardingViewTest, NamesACardThatIsPluggedIn)
{
    // Mounting an image is not possible everywhere, so the test is skipped with the reason instead
    // of failing.
    if (const QString reason = test::MountedCardImage::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    test::MountedCardImage image(m_home.path(QStringLiteral("card.img")), QStringLiteral("M8ONB"));
    ASSERT_TRUE(image.ok());
    ASSERT_TRUE(QDir().mkpath(image.mountPoint() + QStringLiteral("/System")));
    QFile startup(image.mountPoint() + QStringLiteral("/System/STARTUP.m8s"));
    ASSERT_TRUE(startup.open(QIODevice::WriteOnly));
    // The length of 10 includes the zero byte that ends the nine letters, so the file begins with
    // the text and that byte.
    startup.write(QByteArray("M8VERSION", 10));
    startup.close();
    // Until this call the provider leaves the image out. It comes after the files are written, so
    // the card is complete when the app first sees it.
    showVolume(image.mountPoint());

    const auto view = makeView();
    // Three moves lead from the first step to the last, where the card is shown.
    for (int i = 0; i < 3; ++i)
        view->model().next();

    // The scan finds the card: the status names it and the naming form is offered.
    ASSERT_TRUE(test::waitUntil(
        [&] { return badges(*view).contains(QStringLiteral("M8 DETECTED · M8ONB")); }));
    EXPECT_TRUE(view->findChild<SDCardIcon *>()->isConnected());
    auto *field = view->findChild<M8TextField *>();
    ASSERT_NE(field, nullptr);
    // The volume name is only a hint in an empty field; it does not count as a typed name, so Save
    // stays off.
    EXPECT_EQ(field->prompt(), QStringLiteral("M8ONB"));
    auto *save = button(*view, QStringLiteral("Save"));
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled());

    // Only spaces keep Save off; Return in the field neither saves nor finishes.
    QSignalSpy finished(view.get(), &OnboardingView::finished);
    auto *edit = field->findChild<QLineEdit *>();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("   "));
    EXPECT_FALSE(save->isEnabled());
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(finished.isEmpty());
    // The naming is still open, so Return did not save the spaces or drop the card.
    EXPECT_TRUE(view->model().naming().has_value());

    // The form's stops come in Tab order where it shows: before the auto-backup row below it.
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto *area = view->findChild<QScrollArea *>();
    ASSERT_NE(area, nullptr);
    // The helper returns the stops whose place in the Tab order does not fit their place on the
    // screen, so an empty list means the two agree.
    EXPECT_EQ(test::againstTheScreen(KeyboardFocus::tabStops(*area->widget())), QStringList{});

    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("Studio"));
    EXPECT_TRUE(save->isEnabled());
    picture(*view, QStringLiteral("4-connect-naming"));
    // Saved from Save: the focus stays in its place in the step, not on the footer or beyond.
    const QList<QWidget *> before = KeyboardFocus::tabStops(*area->widget());
    // Save is pressed by keyboard and not by a call, because the place of the focus afterwards is
    // what is being tested.
    save->setFocus(Qt::TabFocusReason);
    QTest::keyClick(save, Qt::Key_Return);
    EXPECT_TRUE(finished.isEmpty());
    // Saving removes the form along with the button that had the focus, so the focus is looked at
    // only after the field is gone.
    ASSERT_TRUE(test::waitUntil([&] { return view->findChild<M8TextField *>() == nullptr; }));
    QWidget *kept = QApplication::focusWidget();
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(area->widget()->isAncestorOf(kept));
    // The focus should take the place Save had, or the last stop if fewer are left. With Save at 2
    // and two stops remaining, the smaller of 2 and 1 gives 1.
    EXPECT_EQ(KeyboardFocus::tabStops(*area->widget()).indexOf(kept),
              std::min(before.indexOf(save), KeyboardFocus::tabStops(*area->widget()).size() - 1));

    // Built from the image's own data to get the set folder name under which the view has to have
    // stored the label.
    const SDCard card{image.mountPoint(), QStringLiteral("M8ONB"), image.uuid(), SDCard::Kind::m8};
    EXPECT_EQ(settings().backupSetLabel(card.setFolderName()), QStringLiteral("Studio"));
    EXPECT_EQ(view->model().naming(), std::nullopt);
    // The badge shows the label in capitals, while the settings keep it as it was typed.
    ASSERT_TRUE(test::waitUntil(
        [&] { return badges(*view).contains(QStringLiteral("M8 DETECTED · STUDIO")); }));
    ASSERT_TRUE(test::waitUntil([&] { return view->findChild<M8TextField *>() == nullptr; }));
    picture(*view, QStringLiteral("4-connect-named"));

    // With no card being named, Return finishes.
    view->setFocus();
    // The same key did not finish while a card was being named, so this is the first and only time
    // the signal is sent.
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(finished.count(), 1);
}

// What a step shows beside its prompt is read with it: the backup folder and its free space,
// the notification state, the card's status.
TEST_F(OnboardingViewTest, TheStepsFactsAreReadByTheirFirstStop)
{
    const auto view = makeView();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // Looks the stop up again on each call, since the content changes with the step and a widget
    // kept from before might be gone. Without any stop it gives an empty text, and the checks fail
    // with that.
    const auto firstStopName = [&] {
        auto *area = view->findChild<QScrollArea *>();
        QWidget *first = KeyboardFocus::tabStops(*area->widget()).value(0);
        return first ? QAccessible::queryAccessibleInterface(first)->text(QAccessible::Name)
                     : QString();
    };
    view->model().next();
    EXPECT_TRUE(
        firstStopName().contains(QStringLiteral("Backup folder: ") + view->model().folder().path))
        << firstStopName().toStdString();
    // Holds before the facts arrive as well as after: without a value the formatting function
    // gives the dash, and the stop has to read the same.
    EXPECT_TRUE(firstStopName().contains(
        QStringLiteral("Free: ") + OnboardingView::freeSpaceText(view->model().folder().freeBytes)))
        << firstStopName().toStdString();

    view->model().next();
    // Before the answer the step still shows an earlier state, so reading the name at once would
    // test the wrong text.
    ASSERT_TRUE(test::waitUntil([&] { return badges(*view).contains("NOTIFICATIONS OFF"); }));
    // The state is expected at the very end of the name, after the step's title and text.
    EXPECT_TRUE(firstStopName().endsWith(
        "NOTIFICATIONS OFF. No notification service answers on this desktop."))
        << firstStopName().toStdString();

    view->model().next();
    EXPECT_TRUE(firstStopName().endsWith(QStringLiteral("WAITING FOR M8…")))
        << firstStopName().toStdString();
}

TEST(OnboardingViewTextTest, CardStatusNamesTheLabelOrTheVolume)
{
    test::TestTree tree;
    QSettings defaults(tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat);
    AppSettings settings(defaults);
    // The volume name is in small letters on purpose, so the expected "M8 CARD" shows that the
    // status turns it into capitals.
    const SDCard card{QStringLiteral("/media/u/M8"), QStringLiteral("m8 card"),
                      QStringLiteral("6BFF-9663"), SDCard::Kind::m8};
    EXPECT_EQ(OnboardingView::cardStatusText(std::nullopt, settings),
              QStringLiteral("WAITING FOR M8…"));
    EXPECT_EQ(OnboardingView::cardStatusText(card, settings),
              QStringLiteral("M8 DETECTED · M8 CARD"));
    // From here the card has both a volume name and a label, and the label has to win.
    settings.setBackupSetLabels({{card.setFolderName(), QStringLiteral("Live Rig")}});
    EXPECT_EQ(OnboardingView::cardStatusText(card, settings),
              QStringLiteral("M8 DETECTED · LIVE RIG"));

    // A missing value must not read as zero free bytes, so it has a sign of its own.
    EXPECT_EQ(OnboardingView::freeSpaceText(std::nullopt), QStringLiteral("—"));
}

} // namespace
} // namespace quillo
