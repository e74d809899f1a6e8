/*
 * Sends made-up udev events for sound and USB devices and counts the signals that
 * AudioConfigurationEvents emits for them. The fixture connects its counters first; the test then
 * adds its devices, creates the watcher and sends uevents by the sysfs paths that add() returned.
 * The counters are not reset between steps, so an expected number includes the steps before it.
 */
#include "platform/SoundDeviceWatcher.h"

#include "platform/AudioStream.h"
#include "support/UdevTestbed.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <gtest/gtest.h>

namespace quillo {
namespace {

// Runs only under umockdev-wrapper (its own test entry): a fake sysfs whose uevents reach udev
// monitors.
class SoundDeviceWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!test::UdevTestbed::active())
            GTEST_SKIP() << "needs umockdev-wrapper";
        // The direct connection runs the lambda on the emitting thread, which gives the thread
        // check its meaning; a queued one would run on the thread of m_context wherever the signal
        // came from.
        QObject::connect(
            &AudioConfigurationEvents::shared(), &AudioConfigurationEvents::configurationChanged,
            &m_context,
            [this] {
                ++m_changes;
                // Once false it stays false, so one emission off the GUI thread is still seen at
                // the end of the test.
                m_onGuiThread = m_onGuiThread &&
                                QThread::currentThread() == QCoreApplication::instance()->thread();
            },
            Qt::DirectConnection);
        QObject::connect(&AudioConfigurationEvents::shared(),
                         &AudioConfigurationEvents::devicesArrived, &m_context,
                         [this] { ++m_arrivals; });
    }
    QByteArray add(const char *subsystem, const char *name, const QByteArray &parent = {})
    {
        // The two closing nulls end two lists, first the sysfs attributes and then the udev
        // properties; both are empty here.
        gchar *path = umockdev_testbed_add_device(m_testbed, subsystem, name,
                                                  parent.isEmpty() ? nullptr : parent.constData(),
                                                  nullptr, nullptr);
        const QByteArray result(path);
        g_free(path);
        return result;
    }
    void uevent(const QByteArray &path, const char *action)
    {
        umockdev_testbed_uevent(m_testbed, path.constData(), action);
    }
    // True when the count is `count` once `watcher` has read and handled every event sent so
    // far (umockdev puts each into the monitor's socket before uevent() returns).
    bool settlesAt(const SoundDeviceWatcher &watcher, int count)
    {
        const auto *socket = watcher.findChild<QSocketNotifier *>();
        // The count is compared after the wait, and exactly, so a surplus change fails as well as
        // a missing one.
        return socket && test::waitUntilRead(*socket) && m_changes == count;
    }

    test::UdevTestbed m_testbed;
    QObject m_context;
    int m_changes = 0;
    int m_arrivals = 0; // devices arrived, told after their change
    bool m_onGuiThread = true;
};

TEST_F(SoundDeviceWatcherTest, SoundCardEventsBecomeOneConfigurationChangeEach)
{
    const QByteArray card = add("sound", "card1");
    const QByteArray control = add("sound", "controlC1", card);
    const QByteArray playback = add("sound", "pcmC1D0p", card);
    const QByteArray stick = add("usb", "1-2");
    SoundDeviceWatcher watcher;
    ASSERT_TRUE(watcher.isWatching());

    // A card arrives with its devices at once: one change.
    uevent(card, "add");
    uevent(control, "add");
    uevent(playback, "add");
    // Waiting for "at least" lets a surplus end the wait too; the exact check that follows then
    // reports it.
    ASSERT_TRUE(test::waitUntil([&] { return m_changes >= 1; }));
    EXPECT_TRUE(settlesAt(watcher, 1)) << m_changes;
    EXPECT_TRUE(test::waitUntil([&] { return m_arrivals == 1; })) << "a card came";

    uevent(stick, "add");
    EXPECT_TRUE(settlesAt(watcher, 1)) << "other devices are no sound configuration";

    uevent(playback, "change");
    ASSERT_TRUE(test::waitUntil([&] { return m_changes >= 2; }));
    EXPECT_TRUE(settlesAt(watcher, 2)) << m_changes;

    uevent(playback, "remove");
    uevent(control, "remove");
    uevent(card, "remove");
    ASSERT_TRUE(test::waitUntil([&] { return m_changes >= 3; }));
    EXPECT_TRUE(settlesAt(watcher, 3)) << m_changes;
    EXPECT_EQ(m_arrivals, 1) << "a change or a removal brings no device";
    EXPECT_TRUE(m_onGuiThread);
}

} // namespace
} // namespace quillo
