/*
 * Runs an M8RemoteLink over a real serial port whose other end is a FakeM8, so bytes travel the
 * whole way: fake, port thread, link, then events, counters and framebuffer. The events arrive on
 * the port's thread while the test's thread polls, so the recorder guards its list with a mutex.
 * The first test feeds frames, whole, split and bad, and compares running totals after each step.
 * The second checks how the link reports the end of its port, and that a closed port no longer
 * keeps the link alive.
 */
#include "remote/M8RemoteLink.h"

#include "support/FakeM8.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <mutex>

namespace quillo::m8_remote_link {
namespace {

using test::FakeM8;
using Kind = M8RemoteLink::Event::Kind;

// A link over a real port on a fake M8, recording its events as the port's thread raises them.
struct LinkOnFakeM8 {
    LinkOnFakeM8()
        : port(M8SerialPort::open(fake.path())), framebuffer(std::make_shared<M8Framebuffer>()),
          link(M8RemoteLink::create(port, framebuffer))
    {
        // Set before the port starts, so that no event can be raised while there is no one to
        // record it. It captures this, which ties the recorder's life to the port's: see the
        // destructor.
        link->onEvent = [this](const M8RemoteLink::Event &event) {
            const std::lock_guard lock(mutex);
            events.append(event);
        };
        port->start();
    }

    // The port lets go of the link (and this recorder) when it closes.
    ~LinkOnFakeM8()
    {
        // Closing and then waiting ends the port's work before the mutex and the list are
        // destroyed; an event raised later would write to freed members.
        port->close();
        EXPECT_TRUE(port->waitForQueued(std::chrono::seconds(10)));
    }

    QList<Kind> kinds()
    {
        const std::lock_guard lock(mutex);
        QList<Kind> result;
        for (const M8RemoteLink::Event &event : events)
            result.append(event.kind);
        return result;
    }

    QList<M8RemoteLink::Event> taken()
    {
        const std::lock_guard lock(mutex);
        return events;
    }

    FakeM8 fake;
    std::shared_ptr<M8SerialPort> port;
    std::shared_ptr<M8Framebuffer> framebuffer;
    std::shared_ptr<M8RemoteLink> link;
    std::mutex mutex;
    QList<M8RemoteLink::Event> events;
};

std::uint32_t pixel(const M8Framebuffer &framebuffer, int x, int y)
{
    // Pixels lie row by row, so (1, 1) in a screen 320 wide is index 1 * 320 + 1 = 321. The caller
    // must keep x and y inside the screen.
    const M8Framebuffer::State state = framebuffer.state();
    return state.pixels[std::size_t(y) * std::size_t(state.width) + std::size_t(x)];
}

TEST(M8RemoteLinkTest, CountsEveryBytePaintsGoodFramesAndTellsTheBackgroundOnce)
{
    LinkOnFakeM8 on;
    const QByteArray background = FakeM8::frame(FakeM8::rect(0, 0, 320, 240, 0x203040));
    const QByteArray info = FakeM8::frame(FakeM8::systemInfo(2, 4, 1, 0, 0));
    const QByteArray corner = FakeM8::frame(FakeM8::rect(0, 0, 4, 4, 0xFF0000));
    // Takes the image that is there at the start, so that an image made after the first step could
    // come only from something painted since.
    on.framebuffer->makeImage();

    struct Step {
        const char *name;
        QByteArray bytes;
        QList<Kind> events; // all so far
        int dropped;        // all so far
    };
    // Of the bad frames only the bad escape and the oversized one count; a wrong length parses
    // to nothing.
    const QList<Step> steps = {
        {"a partial frame", background.left(5), {}, 0},
        {"the rest of it, then system info",
         background.mid(5) + info,
         {Kind::background, Kind::info},
         0},
        {"a second background and info",
         background + info,
         {Kind::background, Kind::info, Kind::info},
         0},
        {"bad frames around a good one",
         FakeM8::hostileFrames() + corner,
         {Kind::background, Kind::info, Kind::info},
         2},
    };
    // The link counts bytes from its start, so the expected count adds up over the steps and is
    // not reset.
    qint64 sent = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        on.fake.send(step.bytes);
        sent += step.bytes.size();
        ASSERT_TRUE(test::waitUntil([&] { return on.link->receivedBytes() == sent; }));
        // The bytes are counted before their chunk is decoded, painted and told.
        test::waitUntil(
            [&] { return on.kinds() == step.events && on.link->droppedFrames() == step.dropped; });
        // The wait above may time out without failing the test; these checks then show the values
        // that differ.
        EXPECT_EQ(on.kinds(), step.events);
        EXPECT_EQ(on.link->droppedFrames(), step.dropped);
        if (step.events.isEmpty()) {
            EXPECT_FALSE(on.framebuffer->makeImage()) << "a partial frame paints nothing";
        }
    }
    // The red corner changes neither the events nor the dropped count, so its pixel is the one
    // sign that the last good frame has been painted.
    test::waitUntil([&] { return pixel(*on.framebuffer, 1, 1) == 0xFFFF0000u; });
    // Colours are sent as 0xRRGGBB and kept with a full alpha byte in front: 0x203040 becomes
    // 0xFF203040. This point lies outside the 4 by 4 corner, so it still shows the background.
    EXPECT_EQ(pixel(*on.framebuffer, 100, 100), 0xFF203040u);
    EXPECT_EQ(pixel(*on.framebuffer, 1, 1), 0xFFFF0000u);
    M8DeviceInfo expected;
    expected.model = M8Model::model01;
    expected.firmware = QStringLiteral("4.1.0");
    expected.hardwareID = 2;
    // Event 0 is the background, so 1 and 2 are the two infos. A repeated info is told again,
    // unlike a repeated background.
    EXPECT_EQ(on.taken().at(1).info, expected);
    EXPECT_EQ(on.taken().at(2).info, expected);
}

TEST(M8RemoteLinkTest, TellsThePortsEndOnlyWhenItEndsByItself)
{
    for (const bool ownerCloses : {false, true}) {
        SCOPED_TRACE(ownerCloses ? "closed by the owner" : "the device went");
        LinkOnFakeM8 on;
        const std::weak_ptr<M8RemoteLink> weak = on.link;
        if (ownerCloses) {
            // The owner's close has fully run before the master goes, so the device's end finds a
            // port that is already closed and must raise no event.
            on.port->close();
            EXPECT_TRUE(on.port->waitForQueued(std::chrono::seconds(10)));
        }
        on.fake.closeMaster();
        if (ownerCloses) {
            EXPECT_TRUE(on.port->waitForQueued(std::chrono::seconds(10)));
            EXPECT_TRUE(on.kinds().isEmpty());
        } else {
            ASSERT_TRUE(test::waitUntil([&] { return !on.kinds().isEmpty(); }));
            EXPECT_EQ(on.kinds(), QList<Kind>{Kind::closed});
            const M8SerialPortProtocol::CloseReason reason = on.taken().front().reason;
            // Reading a pseudo-terminal whose master has gone can give an end of file or EIO, so
            // both reasons pass.
            EXPECT_TRUE(reason == M8SerialPortProtocol::CloseReason::endOfFile() ||
                        reason == M8SerialPortProtocol::CloseReason::error(EIO))
                << reason.errorNumber;
        }
        // The port lets go of the link once it is closed.
        EXPECT_TRUE(on.port->waitForQueued(std::chrono::seconds(10)));
        // Drops the test's own reference; the weak pointer expires only if the port's callbacks
        // have let go of theirs.
        on.link.reset();
        EXPECT_TRUE(weak.expired());
    }
}

} // namespace
} // namespace quillo::m8_remote_link
