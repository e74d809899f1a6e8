/*
 * Checks how the notification state is found, how it is worded, and how the desktop's settings
 * program is opened. The state tests run against a private message bus, so a name registered or
 * released there decides the answer and the user's own session plays no part. The state starts as
 * unknown and moves when refresh() is answered, which is why nearly every check goes through the
 * refreshed() helper. The settings test swaps PATH for folders of small scripts and reads what
 * they wrote.
 */
#include "app/NotificationPermission.h"

#include "support/PrivateDBus.h"
#include "support/ScopedEnv.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QDBusConnectionInterface>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillo::notification_permission {
namespace {

using State = OnboardingViewModel::NotificationState;
using Action = NotificationPermission::Presentation::Action;

// Refreshes and waits for the answer.
State refreshed(NotificationPermission &permission)
{
    // The spy is attached before refresh() is called, so an answer that comes during the call
    // itself is counted too.
    QSignalSpy answered(&permission, &NotificationPermission::refreshed);
    permission.refresh();
    EXPECT_TRUE(test::waitUntil([&] { return !answered.isEmpty(); }));
    return permission.state();
}

TEST(NotificationPermissionTest, FollowsTheNotificationServiceOnTheBus)
{
    QString whyNot;
    const auto bus = test::PrivateDBus::start(&whyNot);
    if (!bus)
        GTEST_SKIP() << whyNot.toStdString();

    NotificationPermission permission(bus->connect());
    QSignalSpy changes(&permission, &NotificationPermission::stateChanged);
    // Nothing has been asked yet. Since the state starts as unknown, the first denied below counts
    // as a change.
    EXPECT_EQ(permission.state(), State::unknown);

    // Nobody owns the name and nothing can start it.
    EXPECT_EQ(refreshed(permission), State::denied);
    EXPECT_EQ(changes.count(), 1);

    // A server appears: the next refresh (not before) sees it.
    QDBusConnection server = bus->connect();
    // The name is owned through a second connection, as a notification server in another process
    // would own it.
    ASSERT_TRUE(server.registerService(NotificationPermission::kServiceName));
    EXPECT_EQ(permission.state(), State::denied);
    EXPECT_EQ(refreshed(permission), State::allowed);
    EXPECT_EQ(refreshed(permission), State::allowed);
    // Three refreshes so far, denied, allowed and allowed, make two changes: unknown to denied,
    // then denied to allowed.
    EXPECT_EQ(changes.count(), 2); // the same answer twice is published once

    // It goes away again.
    ASSERT_TRUE(server.unregisterService(NotificationPermission::kServiceName));
    EXPECT_EQ(refreshed(permission), State::denied);
    EXPECT_EQ(changes.count(), 3);
}

TEST(NotificationPermissionTest, AServiceTheBusCanStartCountsAsAllowed)
{
    test::TestTree tree;
    // The file only makes the name startable. Its program exits at once without taking the name,
    // so allowed has to come from the bus knowing how to start the service, not from a running
    // one.
    tree.writeFile(QStringLiteral("services/notifications.service"),
                   "[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/bin/false\n");
    QString whyNot;
    const auto bus = test::PrivateDBus::start(&whyNot, tree.path(QStringLiteral("services")));
    if (!bus)
        GTEST_SKIP() << whyNot.toStdString();

    NotificationPermission permission(bus->connect());
    EXPECT_EQ(refreshed(permission), State::allowed);
}

TEST(NotificationPermissionTest, WithoutABusNotificationsAreOff)
{
    // No connection was opened under this name, so the object is not connected. The refresh must
    // still be answered, or the helper's wait would fail.
    NotificationPermission permission(QDBusConnection(QStringLiteral("no-such-connection")));
    EXPECT_EQ(refreshed(permission), State::denied);
}

TEST(NotificationPermissionTest, PresentsEveryState)
{
    struct Case {
        State state;
        bool canOpenSettings;
        NotificationPermission::Presentation expected;
    };
    // Denied stands here twice because it is the one state tried with both flags: the button to
    // the settings is offered only when there is a program to open.
    const Case cases[] = {
        {State::unknown, true, {"CHECKING…", false, std::nullopt, std::nullopt}},
        {State::notAsked,
         true,
         {"NOT ALLOWED YET", false, Action::request, QStringLiteral("Allow Notifications")}},
        {State::allowed, true, {"Allowed on this desktop", true, std::nullopt, std::nullopt}},
        {State::denied,
         true,
         {"NOTIFICATIONS ARE OFF ON THIS DESKTOP", false, Action::openSettings,
          QStringLiteral("Open Notification Settings")}},
        {State::denied,
         false,
         {"NOTIFICATIONS ARE OFF ON THIS DESKTOP", false, std::nullopt, std::nullopt}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        EXPECT_EQ(NotificationPermission::statusText(c.state, c.canOpenSettings), c.expected);
    }
}

TEST(NotificationPermissionTest, OpensTheSettingsOfTheDesktopThatIsInstalled)
{
    test::TestTree tree;
    const QString marker = tree.path(QStringLiteral("opened"));
    // Stand-ins for the desktops' settings programs: each writes its name and arguments.
    const auto install = [&](const QString &folder, const QString &program) {
        // The script drops the folder from its own path and appends its arguments, for example
        // "systemsettings kcm_notifications". The marker's path is written into the script, so
        // nothing has to be passed to it.
        const QString path = tree.writeFile(
            folder + u'/' + program, QByteArrayLiteral("#!/bin/sh\necho \"${0##*/} $*\" > '") +
                                         QFile::encodeName(marker) + QByteArrayLiteral("'\n"));
        // The scripts need the execute bit to be found on PATH and started.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    // With both programs in one folder the first one must win, which the "both" row below checks.
    install(QStringLiteral("both"), QStringLiteral("gnome-control-center"));
    install(QStringLiteral("both"), QStringLiteral("systemsettings"));
    install(QStringLiteral("kde"), QStringLiteral("systemsettings"));
    tree.mkdir(QStringLiteral("none"));

    struct Case {
        const char *folder;
        QString opened;
    };
    const Case cases[] = {
        {"both", QStringLiteral("gnome-control-center notifications")},
        {"kde", QStringLiteral("systemsettings kcm_notifications")},
        {"none", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        // The marker of the previous row would otherwise satisfy the wait below before the new
        // program has written anything.
        QFile::remove(marker);
        // PATH is replaced, not extended, so settings programs installed on the machine are not
        // found. The scripts still run, because they name their shell by its full path.
        test::ScopedEnv path("PATH", QFile::encodeName(tree.path(QString::fromLatin1(c.folder))));
        EXPECT_EQ(NotificationPermission::canOpenSystemSettings(), !c.opened.isEmpty());
        // Called without the second argument, statusText goes by what is installed, so the button
        // appears in the same rows in which opening works.
        EXPECT_EQ(NotificationPermission::statusText(State::denied).action.has_value(),
                  !c.opened.isEmpty());
        EXPECT_EQ(NotificationPermission::openSystemSettings(), !c.opened.isEmpty());
        if (c.opened.isEmpty())
            continue;
        // The program runs on its own after the call returns. The newline is the last thing echo
        // writes, so seeing it means the line is complete.
        ASSERT_TRUE(
            test::waitUntil([&] { return tree.read(QStringLiteral("opened")).endsWith('\n'); }));
        EXPECT_EQ(QString::fromUtf8(tree.read(QStringLiteral("opened")).trimmed()), c.opened);
    }
}

} // namespace
} // namespace quillo::notification_permission
