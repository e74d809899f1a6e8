/*
 * Checks the Notifications, Updates, About and Advanced settings sections through their widgets,
 * finding rows by label and comparing the text a user would read. Outside services are replaced by
 * a private D-Bus, a loopback HTTP server and shell scripts that act as rsync; one test uses the
 * system's own rsync and skips without it. Tests of the first three sections create an updater,
 * pass it to makeView and then select a section. The Advanced tests build their section directly
 * and let its background probes settle before reading results, since a changed rsync path starts a
 * new probe.
 */
#include "app/settings/SettingsSections.h"

#include "app/NotificationPermission.h"
#include "app/OpenSourceNoticesSheet.h"
#include "app/UpdaterController.h"
#include "app/settings/AdvancedSection.h"
#include "app/settings/SettingsRows.h"
#include "app/settings/SettingsView.h"
#include "core/AppSettings.h"
#include "core/AppVersion.h"
#include "core/ModelWorkers.h"
#include "core/OperationLock.h"
#include "core/RsyncLocations.h"
#include "design/components/LineText.h"
#include "design/components/M8AccentButton.h"
#include "design/components/M8Badge.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Segmented.h"
#include "design/components/M8SettingsRow.h"
#include "design/components/M8Toggle.h"
#include "design/components/WrappedText.h"
#include "keys/KeyMapStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/PrivateDBus.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QFile>
#include <QGuiApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quillo {
namespace {

using Tag = SettingsSectionTag;

// Gives what the user can read: a hidden description counts as none. A missing row also yields an
// empty string, so a comparison with expected text fails instead of crashing.
QString description(M8SettingsRow *row)
{
    return row && row->descriptionText() && !row->descriptionText()->isHidden()
               ? row->descriptionText()->text()
               : QString();
}

// Holds what the tests share but no view, because each test first sets up its own updater and, for
// notifications, its own permission object.
class SettingsSectionsTest : public ::testing::Test
{
protected:
    SettingsSectionsTest()
        : defaults(tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat),
          settings(defaults), keys(defaults)
    {}

    // Starts from the view's existing hooks and replaces only some, so the others keep their
    // behaviour. The updater is passed by reference and the tests declare it before the view, so
    // it outlives it.
    std::unique_ptr<SettingsView>
    makeView(UpdaterController &updater,
             std::function<std::unique_ptr<NotificationPermission>()> permission = {})
    {
        auto view = std::make_unique<SettingsView>(settings, updater, lock, keys);
        SettingsView::Hooks hooks = view->hooks();
        // Links are recorded in the fixture instead of being opened in a browser.
        hooks.openURL = [this](const QUrl &url) { opened.append(url); };
        // An empty factory leaves the view's own way of making the permission object in place.
        if (permission)
            hooks.makePermission = std::move(permission);
        view->setHooks(hooks);
        return view;
    }
    // Searches only the section on display, so selectSection has to come first.
    M8SettingsRow *row(SettingsView &view, const char *label)
    {
        return settingsRows::findRow(view.sectionContent(), QString::fromUtf8(label));
    }

    // The settings file lies inside the tree, and the settings and key map are built on it, so the
    // tree is declared first and destroyed last.
    test::TestTree tree;
    QSettings defaults;
    AppSettings settings;
    OperationLock lock;
    KeyMapStore keys;
    QList<QUrl> opened;
};

// ---- Notifications ---------------------------------------------------------------------------

TEST_F(SettingsSectionsTest, NotificationsShowWhatTheBusSaysAndAskAgainWhenActive)
{
    QString whyNot;
    // A bus of its own keeps the result independent of the notification server on the machine
    // running the test. Where no such bus can be started, the test is skipped with the reason.
    const auto bus = test::PrivateDBus::start(&whyNot);
    if (!bus)
        GTEST_SKIP() << whyNot.toStdString();
    UpdaterController updater(settings);
    auto view = makeView(
        updater, [&bus] { return std::make_unique<NotificationPermission>(bus->connect()); });
    view->selectSection(Tag::notifications);
    NotificationPermission &permission = view->notificationPermission();
    M8SettingsRow *status = row(*view, "Desktop notifications");
    ASSERT_NE(status, nullptr);
    // These three widgets are fetched once and checked in each state, so the row has to switch
    // their text and visibility rather than build new ones.
    auto *badge = status->control()->findChild<M8Badge *>();
    auto *action = status->control()->findChild<M8AccentButton *>();
    auto *allowedText = status->control()->findChild<LineText *>();
    // Begins with a space because it is appended to the sentence each switch already has.
    const QString note = QStringLiteral(" Only works when the desktop allows notifications.");

    // Before the first answer: the neutral badge and no button.
    EXPECT_EQ(badge->text(), "CHECKING…");
    EXPECT_EQ(badge->tone(), M8Tone::neutral);
    EXPECT_FALSE(badge->isUppercased());
    EXPECT_TRUE(action->isHidden());

    // No server: off, with the note under both notice switches.
    ASSERT_TRUE(test::waitUntil(
        [&] { return permission.state() != NotificationPermission::State::unknown; }));
    // An answer that nobody owns the notification service counts as denied, which differs from the
    // unknown state before the first answer.
    EXPECT_EQ(permission.state(), NotificationPermission::State::denied);
    EXPECT_EQ(badge->text(), "NOTIFICATIONS ARE OFF ON THIS DESKTOP");
    EXPECT_FALSE(badge->isHidden());
    EXPECT_TRUE(allowedText->isHidden());
    // Whether a settings page can be opened depends on the desktop running the test, so the
    // expected visibility is computed. Title, icon and warning tone are checked only where the
    // button is offered.
    EXPECT_EQ(action->isHidden(), !NotificationPermission::canOpenSystemSettings());
    if (!action->isHidden()) {
        EXPECT_EQ(action->title(), "Open Notification Settings");
        EXPECT_EQ(action->systemImage(), "gear");
        EXPECT_EQ(badge->tone(), M8Tone::warn);
    }
    EXPECT_EQ(description(status),
              "The desktop decides whether Quillo may show notifications at all.");
    EXPECT_EQ(description(row(*view, "Completion")), "Notify when a backup finishes." + note);
    EXPECT_EQ(description(row(*view, "Failure")), "Alert if any backup fails. Recommended." + note);
    // The switches stay usable.
    EXPECT_TRUE(row(*view, "Completion")->control()->isEnabled());

    // A server appears; the application comes back to the front: asked again.
    QDBusConnection server = bus->connect();
    // Owning the service name is enough to count as a server here; nothing has to answer real
    // notification calls.
    ASSERT_TRUE(server.registerService(NotificationPermission::kServiceName));
    // The signal is emitted by hand in place of a real focus change, which a test run cannot count
    // on.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(test::waitUntil(
        [&] { return permission.state() == NotificationPermission::State::allowed; }));
    EXPECT_TRUE(badge->isHidden());
    EXPECT_TRUE(action->isHidden());
    EXPECT_FALSE(allowedText->isHidden());
    EXPECT_TRUE(allowedText->text().endsWith("Allowed on this desktop"));
    EXPECT_EQ(description(status), "The desktop shows Quillo's notifications.");
    EXPECT_EQ(description(row(*view, "Completion")), "Notify when a backup finishes.");

    // After leaving the section, becoming active asks nothing.
    view->selectSection(Tag::general);
    // With the name released, a new query would turn the state to denied. A state that stays
    // allowed therefore shows, together with the spy's zero, that nothing was asked.
    ASSERT_TRUE(server.unregisterService(NotificationPermission::kServiceName));
    // Created after the earlier queries, so it counts only refreshes from here on. The permission
    // object is still valid because it belongs to the view, not to the section just left.
    QSignalSpy refreshes(&permission, &NotificationPermission::refreshed);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes.count(), 0);
    EXPECT_EQ(permission.state(), NotificationPermission::State::allowed);
}

// ---- Updates ---------------------------------------------------------------------------------

TEST_F(SettingsSectionsTest, UpdatesWithoutAFeedAreOffAndSayWhy)
{
    UpdaterController::Options options;
    // The feed is cleared explicitly, so the outcome does not depend on an address set for the
    // build.
    options.feed = QUrl();
    UpdaterController updater(settings, options);
    auto view = makeView(updater);
    view->selectSection(Tag::updates);
    const QString noFeed =
        QStringLiteral("This build has no update feed: updates come with your package manager.");
    M8SettingsRow *automatic = row(*view, "Check for updates automatically");
    M8SettingsRow *app = row(*view, "App updates");
    EXPECT_EQ(description(automatic), noFeed);
    EXPECT_EQ(description(app), noFeed);
    EXPECT_FALSE(automatic->control()->isEnabled());
    EXPECT_FALSE(app->control()->isEnabled());
    // The firmware check asks a different source than the app's feed, so its row keeps its normal
    // text even without one.
    EXPECT_EQ(description(row(*view, "Check for M8 firmware")),
              "Once an M8 has been connected, asks Dirtywave's GitHub "
              "(github.com/Dirtywave/M8Firmware) once a day for new firmware. Nothing about you "
              "or your M8 is sent.");
}

TEST_F(SettingsSectionsTest, UpdatesFollowTheUpdaterAndCheckNowWaitsForARunningCheck)
{
    test::LoopbackHttpServer feed;
    // An empty optional means no reply is sent, so a check that has started stays in progress for
    // the rest of the test.
    feed.answer = [](const test::LoopbackHttpServer::Request &) {
        return std::optional<QByteArray>(); // never answers
    };
    ASSERT_TRUE(feed.isListening());
    UpdaterController::Options options;
    options.feed = feed.url(QStringLiteral("/feed.json"));
    // Check results go to an empty function, so no dialog can appear and block the run.
    options.present = [](const UpdaterController::CheckResult &) {};
    UpdaterController updater(settings, options);
    auto view = makeView(updater);
    view->selectSection(Tag::updates);

    const QString version = settingsRows::versionText();
    // Only the shape is checked, the app version followed by a part in brackets, because the
    // content of the brackets is not fixed here.
    EXPECT_TRUE(version.startsWith(appVersionString() + QStringLiteral(" (")));
    EXPECT_TRUE(version.endsWith(u')'));
    M8SettingsRow *automatic = row(*view, "Check for updates automatically");
    M8SettingsRow *app = row(*view, "App updates");
    // The host in the sentence comes from the feed address, here the loopback server.
    EXPECT_EQ(description(automatic), "Looks for new versions on 127.0.0.1 in the background.");
    // A new settings file starts with automatic checks off.
    EXPECT_EQ(description(app),
              "Automatic checks are off. Check manually any time. " + version + " installed.");

    auto *checkNow = qobject_cast<M8AccentButton *>(app->control());
    EXPECT_EQ(checkNow->title(), "Check Now");
    EXPECT_TRUE(checkNow->isEnabled());

    // Turning automatic checks on starts the due check; the feed never answers, so no other
    // check can start meanwhile.
    auto *toggle = qobject_cast<M8Toggle *>(automatic->control());
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_TRUE(settings.automaticallyChecksForUpdates());
    EXPECT_EQ(description(app), "Checks once a day. " + version + " installed.");
    // The updater reports that it is busy, and the button has to follow without being clicked.
    EXPECT_FALSE(updater.canCheckForUpdates());
    EXPECT_FALSE(checkNow->isEnabled());

    // The change now comes from the updater instead of the toggle, so this covers the opposite
    // direction: the switch and the sentence must follow it. The unanswered check is still
    // running, so the button is not examined again.
    updater.setAutomaticChecks(false);
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(description(app),
              "Automatic checks are off. Check manually any time. " + version + " installed.");
}

// ---- About -----------------------------------------------------------------------------------

TEST_F(SettingsSectionsTest, AboutShowsTheVersionAndOpensTheNotices)
{
    UpdaterController updater(settings);
    auto view = makeView(updater);
    view->selectSection(Tag::about);
    auto *version = qobject_cast<LineText *>(row(*view, "Version")->control());
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), settingsRows::versionText());

    // The licences come from the notices table; the font licence is not among them.
    const QString openSource = description(row(*view, "Open source"));
    EXPECT_EQ(openSource,
              "Includes open-source components under the GPL, LGPL, BSD, ISC, MIT, zlib and "
              "Unicode licenses, with full source code for the GPL parts, and sounds under "
              "CC BY-SA 3.0 and CC BY 3.0.");
    EXPECT_TRUE(description(row(*view, "Trademarks")).startsWith("Dirtywave and M8 are"));

    // Without build addresses the link buttons do nothing.
    auto *imprint = qobject_cast<M8AccentButton *>(row(*view, "Publisher")->control());
    EXPECT_EQ(imprint->title(), "Imprint");
    // The expectation is computed from the address itself, so the test holds for builds with and
    // without an imprint page.
    EXPECT_EQ(imprint->isEnabled(),
              settingsTexts::imprintPage().isValid() && !settingsTexts::imprintPage().isEmpty());

    // Without a home page the row reads a dash, not a button that does nothing.
    QWidget *homepage = row(*view, "Homepage")->control();
    if (settingsTexts::homePage().host().isEmpty()) {
        auto *dash = qobject_cast<LineText *>(homepage);
        ASSERT_NE(dash, nullptr);
        EXPECT_EQ(dash->text(), "—");
        EXPECT_EQ(dash->toolTip(), "This build has no home page");
    } else {
        EXPECT_EQ(qobject_cast<M8AccentButton *>(homepage)->title(),
                  settingsTexts::homePage().host());
    }
    // A dash is fine as plain text but tells a screen reader nothing as a button name, so no
    // visible button may carry it.
    for (M8AccentButton *button : view->findChildren<M8AccentButton *>()) {
        // The view is never shown in this test, so isVisible would be false throughout.
        // isVisibleTo asks whether the button would appear if the view did.
        if (!button->isVisibleTo(view.get()))
            continue;
        EXPECT_NE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), "—");
    }

    auto *licenses = qobject_cast<M8GhostButton *>(row(*view, "Open source")->control());
    EXPECT_FALSE(view->showsLicenses());
    QTest::mouseClick(licenses, Qt::LeftButton, {}, licenses->rect().center());
    ASSERT_TRUE(view->showsLicenses());
    OpenSourceNoticesSheet *sheet = view->licensesSheet();
    sheet->close();
    // The view drops the sheet some time after close(), so the flag is awaited; the section
    // underneath must still be About.
    ASSERT_TRUE(test::waitUntil([&] { return !view->showsLicenses(); }));
    EXPECT_EQ(view->activeSection(), Tag::about);
}

// ---- Advanced --------------------------------------------------------------------------------

// Fake rsync programs in a temporary folder.
class AdvancedSectionTest : public SettingsSectionsTest
{
protected:
    // Permissions are replaced as a whole, so without the execute bit the file exists and is
    // readable but cannot be started.
    QString program(const QString &name, const QByteArray &script, bool executable = true)
    {
        const QString path = tree.writeFile(name, script);
        QFile::setPermissions(path, executable
                                        ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                        : QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    // The quoted 'EOF' keeps the shell from expanding anything in the output. The output must end
    // with a newline, or the closing EOF would not stand on its own line. Arguments are ignored,
    // so each call prints the same text, and a non-zero status allows a program that prints a
    // valid version and still fails.
    QString printing(const QString &name, const QByteArray &output, int status = 0)
    {
        return program(name, "#!/bin/sh\ncat <<'EOF'\n" + output + "EOF\nexit " +
                                 QByteArray::number(status) + "\n");
    }
    // Both conditions are needed: a newer path can already be loaded while the probe of an older
    // one is still running. False means the wait ran out.
    static bool settled(AdvancedSection &section)
    {
        return test::waitUntil([&] {
            return section.pendingProbes() == 0 &&
                   section.rsyncInfo().kind != AdvancedSection::RsyncInfo::Kind::loading;
        });
    }
};

TEST_F(AdvancedSectionTest, VersionRowAndCapabilitiesForEachKindOfProgram)
{
    const QByteArray v313 = "rsync  version 3.1.3  protocol version 31\nCapabilities:\n";
    // The first name in the checksum list is the one the summary shows, so this text gives
    // "checksums xxh128"; output without a list gives the version alone.
    const QByteArray v327 = "rsync  version 3.2.7  protocol version 31\nChecksum list:\n"
                            "    xxh128 xxh3 xxh64 (xxhash) md5 md4 sha1 none\n";
    const QByteArray v269 = "rsync  version 2.6.9  protocol version 29\n";
    // Two lines, each with a number: the summary must take 2.6.9 from the compatibility line, not
    // 29 from the protocol.
    const QByteArray open = "openrsync: protocol version 29\nrsync version 2.6.9 compatible\n";
    const QByteArray v300 = "rsync  version 3.0.9  protocol version 30\n";
    struct Case {
        const char *name;
        QString path;
        const char *shown; // summary, or the reason in red
        // Null marks a program that yields no usable version; the loop then expects the
        // notExecutable kind and compares the reason instead of the summary.
        const char *family;
        const char *linkDest;
        const char *progress;
    };
    // The scripts are written while this array is built, so they exist before the first probe.
    // Three failures look alike but differ: "exit 1" prints a valid version yet its status
    // decides, "plain" lacks the execute bit, and "orphan" has the bit but cannot start because
    // its interpreter is missing.
    const Case cases[] = {
        {"3.1.3", printing("r313", v313), "rsync 3.1.3", "rsync 3.1", "Supported", "Supported"},
        {"3.2.7", printing("r327", v327), "rsync 3.2.7 · checksums xxh128", "rsync 3.2 or later",
         "Supported", "Supported"},
        {"2.6.9", printing("r269", v269), "rsync 2.6.9", "openrsync / Samba 2.6.9", "Supported",
         "Falls back to silent"},
        {"openrsync", printing("open", open), "rsync 2.6.9", "openrsync / Samba 2.6.9", "Supported",
         "Falls back to silent"},
        {"3.0.9", printing("r309", v300), "rsync 3.0.9", "unsupported", "Not supported",
         "Falls back to silent"},
        {"exit 1", printing("fails", v327, 1), "binary not runnable", nullptr, "Not supported",
         "Falls back to silent"},
        {"not executable", program("plain", "#!/bin/sh\n", false), "not executable at this path",
         nullptr, "Not supported", "Falls back to silent"},
        {"no interpreter", program("orphan", "#!/no/such/interpreter\n"), "binary not runnable",
         nullptr, "Not supported", "Falls back to silent"},
        {"empty", QString(), "no rsync configured", nullptr, "Not supported",
         "Falls back to silent"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings.setRsyncPath(c.path);
        // A new section for each case, so no result carries over from the previous path. The
        // program under test comes from the settings, not from the empty choice.
        AdvancedSection section(settings, RsyncChoice{});
        ASSERT_TRUE(settled(section));
        const AdvancedSection::RsyncInfo &info = section.rsyncInfo();
        if (c.family) {
            EXPECT_EQ(info.kind, AdvancedSection::RsyncInfo::Kind::loaded);
            EXPECT_EQ(info.summary, QString::fromUtf8(c.shown));
            EXPECT_EQ(AdvancedSection::familyLabel(*info.version), QString::fromUtf8(c.family));
        } else {
            EXPECT_EQ(info.kind, AdvancedSection::RsyncInfo::Kind::notExecutable);
            EXPECT_EQ(info.reason, QString::fromUtf8(c.shown));
        }
        // The two features are judged separately: 3.1.3 has both, 2.6.9 has link-dest but no
        // progress, and 3.0.9 has neither although it runs.
        EXPECT_EQ(AdvancedSection::linkDestStatus(info), QString::fromUtf8(c.linkDest));
        EXPECT_EQ(AdvancedSection::progressStatus(info), QString::fromUtf8(c.progress));
        // Neither candidate is the stored path.
        EXPECT_FALSE(
            qobject_cast<M8Segmented *>(settingsRows::findRow(&section, "rsync")->control())
                ->isSelected(0));
        EXPECT_EQ(description(settingsRows::findRow(&section, "rsync path")),
                  "Set outside these two options. Pick one above to switch.");
    }
}

TEST_F(AdvancedSectionTest, TheSystemRsyncIsTheBuiltInChoiceAndTheSegmentsSwitch)
{
    if (!isExecutableFile(QStringLiteral("/usr/bin/rsync")))
        GTEST_SKIP() << "no /usr/bin/rsync";
    const QString local = printing("local-rsync", "rsync  version 3.2.7  protocol version 31\n");
    settings.setRsyncPath(QStringLiteral("/usr/bin/rsync"));
    // Given the stored path, current() has to recognise it as the built-in program and not as a
    // custom one.
    const RsyncChoice found = RsyncChoice::current(settings.rsyncPath());
    EXPECT_EQ(found.builtInPath, QStringLiteral("/usr/bin/rsync"));
    EXPECT_EQ(found.selected, RsyncChoice::Source::builtIn);

    // The choice says custom while the settings hold the built-in path. The first segment is still
    // expected to be selected, so the stored path decides, not this argument.
    AdvancedSection section(settings, RsyncChoice{RsyncChoice::Source::custom,
                                                  QStringLiteral("/usr/bin/rsync"), local});
    ASSERT_TRUE(settled(section));
    // The local program is probed as well, and its version is needed for the Local row below.
    ASSERT_TRUE(test::waitUntil([&] { return section.homebrewRsync().has_value(); }));
    EXPECT_EQ(section.rsyncInfo().kind, AdvancedSection::RsyncInfo::Kind::loaded);
    // The installed version differs between machines, so only the beginning is compared.
    EXPECT_TRUE(section.rsyncInfo().summary.startsWith("rsync "));
    EXPECT_TRUE(section.builtInRsync().has_value());
    auto *picker = qobject_cast<M8Segmented *>(settingsRows::findRow(&section, "rsync")->control());
    EXPECT_TRUE(picker->isSelected(0));
    // The stored path is now one of the two options, so the hint about a path set elsewhere must
    // be gone.
    EXPECT_EQ(description(settingsRows::findRow(&section, "rsync path")), QString());
    EXPECT_EQ(description(settingsRows::findRow(&section, "Local")), local);
    EXPECT_EQ(qobject_cast<LineText *>(settingsRows::findRow(&section, "Local")->control())->text(),
              "rsync 3.2.7");

    // Segments are drawn parts of one widget, not buttons of their own, so the click is aimed at
    // the second option's rectangle.
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->optionRect(1).center().toPoint());
    EXPECT_EQ(settings.rsyncPath(), local);
    EXPECT_TRUE(picker->isSelected(1));
    // The new path starts another probe. Reading the summary before it settles could show the
    // system program's version or none.
    ASSERT_TRUE(settled(section));
    EXPECT_EQ(section.rsyncInfo().summary, "rsync 3.2.7");
}

TEST_F(AdvancedSectionTest, WithoutALocalRsyncItsSegmentIsDisabled)
{
    settings.setRsyncPath(QStringLiteral("/usr/bin/rsync"));
    // std::nullopt stands for no local program. The checks look only at its segment and row and at
    // the stored path, so they hold whether or not the system rsync exists.
    AdvancedSection section(settings, RsyncChoice{RsyncChoice::Source::custom,
                                                  QStringLiteral("/usr/bin/rsync"), std::nullopt});
    auto *picker = qobject_cast<M8Segmented *>(settingsRows::findRow(&section, "rsync")->control());
    EXPECT_FALSE(picker->isOptionEnabled(1));
    M8SettingsRow *local = settingsRows::findRow(&section, "Local");
    EXPECT_EQ(local->descriptionText(), nullptr);
    EXPECT_EQ(qobject_cast<LineText *>(local->control())->text(), "not installed");
    // A direct call gets past the disabled segment. With no local path to store, the setting has
    // to stay as it was.
    section.selectRsyncSource(RsyncChoice::Source::homebrew);
    EXPECT_EQ(settings.rsyncPath(), "/usr/bin/rsync");
    // Lets the running probes finish before the section goes out of scope.
    ASSERT_TRUE(settled(section));
}

TEST_F(AdvancedSectionTest, AnAnswerForAnOlderPathIsDropped)
{
    // The slow program answers only once the gate file exists.
    const QString gate = tree.path(QStringLiteral("gate"));
    const QString slow = program(
        "slow", "#!/bin/sh\nwhile [ ! -e '" + gate.toUtf8() +
                    "' ]; do sleep 0.02; done\necho 'rsync  version 3.1.3  protocol version 31'\n");
    const QString fast = printing("fast", "rsync  version 3.2.7  protocol version 31\n");
    settings.setRsyncPath(slow);
    AdvancedSection section(settings, RsyncChoice{});
    // Certain at this point, because the slow program cannot answer while the gate file is
    // missing.
    EXPECT_EQ(section.rsyncInfo().kind, AdvancedSection::RsyncInfo::Kind::loading);
    settings.setRsyncPath(fast);
    // Waits for the loaded state only. settled() would also wait for the slow probe, which cannot
    // end before the gate exists, and would run into its time limit.
    ASSERT_TRUE(test::waitUntil(
        [&] { return section.rsyncInfo().kind == AdvancedSection::RsyncInfo::Kind::loaded; }));
    // Releases the slow program, so its answer, 3.1.3, arrives after the one for the newer path.
    tree.writeFile(QStringLiteral("gate"));
    ASSERT_TRUE(settled(section));
    // Gives a late result one more chance to be delivered, so the summary is read after a wrong
    // overwrite would have happened.
    QCoreApplication::processEvents();
    EXPECT_EQ(section.rsyncInfo().summary, "rsync 3.2.7");
}

} // namespace
} // namespace quillo
