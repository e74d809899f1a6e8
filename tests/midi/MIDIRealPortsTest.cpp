#include "midi/MIDIEditorRouter.h"
#include "midi/MIDIHub.h"
#include "midi/MIDIMappingStore.h"
#include "midi/MIDIMonitor.h"
#include "support/JackServer.h"
#include "support/TestTree.h"
#include "support/VirtualMIDIController.h"
#include "support/Wait.h"

#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <map>

namespace quillo {
namespace {

using Router = MIDIEditorRouter;

// A controller of the test's own (an RtMidi virtual output) on a MIDI system, played through
// the real hub, router and monitor.
class MIDIOverRealPortsTest : public ::testing::TestWithParam<MIDIInputApi>
{
protected:
    MIDIOverRealPortsTest()
        : defaults(tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat)
    {}

    void SetUp() override
    {
        if (GetParam() == MIDIInputApi::alsa) {
            if (!QFileInfo::exists(QStringLiteral("/dev/snd/seq")))
                GTEST_SKIP() << "no ALSA sequencer here (/dev/snd/seq is missing)";
        } else {
            jack = std::make_unique<test::JackServer>();
            if (!jack->whyNot().isEmpty())
                GTEST_SKIP() << jack->whyNot().toStdString();
        }
    }

    test::TestTree tree;
    QSettings defaults;
    std::unique_ptr<test::JackServer> jack;
};

TEST_P(MIDIOverRealPortsTest, AControllerIsSeenLearnedPlayedAndLost)
{
    MIDIMappingStore store(defaults);
    const MIDIInputApi api = GetParam();
    MIDIHub hub([api](MIDIInputBackend::Callbacks callbacks) {
        return makeRtMidiInput(std::move(callbacks), api);
    });
    Router router(store, hub);
    router.environment.appIsActive = [] { return true; };
    bool tail = false;
    double level = 80;
    double ghostSeen = -1;
    router.resolve = [&](const QString &id) -> std::optional<Router::Target> {
        if (id == QLatin1String("fx.tail"))
            return Router::Toggle{[&] { return tail; }, [&](bool on) { tail = on; }, true, [] {}};
        if (id == QLatin1String("fx.1.in")) {
            Router::Knob knob;
            knob.value = [&] { return level; };
            knob.range = {0, 100};
            knob.step = 1;
            knob.apply = [&](double v) { level = v; };
            knob.begin = knob.end = knob.reveal = [] {};
            return knob;
        }
        return std::nullopt;
    };
    QObject::connect(&router, &Router::ghostsChanged, [&] {
        ghostSeen = std::max(ghostSeen, router.ghosts().value(QStringLiteral("fx.1.in"), -1));
    });
    QList<MIDIBinding> learned; // each binding the router published
    QObject::connect(&router, &Router::lastLearnedChanged, [&] {
        if (router.lastLearned())
            learned.append(*router.lastLearned());
    });
    router.start();
    MIDIMonitor monitor(hub, store);
    monitor.start();
    ASSERT_TRUE(hub.isListening());

    test::VirtualMIDIController controller(hub, api, jack.get());
    const std::optional<QString> connected = controller.connect();
    ASSERT_TRUE(connected);
    const QString device = *connected;
    EXPECT_TRUE(device.contains(QLatin1String("Knobs"))) << device.toStdString();

    // A button pressed and let go at once is momentary, judged by the messages' own times:
    // however late the GUI thread gets to them. The press alone binds the switch.
    router.setLearning(true);
    router.select(QStringLiteral("fx.tail"));
    controller.send({0xB0, 20, 127});
    controller.send({0xB0, 20, 0});
    ASSERT_TRUE(test::waitUntil([&] { return !learned.isEmpty(); }));
    ASSERT_TRUE(test::waitUntil([&] {
        return router.lastLearned() &&
               router.lastLearned()->toggleMode == MIDIBinding::ToggleMode::momentary;
    }));
    EXPECT_EQ(learned.size(), 2); // by the press, then by the release
    router.setLearning(false);

    // The monitor names the device and the bound control.
    controller.send({0xB0, 20, 127});
    ASSERT_TRUE(test::waitUntil(
        [&] { return !monitor.lines().isEmpty() && monitor.lines().first().bound.has_value(); }));
    EXPECT_EQ(monitor.lines().first().device, device);
    EXPECT_EQ(monitor.lines().first().bound, "FX tail");
    ASSERT_TRUE(test::waitUntil([&] { return tail; }));

    // A pickup knob swept from 0 shows ghosts below the value, then takes it over. Each move has
    // gone through the router before the next is sent, so none is merged with the next.
    MIDIBinding knob;
    knob.source = {0, MIDISource::Kind::cc, 7};
    knob.controlID = QStringLiteral("fx.1.in");
    store.setBindings(store.bindings() + QList<MIDIBinding>{knob});
    for (int value = 0; value <= 127; value += 4)
        ASSERT_TRUE(controller.play({0xB0, 7, static_cast<unsigned char>(value)})) << value;
    controller.send({0xB0, 7, 127});
    ASSERT_TRUE(test::waitUntil([&] { return level == 100; }));
    EXPECT_GT(ghostSeen, 0);
    EXPECT_LT(ghostSeen, 80);
    EXPECT_TRUE(router.ghosts().isEmpty());

    // The port goes: so does the source, within the poll.
    controller.unplug();
    EXPECT_TRUE(test::waitUntil([&] { return !hub.sourceNames().contains(device); }));
    router.stop();
    monitor.stop();
}

INSTANTIATE_TEST_SUITE_P(Apis, MIDIOverRealPortsTest,
                         ::testing::Values(MIDIInputApi::jack, MIDIInputApi::alsa),
                         [](const auto &param) {
                             return param.param == MIDIInputApi::jack ? "Jack" : "Alsa";
                         });

} // namespace
} // namespace quillo
