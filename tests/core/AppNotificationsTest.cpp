/*
 * Checks that notifications posted from a plain worker thread reach an observer on the observer's
 * own thread, in the order they were posted. The worker makes both posts and is joined before the
 * test thread runs its event loop, so nothing may have arrived by then. The later wait lets the
 * queued calls through.
 */
#include "core/AppNotifications.h"

#include "support/Wait.h"

#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace quillo {

TEST(AppNotificationsTest, PostFromAWorkerReachesObserversOnTheirOwnThread)
{
    EXPECT_EQ(AppNotifications::kBackupsDidChangeName, QLatin1String("Quillo.backupsDidChange"));
    EXPECT_EQ(AppNotifications::kCardContentMayHaveChangedName,
              QLatin1String("Quillo.cardContentMayHaveChanged"));

    // As the context object of both connections, the observer lends them its thread: the lambdas
    // run here, so the list needs no lock.
    QObject observer;
    QStringList received;
    QThread *receivedOn = nullptr;
    QObject::connect(&AppNotifications::instance(), &AppNotifications::backupsDidChange, &observer,
                     [&](const QString &object) {
                         received << QStringLiteral("backups ") + object;
                         receivedOn = QThread::currentThread();
                     });
    QObject::connect(&AppNotifications::instance(), &AppNotifications::cardContentMayHaveChanged,
                     &observer,
                     [&](const QString &uuid) { received << QStringLiteral("card ") + uuid; });

    std::thread worker([] {
        AppNotifications::postBackupsDidChange(QStringLiteral("/srv/Backups"));
        AppNotifications::postCardContentMayHaveChanged(QStringLiteral("6BFF-9663"));
    });
    worker.join();
    EXPECT_TRUE(received.isEmpty()); // queued to this thread, not run on the worker

    ASSERT_TRUE(test::waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (QStringList{QStringLiteral("backups /srv/Backups"),
                                     QStringLiteral("card 6BFF-9663")}));
    EXPECT_EQ(receivedOn, QThread::currentThread());
}

} // namespace quillo
