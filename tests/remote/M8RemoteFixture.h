#pragma once

#include "remote/M8DeviceMonitor.h"
#include "remote/M8RemoteViewModel.h"
#include "remote/M8SerialPort.h"
#include "support/BackupModelRig.h"
#include "support/FakeM8.h"
#include "support/Wait.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sys/file.h>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace quillo::test {

// The device side the remote model watches, set by hand.
class ManualDeviceWatcher : public M8DeviceWatching
{
public:
    const M8DeviceSnapshot &snapshot() const override { return m_snapshot; }
    void setOnChange(OnChange onChange) override { m_onChange = std::move(onChange); }
    void start() override { m_started = true; }

    bool started() const { return m_started; }
    // A new snapshot and the events that came with it, told as the monitor tells them.
    void change(M8DeviceSnapshot snapshot, QList<M8DeviceEvent> events = {})
    {
        m_snapshot = std::move(snapshot);
        if (m_onChange)
            m_onChange(m_snapshot, events);
    }

private:
    M8DeviceSnapshot m_snapshot;
    OnChange m_onChange;
    bool m_started = false;
};

// `options` with a device watcher set by hand (told through `watcher`) and, unless they bring
// their own, remote audio on `clock` with no audio devices to poll.
inline M8RemoteViewModel::Options withManualDevices(M8RemoteViewModel::Options options,
                                                    Clock &clock, ManualDeviceWatcher *&watcher)
{
    auto owned = std::make_unique<ManualDeviceWatcher>();
    watcher = owned.get();
    options.watcher = std::move(owned);
    if (!options.audio.clock) {
        options.audio.clock = &clock;
        options.audio.pollDevices = false;
        options.audio.devices = [] { return std::vector<M8AudioDevice>{}; };
        options.audio.defaultOutput = [] { return QStringLiteral("Speakers"); };
    }
    return options;
}

// Opens the port at `path` and locks it as another program would, once whoever had it has let
// it go; the descriptor (close it to let go), or -1 when that never came.
inline int holdPort(const QString &path)
{
    int holder = -1;
    waitUntil([&] {
        holder = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
        if (holder >= 0 && ::flock(holder, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (holder >= 0)
            ::close(holder);
        holder = -1;
        return false;
    });
    return holder;
}

inline const QString kM8Serial = QStringLiteral("M8-0001");

// The M8 in serial mode on `path`; each attachment has its own registry ID.
inline M8DeviceSnapshot serialMode(const QString &path, std::uint64_t registryID,
                                   const QString &serial = kM8Serial)
{
    M8DeviceSnapshot snapshot;
    snapshot.serialPorts = {{registryID, path, serial, 0x048A}};
    snapshot.usbDevices = {{registryID >> 8, serial, 0x16C0, 0x048A, true}};
    return snapshot;
}

// The M8 in disk mode, its card mounted at `mountPath` when one is given.
inline M8DeviceSnapshot diskMode(const QString &volumeUUID = {}, const QString &mountPath = {},
                                 const QString &serial = kM8Serial)
{
    M8DeviceSnapshot snapshot;
    snapshot.usbDevices = {{77, serial, 0x16C0, 0x048C, false}};
    if (!volumeUUID.isEmpty())
        snapshot.volumes = {{volumeUUID, mountPath, serial}};
    return snapshot;
}

// A remote model over the real card registry (a backup model over it too) and operation lock,
// with a manual clock, a device watcher set by hand and real serial ports (fake M8s on
// pseudo-terminals).
class M8RemoteFixture : public BackupModelRig
{
public:
    M8RemoteFixture()
        : BackupModelRig({.systemRsync = false,
                          .backupFolderReachable = false,
                          // No card reader here: the card at the mount point is taken to be the one
                          // asked for.
                          .confirmIdentity = [](const SDCard &, std::stop_token) {}})
    {}

    virtual ~M8RemoteFixture()
    {
        remote.reset();
        // A port's thread object goes on this loop once the thread has ended.
        EXPECT_TRUE(test::waitUntil([] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return M8SerialPort::threadObjects() == 0;
        })) << "a serial port's thread outlived the test";
    }

    // Builds the model; `options` may replace the audio, the port opener or the eject.
    M8RemoteViewModel &makeRemote(M8RemoteViewModel::Options options = {})
    {
        remote = std::make_unique<M8RemoteViewModel>(
            *cards, settings, withManualDevices(std::move(options), clock, watcher));
        return *remote;
    }

    void advance(double seconds)
    {
        // Rounded, so steps of decimal seconds add up to their sum exactly.
        clock.advance(std::chrono::round<Clock::Duration>(std::chrono::duration<double>(seconds)));
    }

    M8RemoteState::Kind kind() const { return remote->state().kind; }

    // A watching model that does not probe new M8s.
    M8RemoteViewModel &watchingRemote(M8RemoteViewModel::Options options = {})
    {
        settings.setIdentifyM8OnConnect(false);
        M8RemoteViewModel &model = makeRemote(std::move(options));
        model.startWatching();
        return model;
    }

    // Attaches `fake` and connects until the M8 drew its screen.
    void goLive(FakeM8 &fake, std::uint64_t registryID = 0x100)
    {
        watcher->change(serialMode(fake.path(), registryID));
        ASSERT_EQ(kind(), M8RemoteState::Kind::ready);
        remote->connect();
        ASSERT_TRUE(waitUntil([&] { return kind() == M8RemoteState::Kind::live; }));
    }

    // Waits until the fake has received `count` commands.
    static bool received(FakeM8 &fake, int count)
    {
        return waitUntil([&] { return fake.commands().size() >= count; }) &&
               fake.commands().size() == count;
    }

    // Whether the port at `path` can be opened (nobody holds it).
    static bool opens(const QString &path)
    {
        try {
            M8SerialPort::open(path);
            return true;
        } catch (const M8SerialPort::OpenError &) {
            return false;
        }
    }

    // Runs the clock through the redraw requests and waits until their answers have arrived.
    void settleRedraws(FakeM8 &fake)
    {
        advance(0.6);
        const qint64 answers = 3 * fake.screen().size();
        ASSERT_TRUE(waitUntil([&] { return remote->link()->receivedBytes() == answers; }));
    }

    ManualDeviceWatcher *watcher = nullptr;
    std::unique_ptr<M8RemoteViewModel> remote;
};

} // namespace quillo::test
