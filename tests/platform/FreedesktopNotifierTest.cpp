/*
 * Sends notifications over a private message bus and looks at what arrives at a fake server, or at
 * the log when there is no server. Each test starts its own bus in SetUp(), so a service name
 * owned in one test cannot be seen in the next. The notifier reports failures only through the
 * log, which is why the last test captures it.
 */
#include "platform/FreedesktopNotifier.h"

#include "support/LogCapture.h"
#include "support/PrivateDBus.h"
#include "support/Wait.h"

#include <QDBusArgument>
#include <QLoggingCategory>

#include "FakeNotificationServer.h"
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace quillo {
namespace {

class FreedesktopNotifierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString whyNot;
        m_bus = test::PrivateDBus::start(&whyNot);
        // Skipping in SetUp() also keeps the test body from running, so the bodies may use m_bus
        // without a check.
        if (!m_bus)
            GTEST_SKIP() << "No private message bus: " << whyNot.toStdString();
    }

    std::unique_ptr<test::PrivateDBus> m_bus;
};

TEST_F(FreedesktopNotifierTest, NotificationReachesTheServerWithItsBodyEscaped)
{
    test::FakeNotificationServer server(m_bus->connect());
    FreedesktopNotifier notifier(m_bus->connect());

    notifier.post(QStringLiteral("Backup Complete"),
                  QStringLiteral("<M8> & Co: 12 files backed up"));
    // The server takes the call on the thread it lives on, this one, so the test waits for it and
    // does not look right after post().
    ASSERT_TRUE(test::waitUntil([&] { return server.notifications().size() == 1; }));

    const QVariantList arguments = server.notifications().constFirst();
    ASSERT_EQ(arguments.size(), 8);
    EXPECT_EQ(arguments[0].toString(), QStringLiteral("Quillo"));
    // The type is checked apart from the value because toUInt() would accept a signed number too,
    // while D-Bus tells the two apart. The value 0 replaces no earlier notification.
    EXPECT_EQ(arguments[1].metaType(), QMetaType::fromType<uint>());
    EXPECT_EQ(arguments[1].toUInt(), 0u);
    EXPECT_EQ(arguments[2].toString(), QString());
    EXPECT_EQ(arguments[3].toString(), QStringLiteral("Backup Complete"));
    // Servers may read markup in the body, so <, > and & must arrive escaped to be shown as
    // written.
    EXPECT_EQ(arguments[4].toString(), QStringLiteral("&lt;M8&gt; &amp; Co: 12 files backed up"));
    EXPECT_EQ(arguments[5].toStringList(), QStringList());
    // A map inside a message arrives as a QDBusArgument, so it needs qdbus_cast rather than
    // toMap().
    EXPECT_TRUE(qdbus_cast<QVariantMap>(arguments[6]).isEmpty());
    EXPECT_EQ(arguments[7].metaType(), QMetaType::fromType<int>());
    // -1 leaves it to the server how long the notification stays.
    EXPECT_EQ(arguments[7].toInt(), -1);
}

TEST_F(FreedesktopNotifierTest, PostsFromAnyThread)
{
    test::FakeNotificationServer server(m_bus->connect());
    FreedesktopNotifier notifier(m_bus->connect());

    // The thread has ended before the wait begins, so delivery must not depend on the posting
    // thread living on or running an event loop.
    std::thread([&] {
        notifier.post(QStringLiteral("Backup Failed"), QStringLiteral("M8: x"));
    }).join();
    ASSERT_TRUE(test::waitUntil([&] { return server.notifications().size() == 1; }));
    EXPECT_EQ(server.notifications().constFirst().value(3).toString(),
              QStringLiteral("Backup Failed"));
}

TEST_F(FreedesktopNotifierTest, WithoutServerNothingIsShownAndNothingFails)
{
    const test::LogCapture log("quillo.platform");
    {
        FreedesktopNotifier notifier(m_bus->connect());
        notifier.post(QStringLiteral("Backup Complete"), QStringLiteral("M8: done"));
        // The bus answers that nobody owns the name; the answer is only logged.
        EXPECT_TRUE(test::waitUntil([&] { return log.has({QStringLiteral("No notification")}); }));
    }
    {
        // No connection was registered under this name, so Qt gives a disconnected one. The log
        // line must be there as soon as post() returns, so nothing is waited for.
        FreedesktopNotifier notifier(QDBusConnection(QStringLiteral("quillo-test-no-bus")));
        notifier.post(QStringLiteral("Backup Complete"), QStringLiteral("M8: done"));
        EXPECT_TRUE(log.has({QStringLiteral("not connected")}));
    }
}

} // namespace
} // namespace quillo
