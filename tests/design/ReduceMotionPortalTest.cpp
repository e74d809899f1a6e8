#include "design/AnimatedValue.h"
#include "design/FakeSettingsPortal.h"
#include "design/M8PulseModifier.h"
#include "design/ReduceMotion.h"
#include "design/ThemeFixture.h"
#include "design/components/M8Dot.h"
#include "support/PrivateDBus.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::FakeSettingsPortal;

const QString kAppearance = QStringLiteral("org.freedesktop.appearance/reduced-motion");
const QString kGnome = QStringLiteral("org.gnome.desktop.interface/enable-animations");

class ReduceMotionPortalTest : public test::ThemeFixture
{
protected:
    void SetUp() override
    {
        ThemeFixture::SetUp();
        overrideReduceMotion(std::nullopt);
        QString whyNot;
        m_bus = test::PrivateDBus::start(&whyNot);
        if (!m_bus)
            GTEST_SKIP() << "No private message bus: " << whyNot.toStdString();
    }
    void TearDown() override
    {
        // Without a bus nothing is asked and the desktop's answer goes back to "not reduced".
        readReduceMotionFromDesktop(QDBusConnection(QStringLiteral("quillo-test-no-bus")));
        ThemeFixture::TearDown();
    }

    // Answers until the portal has been asked `count` questions in all, then lets the client
    // handle the last answer: a call on the client's connection returns after the answers
    // before it were received, and their handling is then posted to this thread.
    void answerUntilAsked(FakeSettingsPortal &portal, const QDBusConnection &client,
                          qsizetype count)
    {
        ASSERT_TRUE(test::waitUntil([&] {
            portal.answerAll();
            return portal.asked().size() >= count && portal.waiting() == 0;
        }));
        QDBusConnection(client).call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<test::PrivateDBus> m_bus;
};

TEST_F(ReduceMotionPortalTest, MotionRunsUntilTheLateAnswerStopsIt)
{
    FakeSettingsPortal portal(m_bus->connect(), {{kAppearance, QVariant(1u)}});
    M8PulseModifier pulse;
    pulse.setActive(true);
    M8Dot dot(Qt::green, 8, true);
    dot.show();
    const auto dotSwings = [&dot] {
        return dot.onAnimation().isRunning() && dot.onAnimation().animation().loopCount() == -1;
    };
    QSignalSpy changed(&ReduceMotionNotifier::instance(), &ReduceMotionNotifier::changed);

    readReduceMotionFromDesktop(m_bus->connect());
    ASSERT_TRUE(test::waitUntil([&] { return portal.waiting() == 1; }));
    // Asked, not yet answered: the start went on with motion allowed.
    EXPECT_FALSE(reduceMotion());
    EXPECT_TRUE(pulse.isSwinging());
    EXPECT_TRUE(dotSwings());
    EXPECT_EQ(changed.count(), 0);

    portal.answerAll();
    ASSERT_TRUE(test::waitUntil([] { return reduceMotion(); }));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(portal.asked(), QStringList{kAppearance});
    EXPECT_FALSE(pulse.isSwinging());
    EXPECT_FALSE(dotSwings());
    pulse.finish();
    dot.onAnimation().finish();
    EXPECT_EQ(pulse.opacity(), 1.0);
    EXPECT_EQ(pulse.glowStrength(), 1.0);
    EXPECT_EQ(dot.onAmount(), 1.0);

    // A test's override changes the answer the same way, and motion comes back.
    overrideReduceMotion(false);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(pulse.isSwinging());
    EXPECT_TRUE(dotSwings());
}

TEST_F(ReduceMotionPortalTest, FallsBackToTheGnomeSettingOnlyWithoutTheAppearanceOne)
{
    struct Case {
        const char *name;
        QVariantMap settings;
        QStringList asked;
        bool reduce;
    };
    const Case cases[] = {
        {"appearance reduces", {{kAppearance, QVariant(1u)}, {kGnome, true}}, {kAppearance}, true},
        {"appearance allows", {{kAppearance, QVariant(0u)}, {kGnome, false}}, {kAppearance}, false},
        {"gnome reduces", {{kGnome, false}}, {kAppearance, kGnome}, true},
        {"gnome allows", {{kGnome, true}}, {kAppearance, kGnome}, false},
        {"neither", {}, {kAppearance, kGnome}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSettingsPortal portal(m_bus->connect(), c.settings);
        const QDBusConnection client = m_bus->connect();
        readReduceMotionFromDesktop(client);
        answerUntilAsked(portal, client, c.asked.size());
        EXPECT_EQ(portal.asked(), c.asked);
        EXPECT_EQ(reduceMotion(), c.reduce);
    }
}

TEST_F(ReduceMotionPortalTest, AnAnswerToAnEarlierReadIsDropped)
{
    FakeSettingsPortal portal(m_bus->connect(), {{kAppearance, QVariant(1u)}});
    const QDBusConnection client = m_bus->connect();
    readReduceMotionFromDesktop(client);
    ASSERT_TRUE(test::waitUntil([&] { return portal.waiting() == 1; }));
    // The second read has no bus: its answer ("not reduced") is final.
    readReduceMotionFromDesktop(QDBusConnection(QStringLiteral("quillo-test-no-bus")));
    answerUntilAsked(portal, client, 1);
    EXPECT_FALSE(reduceMotion());
}

} // namespace
} // namespace quillo
