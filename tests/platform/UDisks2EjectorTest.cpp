/*
 * Runs the ejector against a fake disk service on a private message bus and compares the calls the
 * fake recorded with those expected. The ejector works on another thread while the test thread
 * handles events, because the fake answers from there; blocking the test thread would leave the
 * calls unanswered. Errors and cancellation come back from the worker as text. The tests set up
 * drives and file systems first, then any failure or delay, and then start the eject.
 */
#include "platform/UDisks2Ejector.h"

#include "core/Cancellation.h"
#include "support/FakeUDisks2.h"
#include "support/PrivateDBus.h"
#include "support/Wait.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::FakeUDisks2;

// The ejector on a client connection of its own, against a fake UDisks2 on a private bus.
class UDisks2EjectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString whyNot;
        m_bus = test::PrivateDBus::start(&whyNot);
        if (!m_bus)
            GTEST_SKIP() << "No private message bus: " << whyNot.toStdString();
        m_disks = std::make_unique<FakeUDisks2>(m_bus->connect());
    }

    // Starts the eject on a worker, as callers do; this thread answers for the fake while it
    // waits. The future carries the error text, "cancelled", or "" on success.
    static QFuture<std::string> startEject(const QString &mountPath, QDBusConnection bus,
                                           std::stop_token stop)
    {
        // Everything is captured by value, because the worker may still run after startEject() has
        // returned and its parameters are gone.
        return QtConcurrent::run([mountPath, bus, stop] {
            try {
                UDisks2Ejector(bus).unmountAndEject(mountPath, stop);
                return std::string();
            } catch (const EjectError &error) {
                return std::string(error.what());
            } catch (const Cancelled &) {
                return std::string("cancelled");
            }
        });
    }
    // A default stop token has no stop source behind it, so such an eject cannot be cancelled.
    std::string eject(const QString &mountPath, QDBusConnection bus, std::stop_token stop = {})
    {
        QFuture<std::string> result = startEject(mountPath, std::move(bus), std::move(stop));
        EXPECT_TRUE(test::waitUntil([&] { return result.isFinished(); }));
        return result.result();
    }
    std::string eject(const QString &mountPath) { return eject(mountPath, m_bus->connect()); }

    // The bus is declared before the fake, so the fake is destroyed first, while its bus is still
    // there.
    std::unique_ptr<test::PrivateDBus> m_bus;
    std::unique_ptr<FakeUDisks2> m_disks;
};

TEST_F(UDisks2EjectorTest, UnmountsEveryFileSystemOfTheDriveThenEjectsOrPowersOff)
{
    struct Case {
        bool ejectable;
        bool canPowerOff;
        QStringList driveCalls;
    };
    // Ejecting is preferred where the drive allows both; powering off is used when it cannot be
    // ejected, and a drive that can do neither is left after the unmounts.
    const Case cases[] = {
        {true, true, {QStringLiteral("Eject sdb")}},
        {false, true, {QStringLiteral("PowerOff sdb")}},
        {false, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "ejectable " << c.ejectable << ", power off " << c.canPowerOff);
        // Assigning alone would build the new fake while the old one still holds the name.
        m_disks.reset(); // gives the service name back first
        m_disks = std::make_unique<FakeUDisks2>(m_bus->connect());
        m_disks->addDrive(QStringLiteral("sdb"), c.ejectable, c.canPowerOff);
        // The second drive is a bystander: a call for sdc or sdc1 in the record would fail the
        // comparison.
        m_disks->addDrive(QStringLiteral("sdc"), true, true);
        m_disks->addFileSystem(QStringLiteral("sdb1"), QStringLiteral("sdb"),
                               {QStringLiteral("/media/user/M8 CARD")});
        m_disks->addFileSystem(QStringLiteral("sdb2"), QStringLiteral("sdb"),
                               {QStringLiteral("/media/user/SPARE")});
        // Belongs to the drive but is mounted nowhere, so no unmount is expected for it.
        m_disks->addFileSystem(QStringLiteral("sdb3"), QStringLiteral("sdb"), {});
        m_disks->addFileSystem(QStringLiteral("sdc1"), QStringLiteral("sdc"),
                               {QStringLiteral("/media/user/OTHER")});

        // The slash at the end is not part of the recorded mount point; the volume has to be found
        // all the same.
        EXPECT_EQ(eject(QStringLiteral("/media/user/M8 CARD/")), "");

        // The order of the two unmounts is left open, so they are sorted before comparing. What
        // follows from index 2 is compared as it is, which shows that the drive's call came after
        // both.
        QStringList unmounted = m_disks->calls().mid(0, 2);
        unmounted.sort();
        EXPECT_EQ(unmounted,
                  QStringList({QStringLiteral("Unmount sdb1"), QStringLiteral("Unmount sdb2")}));
        EXPECT_EQ(m_disks->calls().mid(2), c.driveCalls);
    }
}

TEST_F(UDisks2EjectorTest, DeviceWithoutDriveIsOnlyUnmounted)
{
    // The empty drive name stands for a device without a drive, so there is nothing to eject or
    // power off. loop1 must stay mounted.
    m_disks->addFileSystem(QStringLiteral("loop0"), QString(), {QStringLiteral("/mnt/image")});
    m_disks->addFileSystem(QStringLiteral("loop1"), QString(), {QStringLiteral("/mnt/other")});

    EXPECT_EQ(eject(QStringLiteral("/mnt/image")), "");
    EXPECT_EQ(m_disks->calls(), QStringList{QStringLiteral("Unmount loop0")});
}

TEST_F(UDisks2EjectorTest, BusyVolumeFailsWithTheServiceMessageAndIsNotEjected)
{
    m_disks->addDrive(QStringLiteral("sdb"), true, true);
    m_disks->addFileSystem(QStringLiteral("sdb1"), QStringLiteral("sdb"),
                           {QStringLiteral("/media/user/M8")});
    // The failure applies to one call, so the second attempt below gets through.
    m_disks->failNext(QStringLiteral("sdb1"), QStringLiteral("Unmount"),
                      QStringLiteral("org.freedesktop.UDisks2.Error.DeviceBusy"),
                      QStringLiteral("Error unmounting /dev/sdb1: target is busy"));

    EXPECT_EQ(eject(QStringLiteral("/media/user/M8")),
              "Error unmounting /dev/sdb1: target is busy");
    // The fake does not record a call that it made fail: the refused unmount is missing here, and
    // an entry would mean that the drive was touched anyway.
    EXPECT_TRUE(m_disks->calls().isEmpty());

    // The next attempt goes through.
    EXPECT_EQ(eject(QStringLiteral("/media/user/M8")), "");
    EXPECT_EQ(m_disks->calls(),
              QStringList({QStringLiteral("Unmount sdb1"), QStringLiteral("Eject sdb")}));
}

TEST_F(UDisks2EjectorTest, RefusedEjectFailsAfterTheUnmount)
{
    m_disks->addDrive(QStringLiteral("sdb"), true, true);
    m_disks->addFileSystem(QStringLiteral("sdb1"), QStringLiteral("sdb"),
                           {QStringLiteral("/media/user/M8")});
    m_disks->failNext(QStringLiteral("sdb"), QStringLiteral("Eject"),
                      QStringLiteral("org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain"),
                      QStringLiteral("Not authorized to perform operation"));

    EXPECT_EQ(eject(QStringLiteral("/media/user/M8")), "Not authorized to perform operation");
    // The unmount stays done when the eject is refused. The drive could also be powered off, but
    // that is not tried as a way round the refusal.
    EXPECT_EQ(m_disks->calls(), QStringList{QStringLiteral("Unmount sdb1")});
}

TEST_F(UDisks2EjectorTest, VolumeThatNoDiskHoldsIsNotFound)
{
    m_disks->addDrive(QStringLiteral("sdb"), true, true);
    m_disks->addFileSystem(QStringLiteral("sdb1"), QStringLiteral("sdb"),
                           {QStringLiteral("/media/user/M8")});

    // A folder inside a mounted volume is not the volume.
    for (const QString &path :
         {QStringLiteral("/media/user/GONE"), QStringLiteral("/media/user/M8/Songs")}) {
        // The message repeats the path as it was asked for, not the mount point above it.
        EXPECT_EQ(eject(path), "No disk is mounted at " + path.toStdString() + ".");
    }
    EXPECT_TRUE(m_disks->calls().isEmpty());
}

TEST_F(UDisks2EjectorTest, MissingServiceIsReportedAsSuch)
{
    // The bus keeps running without the fake, so the connection works but nobody owns the service
    // name.
    m_disks.reset();
    const std::string noService = "The disk service (UDisks2) is not available.";
    EXPECT_EQ(eject(QStringLiteral("/media/user/M8")), noService);
    // A connection name that was never registered gives an unconnected QDBusConnection; the user
    // is to get the same message as for a missing service.
    EXPECT_EQ(eject(QStringLiteral("/media/user/M8"),
                    QDBusConnection(QStringLiteral("quillo-test-never-connected"))),
              noService);
}

TEST_F(UDisks2EjectorTest, StoppedEjectCallsNothing)
{
    m_disks->addDrive(QStringLiteral("sdb"), true, true);
    m_disks->addFileSystem(QStringLiteral("sdb1"), QStringLiteral("sdb"),
                           {QStringLiteral("/media/user/M8")});
    std::stop_source stop;
    // Stopped before the worker starts, so the result does not depend on timing.
    stop.request_stop();

    EXPECT_EQ(eject(QStringLiteral("/media/user/M8"), m_bus->connect(), stop.get_token()),
              "cancelled");
    EXPECT_TRUE(m_disks->calls().isEmpty());
}

// The unmount may take up to two minutes on a slow card; a stop ends the wait at once.
TEST_F(UDisks2EjectorTest, StopDuringALongUnmountEndsTheWaitAsCancelled)
{
    m_disks->addDrive(QStringLiteral("sdb"), true, true);
    m_disks->addFileSystem(QStringLiteral("sdb1"), QStringLiteral("sdb"),
                           {QStringLiteral("/media/user/M8")});
    // The fake takes the unmount but leaves it unanswered until answerHeld().
    m_disks->holdNext(QStringLiteral("sdb1"), QStringLiteral("Unmount"));
    std::stop_source stop;

    QFuture<std::string> result =
        startEject(QStringLiteral("/media/user/M8"), m_bus->connect(), stop.get_token());
    // Once the fake holds the call, the worker has sent it, so the stop below falls into the wait
    // for the answer and not before it.
    ASSERT_TRUE(test::waitUntil([&] { return m_disks->heldCount() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(result.isFinished()); // waiting on the unanswered unmount

    stop.request_stop();
    ASSERT_TRUE(test::waitUntil([&] { return result.isFinished(); }));
    EXPECT_EQ(result.result(), "cancelled");
    // The late answer comes when the eject is already over; it must not set off the next step.
    m_disks->answerHeld();
    EXPECT_TRUE(m_disks->calls().isEmpty()); // the drive is not ejected after a stop
}

} // namespace
} // namespace quillo
