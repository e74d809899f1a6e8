/*
 * Drives the remote's view model from plugging in to quitting, against fake M8s on
 * pseudo-terminals. Three inputs move it: watcher->change() supplies a device snapshot, advance()
 * moves the model's clock, and the fake answers over a real port. State changes caused by the
 * first two are mostly checked at once, while those that depend on port traffic or other threads
 * are polled with waitUntil. Tests that loop over cases drop the model with remote.reset() at the
 * end of each, so the next case starts with a new one. The disk tests add an injected volume,
 * ejector and operation lock.
 */
#include "remote/M8RemoteViewModel.h"

#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include "M8RemoteFixture.h"
#include <gtest/gtest.h>
#include <sys/file.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quillo::m8_remote_view_model {
namespace {

using test::FakeM8;
using test::waitUntil;
using Kind = M8RemoteState::Kind;

const char *const kLinkLog = "quillo.remote.link";

// The literal is in two parts because a D right after \xFF would be read as another hex digit of
// the escape. The length is given because the text holds a zero byte, at which a plain C string
// would end: C 00, K FF and D make 5 bytes.
const QByteArray kGoodbye("C\x00K\xFF"
                          "D",
                          5);

class M8RemoteViewModelTest : public ::testing::Test, public test::M8RemoteFixture
{
};

// Gives a braced list a type, which EXPECT_EQ cannot deduce by itself.
QList<QByteArray> commandList(std::initializer_list<QByteArray> commands)
{
    return QList<QByteArray>(commands);
}

TEST_F(M8RemoteViewModelTest, GoesLiveMirrorsTheScreenAndPlaysKeysAndKeyjazz)
{
    FakeM8 fake;
    M8RemoteViewModel &model = watchingRemote();
    EXPECT_TRUE(watcher->started());
    EXPECT_EQ(kind(), Kind::noM8);
    // The model takes in the new snapshot within this call, so the state can be checked on the
    // next line without waiting.
    watcher->change(test::serialMode(fake.path(), 0x100));
    EXPECT_EQ(kind(), Kind::ready);
    EXPECT_TRUE(model.canConnect());

    model.connect();
    EXPECT_EQ(kind(), Kind::connecting);
    EXPECT_FALSE(model.canConnect());
    const M8KeyEvent up{M8KeyEvent::Kind::keyDown, 126, 0, false};
    EXPECT_TRUE(model.handleKey(up)) << "keys pass through until live";
    ASSERT_TRUE(waitUntil([&] { return kind() == Kind::live; }));
    EXPECT_TRUE(model.wasLive());
    ASSERT_TRUE(model.info().has_value());
    EXPECT_EQ(model.info()->firmware, QStringLiteral("4.0.2"));
    EXPECT_EQ(model.identity(), (M8Identity{test::kM8Serial, 2, QStringLiteral("4.0.2")}));
    const QImage screen = *model.framebuffer()->makeImage();
    // A point away from the top left corner, where the fake's background colour shows; the image
    // adds the full alpha byte.
    EXPECT_EQ(screen.pixel(300, 200), 0xFF000000u | fake.options().background);
    // The fake answered the first E, so no display request R was needed.
    EXPECT_EQ(fake.commands(), commandList({"E"}));

    struct Press {
        const char *name;
        M8KeyEvent event;
        bool passThrough;
        QByteArray sent; // empty: nothing
        M8KeyjazzStatus keyjazz;
    };
    const M8KeyjazzStatus off;
    // Octave 2 and velocity 127, the values that keyjazz starts with here.
    const M8KeyjazzStatus on{true, 2, 127};
    const M8KeyjazzStatus higher{true, 3, 127};
    using EK = M8KeyEvent::Kind;
    // The order matters, since each press builds on the state the ones before it left. A note is
    // 12 times the octave plus the key's semitone: Z at octave 2 is 24 (0x18), S at octave 3 is 36
    // + 1 = 37 (0x25). The second byte is the velocity, 127 (0x7F). S is not let go, so a note is
    // still held after the table.
    const QList<Press> presses = {
        {"up down", {EK::keyDown, 126, 0, false}, false, QByteArray("C\x40", 2), off},
        {"up up", {EK::keyUp, 126, 0, false}, false, QByteArray("C\x00", 2), off},
        {"a Ctrl chord", {EK::keyDown, 12, M8KeyFlags::command, false}, true, {}, off},
        {"keyjazz on", {EK::keyDown, 53, 0, false}, false, {}, on},
        {"Z plays C", {EK::keyDown, 6, 0, false}, false, QByteArray("K\x18\x7F", 3), on},
        {"Z lets go", {EK::keyUp, 6, 0, false}, false, QByteArray("K\xFF", 2), on},
        {"octave up", {EK::keyDown, 24, 0, false}, false, {}, higher},
        {"S plays C#", {EK::keyDown, 1, 0, false}, false, QByteArray("K\x25\x7F", 3), higher},
    };
    // Starts at 1 for the E sent by connect; each press that sends something adds one command.
    int expected = 1;
    for (const Press &press : presses) {
        SCOPED_TRACE(press.name);
        EXPECT_EQ(model.handleKey(press.event), press.passThrough);
        EXPECT_EQ(model.keyjazz(), press.keyjazz);
        if (!press.sent.isEmpty()) {
            ++expected;
            ASSERT_TRUE(received(fake, expected));
            EXPECT_EQ(fake.commands().back(), press.sent);
        }
    }

    // Letting go of every key while live: keys up and the note off, as one write.
    model.releaseAllKeys();
    // Two commands more, C 00 and K FF. Releasing the keys leaves keyjazz itself on, at its raised
    // octave.
    ASSERT_TRUE(received(fake, expected + 2));
    EXPECT_EQ(fake.received().right(4), QByteArray("C\x00K\xFF", 4));
    EXPECT_EQ(model.keyjazz(), higher);
}

TEST_F(M8RemoteViewModelTest, ASilentM8GetsTwoDisplayRequestsThenTheGoodbye)
{
    FakeM8 fake;
    fake.setSilent(true);
    test::LogCapture log(kLinkLog);
    M8RemoteViewModel &model = watchingRemote();
    watcher->change(test::serialMode(fake.path(), 0x100));
    model.connect();

    struct Moment {
        double at; // seconds since connect
        QList<QByteArray> commands;
        M8RemoteState state;
    };
    const M8RemoteState connecting = M8RemoteState::of(Kind::connecting);
    // The moments at 0.49, 2.59 and 5.19 lie 0.01 s before a step is due and show that it does not
    // come early.
    const QList<Moment> timeline = {
        {0.0, {"E"}, connecting},
        {0.49, {"E"}, connecting},
        {0.5, {"E", "R"}, connecting},
        {0.6, {"E", "R", "R"}, connecting},
        {2.59, {"E", "R", "R"}, connecting},
        {2.6, {"E", "R", "R", "E"}, connecting},
        {3.1, {"E", "R", "R", "E", "R"}, connecting},
        {3.2, {"E", "R", "R", "E", "R", "R"}, connecting},
        {5.19, {"E", "R", "R", "E", "R", "R"}, connecting},
        {5.2,
         {"E", "R", "R", "E", "R", "R", QByteArray("C\x00", 2), QByteArray("K\xFF", 2), "D"},
         M8RemoteState::lost(M8LostReason::timeout)},
    };
    double now = 0;
    for (const Moment &moment : timeline) {
        SCOPED_TRACE(moment.at);
        // advance() takes a distance, while the table holds times since connect, hence the
        // difference.
        advance(moment.at - now);
        now = moment.at;
        // Waits for the commands to cross the port, then compares the full list, so an extra or
        // misplaced command fails too.
        EXPECT_TRUE(received(fake, int(moment.commands.size())));
        EXPECT_EQ(fake.commands(), moment.commands);
        EXPECT_EQ(model.state(), moment.state);
    }
    EXPECT_FALSE(model.link());
    EXPECT_TRUE(model.canConnect());
    EXPECT_TRUE(log.has({"REMOTE: connect failed at the handshake"}))
        << log.lines().join('\n').toStdString();
}

// A probe starts by itself when the device appears, without connect(). It sends E, learns the
// identity from the answer if there is one, and closes the port. The state stays ready all along,
// so isProbing() and link() are what show it.
TEST_F(M8RemoteViewModelTest, AProbeIdentifiesANewM8AndEndsWithD)
{
    struct Case {
        const char *name;
        bool silent;
        double wait; // seconds on the clock before the probe ends
    };
    // An answer ends the probe with no time passing on the clock; a silent M8 holds it until 1.5 s
    // have passed.
    for (const Case &c : {Case{"answering", false, 0.0}, Case{"silent", true, 1.5}}) {
        SCOPED_TRACE(c.name);
        FakeM8 fake;
        fake.setSilent(c.silent);
        M8RemoteViewModel &model = makeRemote();
        model.startWatching();
        watcher->change(test::serialMode(fake.path(), 0x100));
        EXPECT_EQ(kind(), Kind::ready);
        EXPECT_TRUE(model.isProbing());
        advance(c.wait);
        ASSERT_TRUE(waitUntil([&] { return !model.link(); }));
        EXPECT_EQ(kind(), Kind::ready);
        EXPECT_TRUE(received(fake, 2));
        // A probe ends with D alone, since it pressed no keys and played no note, whereas a failed
        // connect also sends C 00 and K FF.
        EXPECT_EQ(fake.commands(), commandList({"E", "D"}));
        if (c.silent)
            EXPECT_FALSE(model.identity());
        else
            EXPECT_EQ(model.identity(), (M8Identity{test::kM8Serial, 2, QStringLiteral("4.0.2")}));
        // The port was closed: it opens again.
        EXPECT_TRUE(waitUntil([&] { return opens(fake.path()); }));
        // The model goes before the fake at the end of the scope, and the next case gets a new
        // one.
        remote.reset();
    }
}

TEST_F(M8RemoteViewModelTest, ConnectDuringAProbeKeepsItsLink)
{
    FakeM8 fake;
    fake.setSilent(true);
    M8RemoteViewModel &model = makeRemote();
    model.startWatching();
    watcher->change(test::serialMode(fake.path(), 0x100));
    ASSERT_TRUE(model.isProbing());
    // Holding the probe's link also keeps its address from being used again, so the comparison
    // below proves that it is the same link.
    const std::shared_ptr<M8RemoteLink> probeLink = model.link();
    // Still inside the probe's 1.5 s, so connect() finds it running.
    advance(1.0);
    model.connect();
    EXPECT_EQ(kind(), Kind::connecting);
    EXPECT_EQ(model.link(), probeLink);
    fake.setSilent(false);
    // This is 0.5 s after connect, when the first R is due, and also 1.5 s after the probe began.
    // The probe's own end must therefore have been called off by connect(), or it would close the
    // link here.
    advance(0.5); // "R": now the M8 answers
    ASSERT_TRUE(waitUntil([&] { return kind() == Kind::live; }));
    // One E from the probe and one from connect(), then R. What may follow R is left out of the
    // comparison.
    EXPECT_EQ(fake.commands().mid(0, 3), commandList({"E", "E", "R"}));
    EXPECT_TRUE(fake.commands('D').isEmpty());
}

// Once live, a check every 2 s sends X if nothing has come since the last one. Silence is answered
// by asking again, not by giving up, so the state and the link must outlast several checks.
TEST_F(M8RemoteViewModelTest, SilenceWhileLiveSendsXAndNeverEndsTheLink)
{
    FakeM8 fake;
    M8RemoteViewModel &model = watchingRemote();
    goLive(fake);
    settleRedraws(fake);
    advance(1.4); // the first check: the redraws' answers came since the link went live
    EXPECT_TRUE(fake.commands('X').isEmpty());
    // The X commands add up: one after the first 2 s, three after 6 s.
    for (int check = 1; check <= 3; ++check) {
        advance(2.0);
        ASSERT_TRUE(waitUntil([&] { return fake.commands('X').size() == check; }));
    }
    EXPECT_EQ(kind(), Kind::live);
    EXPECT_TRUE(model.link());
}

// A live port that goes leads to portGone, whichever is noticed first, the port's end or the
// shorter device list. The model then waits 3 s for an M8 to come back before the state turns to
// lost.
TEST_F(M8RemoteViewModelTest, AVanishedPortIsLostAfterTheGraceUnlessANewOneComes)
{
    struct Case {
        const char *name;
        bool monitorFirst; // the device list drops the port before the port ends
        bool plugBack;
    };
    for (const Case &c : {Case{"port ends, stays away", false, false},
                          Case{"list drops it, stays away", true, false},
                          Case{"port ends, comes back", false, true}}) {
        SCOPED_TRACE(c.name);
        auto fake = std::make_unique<FakeM8>();
        M8RemoteViewModel &model = watchingRemote();
        goLive(*fake);
        if (c.monitorFirst)
            watcher->change({});
        fake->closeMaster();
        ASSERT_TRUE(waitUntil([&] { return kind() == Kind::portGone; }));
        if (!c.monitorFirst)
            watcher->change({});
        EXPECT_EQ(kind(), Kind::portGone);
        // Leaves 1 s of the grace, so that a port that comes back still falls inside it.
        advance(2.0);
        if (c.plugBack) {
            FakeM8 again;
            // The new port has another path, and the model goes live on it without a call to
            // connect().
            watcher->change(test::serialMode(again.path(), 0x200));
            ASSERT_TRUE(waitUntil([&] { return kind() == Kind::live; }));
            // Goes well past the 3 s at which the grace would have ended, to show that the
            // reconnect stopped its timer.
            advance(5.0);
            EXPECT_EQ(kind(), Kind::live);
            // Only one connect was made on the new port.
            EXPECT_EQ(again.commands('E').size(), 1);
            remote.reset();
            continue;
        }
        // 2.0 + 0.99 = 2.99 s, just short of the grace; the next 0.01 s completes it.
        advance(0.99);
        EXPECT_EQ(kind(), Kind::portGone);
        advance(0.01);
        EXPECT_EQ(model.state(), M8RemoteState::lost(M8LostReason::portVanished));
        remote.reset();
    }
}

// Opening a port takes three steps that can fail, open, lock and configure, and the log names the
// one that did. Each case fails at a chosen step, with connect() itself setting the final state.
TEST_F(M8RemoteViewModelTest, APortThatCannotBeOpenedSaysWhyAndLogsTheStep)
{
    FakeM8 fake;
    // A flock belongs to the open file, not to the process, so this second descriptor shuts the
    // model out as another program would. O_NOCTTY keeps the terminal from becoming the test's
    // controlling one.
    const int holder = ::open(QFile::encodeName(fake.path()).constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    test::LogCapture log(kLinkLog);

    struct Case {
        const char *name;
        QString path;
        M8RemoteState state;
        QString logged; // after "connect failed at "
    };
    const QString folder = tree.mkdir("folder");
    const QString file = tree.writeFile("file", "x");
    // A folder cannot be opened for writing (EISDIR). A plain file opens and locks but has no
    // terminal settings (ENOTTY). The system's texts come from qt_error_string, because they
    // differ between systems.
    const QList<Case> cases = {
        {"held by another program", fake.path(), M8RemoteState::of(Kind::portBusy),
         "lock of " + fake.path() + ": the serial port is in use"},
        {"gone", tree.path("ttyACM9"), M8RemoteState::lost(M8LostReason::portVanished),
         "open of " + tree.path("ttyACM9") + ": the serial port does not exist"},
        {"a folder", folder, M8RemoteState::lost(M8LostReason::readError),
         "open of " + folder + ": " + qt_error_string(EISDIR)},
        {"not a terminal", file, M8RemoteState::lost(M8LostReason::readError),
         "configure of " + file + ": " + qt_error_string(ENOTTY)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        M8RemoteViewModel &model = watchingRemote();
        watcher->change(test::serialMode(c.path, 0x100));
        model.connect();
        // Checked without waiting: a port that fails to open is told before connect() returns.
        EXPECT_EQ(model.state(), c.state);
        EXPECT_FALSE(model.link());
        EXPECT_TRUE(model.canConnect());
        EXPECT_TRUE(log.has({"REMOTE: connect failed at " + c.logged}))
            << log.lines().join('\n').toStdString();
        remote.reset();
    }

    // Let go, the user's retry connects.
    ::close(holder);
    M8RemoteViewModel &model = watchingRemote();
    watcher->change(test::serialMode(fake.path(), 0x100));
    model.connect();
    ASSERT_TRUE(waitUntil([&] { return kind() == Kind::live; }));
}

// A port whose first read fails with `error` (no pseudo-terminal read fails but by its end);
// what is written to it is taken.
class FailingReadPort final : public M8SerialPortProtocol
{
public:
    explicit FailingReadPort(int error) : m_error(error) {}

    // The callbacks hold the link: let go of them as a port that ended does.
    void start() override
    {
        // Moved to a local so that the callback survives its own call while the members are
        // already empty. What it holds is freed when start() returns.
        const CloseCallback closed = std::move(onClose);
        onClose = nullptr;
        onData = nullptr;
        // Raised inside start(), on the caller's thread, where the real port raises it on its own.
        closed(CloseReason::error(m_error));
    }
    void send(QByteArray, SendCompletion completion) override
    {
        // The completion is optional, and an empty std::function throws when called.
        if (completion)
            completion(true);
    }
    void flushInput() override {}
    void close() override {}
    bool waitForQueued(std::chrono::milliseconds) override { return true; }

private:
    int m_error;
};

// The same failing step, read, is logged as a failed link when it was live and as a failed connect
// when the handshake had not finished.
TEST_F(M8RemoteViewModelTest, AFailedReadEndsTheLinkAndLogsWhy)
{
    test::LogCapture log(kLinkLog);
    {
        SCOPED_TRACE("the device went while live");
        FakeM8 fake;
        watchingRemote();
        goLive(fake);
        fake.closeMaster();
        ASSERT_TRUE(waitUntil([&] { return kind() == Kind::portGone; }));
        EXPECT_TRUE(log.has({"REMOTE: link failed at read: end of file"}))
            << log.lines().join('\n').toStdString();
        remote.reset();
    }
    {
        SCOPED_TRACE("the read failed while connecting");
        log.clear();
        M8RemoteViewModel::Options options;
        // The path is not used, so the device in the snapshot needs no file behind it.
        options.openPort = [](const QString &) -> std::shared_ptr<M8SerialPortProtocol> {
            return std::make_shared<FailingReadPort>(EPROTO);
        };
        M8RemoteViewModel &model = watchingRemote(std::move(options));
        watcher->change(test::serialMode(tree.path("ttyACM0"), 0x100));
        model.connect();
        ASSERT_TRUE(waitUntil([&] { return kind() == Kind::portGone; }));
        EXPECT_TRUE(log.has({"REMOTE: connect failed at read: " + qt_error_string(EPROTO)}))
            << log.lines().join('\n').toStdString();
        // The grace of 3 s passes with the device still in the list. The loss is then told as
        // readError, where a port dropped from the list gives portVanished.
        advance(3.0);
        EXPECT_EQ(model.state(), M8RemoteState::lost(M8LostReason::readError));
    }
}

// The M8's real port, noting the thread that waits for its queued work.
class WatchedPort final : public M8SerialPortProtocol
{
public:
    explicit WatchedPort(std::shared_ptr<M8SerialPort> port) : m_port(std::move(port)) {}

    void start() override
    {
        // The link sets its callbacks on this wrapper, so they must be handed to the real port
        // before it starts, or its data and its end would reach no one.
        m_port->onData = std::move(onData);
        m_port->onClose = std::move(onClose);
        m_port->start();
    }
    void send(QByteArray bytes, SendCompletion completion) override
    {
        m_port->send(std::move(bytes), std::move(completion));
    }
    void flushInput() override { m_port->flushInput(); }
    void close() override { m_port->close(); }
    bool waitForQueued(std::chrono::milliseconds timeout) override
    {
        // Noted before the wait, so the test can see the thread while it is still blocked.
        waitedOn.store(QThread::currentThread());
        return m_port->waitForQueued(timeout);
    }

    // Written by the thread that waits and read by the test's, hence atomic. Null means that no
    // one has waited yet.
    std::atomic<QThread *> waitedOn{nullptr};

private:
    std::shared_ptr<M8SerialPort> m_port;
};

TEST_F(M8RemoteViewModelTest, StopSaysGoodbyeAndQuitWaitsUntilThePortIsClosed)
{
    FakeM8 fake;
    std::shared_ptr<WatchedPort> port; // the last one opened
    M8RemoteViewModel::Options options;
    // Keeps a second reference to the port, so that the test can still ask it about the wait after
    // the model has dropped its link.
    options.openPort = [&port](const QString &path) -> std::shared_ptr<M8SerialPortProtocol> {
        port = std::make_shared<WatchedPort>(M8SerialPort::open(path));
        return port;
    };
    M8RemoteViewModel &model = watchingRemote(std::move(options));
    goLive(fake);
    const int before = int(fake.commands().size());

    // The application's quit: the model's goodbye runs before the loop has ended, and a worker
    // waits for the port, never the GUI thread.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    // The timer of 0 ms fires only once the loop runs; a quit() called before exec() would have no
    // effect.
    QCoreApplication::exec();
    EXPECT_EQ(kind(), Kind::ready);
    EXPECT_FALSE(model.wasLive());
    EXPECT_FALSE(model.link());
    // The worker's wait, which the app's last wait for every model's work outlasts.
    ASSERT_TRUE(port);
    // Two conditions: a thread has begun the wait, and the path can be opened again, which shows
    // that the port was let go.
    ASSERT_TRUE(waitUntil([&] { return port->waitedOn.load() && opens(fake.path()); }));
    EXPECT_NE(port->waitedOn.load(), qApp->thread());
    // Three commands more: C 00, K FF and D, which together are the goodbye.
    ASSERT_TRUE(received(fake, before + 3));
    EXPECT_TRUE(fake.received().endsWith(kGoodbye));

    // Without a link a quit touches no port.
    model.shutdown();
    EXPECT_EQ(fake.commands().size(), before + 3);
}

class M8RemoteDiskTest : public M8RemoteViewModelTest
{
protected:
    static inline const QString kUUID = QStringLiteral("AB12-CD34");

    // The M8's card; its identity answers to the eject's check. Its mount point does not exist.
    SDCard card() const
    {
        return SDCard{tree.path("missing-mount"), QStringLiteral("M8"), kUUID, SDCard::Kind::m8};
    }

    // The volume is listed before the watcher tells of it, because the model handles the change at
    // once and an eject looks the card up among the volumes.
    void mountCard()
    {
        volumes.setDisk(card().mountPath,
                        test::InjectedVolumes::fatCard(kUUID, QStringLiteral("M8")));
        watcher->change(test::diskMode(kUUID, card().mountPath));
    }

    M8RemoteState busy(const char *status) const
    {
        return M8RemoteState::disk(M8DiskMode::busy(kUUID, QString::fromLatin1(status)));
    }
    M8RemoteState mounted() const { return M8RemoteState::disk(M8DiskMode::mounted(kUUID)); }

    // Lets queued signals and posted results run.
    static void settle() { QCoreApplication::processEvents(); }
};

// The card's state follows the operation lock: while something holds the volume the model is busy
// with a text for that kind of work, and refuses to eject. A release brings back mounted.
TEST_F(M8RemoteDiskTest, TheCardShowsWhatHoldsItAndTheCountdownMoves)
{
    M8RemoteViewModel &model = watchingRemote();
    mountCard();
    EXPECT_EQ(model.state(), mounted());
    EXPECT_EQ(model.mountedCard(), (M8MountedCard{kUUID, kUUID, test::kM8Serial}));

    struct Hold {
        OperationKind kind;
        const char *status;
    };
    for (const Hold &hold :
         {Hold{OperationKind::backup, "BACKUP RUNNING"},
          Hold{OperationKind::restore, "RESTORE RUNNING"},
          Hold{OperationKind::browse, "CARD IN USE"}, Hold{OperationKind::apply, "APPLY RUNNING"},
          Hold{OperationKind::firmware, "FIRMWARE COPY RUNNING"}}) {
        SCOPED_TRACE(hold.status);
        const Lease lease = lock.acquire(VolumeUUID{kUUID}, hold.kind);
        // The lock's change reaches the model through the event loop, so it has to run before the
        // state is compared.
        settle();
        EXPECT_EQ(model.state(), busy(hold.status));
        model.ejectCard();
        EXPECT_EQ(model.state(), busy(hold.status)) << "no eject while held";
        lock.release(lease);
        settle();
        EXPECT_EQ(model.state(), mounted());
    }

    // The auto-backup countdown (5 s) is told in whole seconds, rounded up.
    backup->run().startAutoBackupCountdown(card());
    settle();
    struct Moment {
        double advance;
        const char *status;
    };
    // The advances add up to 0, 0.4, 1.0 and 4.0 s, leaving 5, 4.6, 4 and 1 s. Rounded up, 4.6
    // still reads 5.
    for (const Moment &moment :
         {Moment{0.0, "AUTO-BACKUP IN 5 S"}, Moment{0.4, "AUTO-BACKUP IN 5 S"},
          Moment{0.6, "AUTO-BACKUP IN 4 S"}, Moment{3.0, "AUTO-BACKUP IN 1 S"}}) {
        SCOPED_TRACE(moment.status);
        advance(moment.advance);
        // Sends the same snapshot again. Working the state out anew must keep the current
        // countdown text.
        watcher->change(watcher->snapshot()); // a reconcile between the timer's steps
        EXPECT_EQ(model.state(), busy(moment.status));
    }
    // At the end the card's state changes (its mount point is gone: back to idle).
    advance(1.0);
    ASSERT_TRUE(waitUntil([&] { return model.state() == mounted(); }));
}

TEST_F(M8RemoteDiskTest, EjectOutcomes)
{
    // The backup side has detected no card here: the eject works on a card made from the volume.
    struct Case {
        const char *name;
        QString failure;
        std::optional<M8RemoteNotice> notice;
        M8RemoteState after;
    };
    const QString failed = QStringLiteral("Failed to eject: The volume is busy.");
    const QList<Case> cases = {
        {"ejected", {}, std::nullopt, M8RemoteState::disk(M8DiskMode::ejecting(kUUID))},
        {"refused", QStringLiteral("The volume is busy."),
         M8RemoteNotice{M8RemoteNotice::Kind::ejectFailed, failed},
         M8RemoteState::disk(M8DiskMode::mounted(kUUID))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ejector.failure = c.failure;
        ejector.ejected.clear();
        M8RemoteViewModel &model = watchingRemote();
        mountCard();
        model.ejectCard();
        // The state turns to ejecting within the call, before the ejector's outcome is known.
        EXPECT_EQ(model.state(), M8RemoteState::disk(M8DiskMode::ejecting(kUUID)));
        // The refused eject tries three times, 0.5 s and 1 s apart.
        const int calls = c.failure.isEmpty() ? 1 : 3;
        // Each poll moves the clock by 0.1 s, so the retries come due at 0.5 s and 1.5 s. Counting
        // calls is not enough, since the lock is freed only after the last one has been dealt
        // with.
        ASSERT_TRUE(waitUntil([&] {
            advance(0.1);
            return ejector.calls == calls && !cards->operationLock().isBusy(VolumeUUID{kUUID});
        }));
        settle();
        // A successful eject stays at ejecting, because the M8 is still in disk mode; a refused
        // one falls back to mounted with a notice.
        EXPECT_EQ(model.state(), c.after);
        EXPECT_EQ(model.notice(), c.notice);
        {
            const std::lock_guard guard(ejector.mutex);
            EXPECT_EQ(ejector.ejected.front(), card().mountPath);
        }
        // The volume goes; the M8 is still in disk mode.
        if (!c.notice) {
            watcher->change(test::diskMode());
            EXPECT_EQ(model.state(), M8RemoteState::disk(M8DiskMode::ejecting(kUUID)));
        }
        remote.reset();
        // The ejector outlives the model here, so its count is cleared for the next case.
        ejector.calls = 0;
    }
}

TEST_F(M8RemoteDiskTest, BackFromDiskModeReconnectsOnlyAfterACleanEject)
{
    struct Case {
        const char *name;
        M8DeviceEvent::Kind howTheVolumeWent;
        Kind afterwards;
        std::optional<M8RemoteNotice> notice;
    };
    // Both cases end with the same snapshots and differ only in the event that says how the volume
    // went. That event decides between reconnecting and waiting at ready.
    const QList<Case> cases = {
        {"ejected", M8DeviceEvent::Kind::volumeEjected, Kind::live, std::nullopt},
        {"pulled", M8DeviceEvent::Kind::volumeRemovedWhileMounted, Kind::ready,
         M8RemoteNotice{M8RemoteNotice::Kind::cardRemovedWithoutEject, {}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeM8 fake;
        M8RemoteViewModel &model = watchingRemote();
        goLive(fake);
        // Disk mode without a volume yet: the state is mounting until mountCard() supplies one.
        watcher->change(test::diskMode());
        EXPECT_EQ(model.state(), M8RemoteState::disk(M8DiskMode::mounting()));
        EXPECT_FALSE(model.link());
        EXPECT_TRUE(fake.commands('D').isEmpty()) << "no goodbye: the M8 left serial mode";
        mountCard();
        EXPECT_EQ(model.state(), mounted());
        // The second argument carries the event. The state is ejecting either way; the notice is
        // what tells a pulled card apart.
        watcher->change(test::diskMode(), {{c.howTheVolumeWent, kUUID}});
        EXPECT_EQ(model.notice(), c.notice);
        EXPECT_EQ(model.state(), M8RemoteState::disk(M8DiskMode::ejecting(kUUID)));
        FakeM8 again;
        watcher->change(test::serialMode(again.path(), 0x300));
        // Only the reconnect needs port traffic and so a wait; ready is reached within change().
        if (c.afterwards == Kind::live) {
            ASSERT_TRUE(waitUntil([&] { return kind() == Kind::live; }));
        }
        EXPECT_EQ(kind(), c.afterwards);
        // A card pulled without eject is told until the M8 is live again.
        EXPECT_EQ(model.notice(), c.notice);
        EXPECT_FALSE(model.mountedCard());
        remote.reset();
    }
}

TEST_F(M8RemoteViewModelTest, AudioFollowsTheSettingAndTheLinkWithAClampedVolume)
{
    // A stored value that is not a number reads as no value (the default 1); a given one is 0.
    struct Case {
        double volume;
        float fromStore;
        float given;
    };
    for (const Case &c : {Case{1.5, 1.0f, 1.0f}, Case{-0.2, 0.0f, 0.0f}, Case{0.25, 0.25f, 0.25f},
                          Case{std::nan(""), 1.0f, 0.0f}}) {
        SCOPED_TRACE(c.volume);
        FakeM8 fake;
        // Stored before the model is made, so that the first volume checked is the one read from
        // the settings.
        settings.setRemoteVolume(c.volume);
        M8RemoteViewModel &model = watchingRemote();
        model.setAudioOn(true);
        EXPECT_TRUE(settings.remoteAudioOn());
        EXPECT_FALSE(model.audioMonitor().wanted()) << "not live: only the setting";
        goLive(fake);
        EXPECT_TRUE(model.audioMonitor().wanted());
        EXPECT_EQ(model.audioMonitor().volume(), c.fromStore);
        EXPECT_EQ(model.audio().kind, M8AudioStatus::Kind::deviceNotFound);

        model.setVolume(c.volume);
        // What is stored is the clamped value, not the one given. The expected numbers 0, 0.25 and
        // 1 are exact as float and double, so plain equality holds.
        EXPECT_EQ(settings.remoteVolume(), double(c.given));
        EXPECT_EQ(model.audioMonitor().volume(), c.given);
        model.setAudioOn(false);
        EXPECT_EQ(model.audio().kind, M8AudioStatus::Kind::off);
        remote.reset();
    }
}

} // namespace
} // namespace quillo::m8_remote_view_model
