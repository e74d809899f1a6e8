/*
 * Drives the panel that plays, trims, mutes and renders a chip tune, through a real browse
 * session. Most tests run on fake chip services: a gate holds a stream start or a render midway,
 * and optional messages make either one fail. Changes go from a control into the settings stored
 * for the tune and are drawn back from there, so tests act on a control and read the store, or do
 * the reverse. A derived fixture pulls the audio output by hand to tell streamed sound from played
 * sound, and the last fixture runs the real render helper. Starts and renders finish later, so
 * their results are waited for.
 */
#include "browse/ui/ChipControls.h"

#include "audio/ChipOutput.h"
#include "audio/ChipStreamPlayer.h"
#include "browse/FileNodes.h"
#include "browse/ui/ChipPlayhead.h"
#include "chip/ChipTuneService.h"
#include "chip/FakeChipHelper.h"
#include "chip/ModuleFixtures.h"
#include "core/AppSettings.h"
#include "design/ControlTesting.h"
#include "design/ThemeFixture.h"
#include "design/components/BusyIndicator.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Knob.h"
#include "design/components/M8KnobDial.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8Label.h"
#include "design/components/M8NumberStepper.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8Segmented.h"
#include "design/components/WrappedText.h"
#include "platform/AudioStream.h"
#include "samples/GeneratedAudioStore.h"
#include "support/BrowseCards.h"
#include "support/Gate.h"
#include "support/PulseServer.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace quillo::chip_controls {
namespace {

using test::entry;
using test::waitUntil;
using Model = ChipStreamCommand::Model;

// A stream that never plays and ends when shut down.
class SilentTransport final : public ChipStreamTransport
{
public:
    // Commands are dropped, as no test reads what was sent to this stream.
    void send(const QByteArray &) override {}
    // Blocks its caller until shutdown and then returns 0, the end of the stream. To the player
    // this is a stream that has started but has delivered nothing yet.
    qsizetype read(char *, qsizetype) override
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_shut; });
        return 0;
    }
    void settleStandardError() override {}
    std::optional<QString> stderrText() const override { return std::nullopt; }
    void shutdown() override
    {
        // The flag changes under the mutex that the reader waits with, so the wake-up cannot fall
        // between the reader's test of the flag and its sleep.
        const std::lock_guard lock(m_mutex);
        m_shut = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_shut = false;
};

// A stream whose helper's output the test writes; it keeps the lines sent to it.
class ScriptedTransport final : public ChipStreamTransport
{
public:
    // Lines are appended to one buffer, so a test can compare its end with the latest commands.
    void send(const QByteArray &line) override
    {
        const std::lock_guard lock(m_mutex);
        m_sent += line;
    }
    // Hands out the queued bytes in pieces no larger than the caller asks for. With 1000 bytes
    // queued and room for 256, it returns 256 and keeps 744 for the next call.
    qsizetype read(char *into, qsizetype most) override
    {
        std::unique_lock lock(m_mutex);
        // Shutdown also ends the wait. Bytes still queued are then delivered first, and 0 is
        // returned once the queue is empty.
        m_changed.wait(lock, [&] { return m_shut || !m_output.isEmpty(); });
        const qsizetype got = std::min(most, m_output.size());
        std::copy_n(m_output.constData(), got, into);
        m_output.remove(0, got);
        return got;
    }
    void settleStandardError() override {}
    std::optional<QString> stderrText() const override { return std::nullopt; }
    void shutdown() override
    {
        const std::lock_guard lock(m_mutex);
        m_shut = true;
        m_changed.notify_all();
    }

    // Queues bytes as if the helper had written them and wakes a read that is waiting for output.
    void write(const QByteArray &bytes)
    {
        const std::lock_guard lock(m_mutex);
        m_output += bytes;
        m_changed.notify_all();
    }
    // Returns a copy taken under the lock, since commands may be added while the test looks at it.
    QByteArray sent() const
    {
        const std::lock_guard lock(m_mutex);
        return m_sent;
    }

private:
    // Mutable so that the const reader of the sent lines can lock it too.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QByteArray m_output;
    QByteArray m_sent;
    bool m_shut = false;
};

// A helper's block of 1024 mono frames of 0.25 at `position`, or with `mark` its heard block.
QByteArray helperBlock(double position, std::optional<quint32> mark = std::nullopt)
{
    // Both kinds open with 24 bytes. A sound block has the tag, a zero, the 8-byte position, the
    // frame count and the channel count, then 4096 bytes of samples; a heard block has the tag, a
    // zero, the mark and 12 zero bytes, and carries no sound.
    QByteArray out(mark ? "M8PH" : "M8PB");
    // Appends a value's raw bytes in the machine's own order. The type of the argument sets the
    // width of the field, so the casts in the calls below are part of the format.
    const auto put = [&](const auto value) {
        out.append(reinterpret_cast<const char *>(&value), sizeof value);
    };
    put(quint32(0));
    if (mark) {
        put(*mark);
        out.append(12, 0);
        return out;
    }
    put(position);
    put(quint32(1024));
    put(quint32(1));
    for (int i = 0; i < 1024; ++i)
        put(0.25f);
    return out;
}

// The length is given as a function of the song number; here it returns the same length for every
// song. An empty length means that the tune's duration is unknown.
ChipTuneFacts facts(ChipKind kind, int channels, std::optional<double> length, int songs = 1,
                    int startSong = 1)
{
    return {kind, channels, songs, startSong, [length](int) { return length; }};
}

// Puts the muted set and the song after the times, so that most cases need only a start and a
// length. Channels in the muted set count from 0.
ChipSettings settings(double start, std::optional<double> length, QSet<int> muted = {},
                      std::optional<int> song = {}, Model model = Model::asTune)
{
    return {start, length, std::move(muted), song, model};
}

// Types `text` into the knob's entry field and commits it, as a user does.
void type(M8Knob &knob, const QString &text)
{
    // Goes through the knob's own entry field, so the text is parsed and limited as typed input
    // would be.
    knob.beginTyping();
    knob.field().setText(text);
    knob.commitTyped();
}

// A middle-button press on the dial: the knob's reset.
void resetKnob(M8Knob &knob)
{
    const QPointF at = QRectF(knob.dial().rect()).center();
    // The release reports no button still held, as a real one does. Without it the dial would be
    // left in the middle of a press.
    test::mouse(knob.dial(), QEvent::MouseButtonPress, at, Qt::MiddleButton, Qt::MiddleButton);
    test::mouse(knob.dial(), QEvent::MouseButtonRelease, at, Qt::MiddleButton, Qt::NoButton);
}

void click(QWidget &widget)
{
    QTest::mouseClick(&widget, Qt::LeftButton, {}, widget.rect().center());
}

// The real browse session, whose chip services are fakes held at a gate.
class ChipControlsTest : public test::ThemeFixture
{
protected:
    // The session further down receives pointers to several of these members, so they are declared
    // before it: they exist when it is built and are destroyed after it.
    test::TestTree tree;
    QSettings defaults{tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat};
    AppSettings appSettings{defaults};
    test::BrowseCards browseCards{appSettings};
    MacFolderStore macFolders;
    ManualClock clock;
    GeneratedAudioStore generated{tree.path(QStringLiteral("Generated"))};
    // While closed, it holds a stream start or a render, so that a test can look at the state in
    // between.
    test::Gate gate;
    // When set, the next stream start throws this message; renderFailure does the same for
    // renders. Both stay set until the test clears them.
    std::optional<QString> openFailure;
    std::optional<QString> renderFailure;
    int renders = 0;
    ManualClock outputClock;
    ChipOutput output{[] { return std::unique_ptr<AudioStream>(new PullAudioStream()); },
                      outputClock};
    BrowseSessionViewModel session{appSettings, browseCards.access(), dependencies()};
    // Made by writing a file into the tree, so the tree has to be built first.
    FileNode node = tune(QStringLiteral("song.mod"));
    QList<QString> opened; // what the controls handed to the editor
    std::unique_ptr<ChipControls> controls;
    // The stream a start plays, when set; else one that never plays.
    std::shared_ptr<ScriptedTransport> scripted;

    void SetUp() override
    {
        test::ThemeFixture::SetUp();
        // Set before a test can press Play, so no test of this fixture opens the machine's own
        // sound device.
        session.audition().player().setChipOutput(&output);
        session.setSelectedNode(node);
    }
    void TearDown() override
    {
        // Opened first, so that work still held at the gate can finish. The controls go next,
        // before the player they show is stopped.
        gate.open();
        controls.reset();
        session.audition().player().stop();
        test::ThemeFixture::TearDown();
    }

    // Runs while the session is being constructed. The lambdas capture the fixture and read its
    // switches only when they are called, so members declared after the session may be used inside
    // them.
    BrowseSessionViewModel::Dependencies dependencies()
    {
        BrowseSessionViewModel::Dependencies made;
        made.macFolders = &macFolders;
        made.clock = &clock;
        made.generatedStore = &generated;
        BrowseSessionViewModel::ChipServices chip;
        chip.makeStreamTransport = [this](const QString &, std::optional<int>) {
            // Comes before the switches are read, so a start that was held acts on the values set
            // by the time the gate opens.
            gate.pass();
            if (openFailure)
                throw ChipTuneService::Failure(*openFailure);
            if (scripted)
                return std::shared_ptr<ChipStreamTransport>(scripted);
            return std::shared_ptr<ChipStreamTransport>(std::make_shared<SilentTransport>());
        };
        // Serves all three kinds of tune. The request is ignored: whatever stretch or mutes were
        // asked for, the file holds the same short tone, so these tests judge the flow and not the
        // sound.
        const auto render = [this] {
            gate.pass();
            if (renderFailure)
                throw ChipTuneService::Failure(*renderFailure);
            // The counter gives each render its own file, so a later one does not overwrite an
            // earlier one.
            const QString out = tree.path(QStringLiteral("rendered-%1.wav").arg(++renders));
            EXPECT_TRUE(test::writeSoundFile(out, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                             test::toneFrames(1, 44100, 4410)));
            return out;
        };
        chip.renderModule = [render](const QString &, const ModuleRenderRequest &) {
            return render();
        };
        chip.renderSID = [render](const QString &, const SIDRenderRequest &) { return render(); };
        chip.renderTFMX = [render](const QString &, const TFMXRenderRequest &) { return render(); };
        made.chip = std::move(chip);
        return made;
    }

    // The content is no real tune. That is enough here, because the facts are handed to the
    // controls and the services that would read the file are fakes.
    FileNode tune(const QString &name) { return entry(tree.writeFile(name, "tune")); }

    // Builds new controls for the same tune and returns them. The reference holds until the next
    // call or TearDown, since both destroy the controls it points to.
    ChipControls &make(std::optional<ChipTuneFacts> tuneFacts, ChipSettings stored = {})
    {
        // Stored before the controls are built, so they draw these values first. Leaving the
        // argument out also clears what an earlier case of a loop had stored.
        session.chipPreviews().chipSettings().setSettings(node.url, stored);
        controls = std::make_unique<ChipControls>(
            node, session.chipPreviews(), std::nullopt,
            [this](const QString &url, const std::optional<MacStagingContext> &) {
                opened << url;
            });
        controls->setFacts(std::move(tuneFacts));
        // The height is taken after the facts are set, since they decide which sections exist.
        // Mouse tests need the shown and laid out widget for their coordinates.
        controls->resize(400, controls->sizeHint().height());
        controls->show();
        return *controls;
    }

    // Reads the session's store and not the controls, so a test sees what was kept rather than
    // what is drawn.
    ChipSettings stored() const { return session.chipPreviews().chipSettings(node.url); }
};

TEST_F(ChipControlsTest, EachKindOfTuneShowsItsOwnParts)
{
    const struct {
        const char *name;
        ChipTuneFacts facts;
        ChipSettings stored;
        // Shown only for a tune of more than one song. With no song stored it starts at the tune's
        // own first choice, hence TUNE 3/12.
        const char *stepper; // none: no stepper
        const char *stepperHelp;
        // The start may go up to the tune's length, but the range is at least 0.5 s: 10 s gives
        // 10, 0.2 s gives 0.5. An unknown length gives 600.
        double startTop;
        // The length drawn when none is stored: 30 s, or what the tune has left if that is less,
        // but at least 0.5 s.
        const char *length;
        // The longest stretch is what remains after the start, at most 300 s and at least 0.5 s. A
        // song of 50 s started at 5 allows 45; one of 10 s started at 9.8 has 0.2 left and allows
        // 0.5.
        double lengthTop;
        // The button for the whole tune needs a known length, so the SID cases, which have none,
        // hide it.
        bool whole;
        bool chip;
        const char *channels;
        const char *firstHelp;
        const char *note;
        // Start and end of the window in seconds. The least length can carry it past the song: 9.8
        // and 0.5 s end at 10.3 in a song of 10 s.
        ChipTimeRange window;
    } cases[] = {
        {"a SID tune of one song",
         facts(ChipKind::sid, 3, std::nullopt),
         {},
         nullptr,
         nullptr,
         600,
         "30.0 s",
         300,
         false,
         true,
         "── VOICES",
         "Voice 1: off is silent — heard at once, and in the render",
         "Written as 44.1 kHz mono; staged for the M8 as 44.1 kHz · 16-bit.",
         {0, 30}},
        {"a SID tune of 12 songs starting with the third",
         facts(ChipKind::sid, 6, std::nullopt, 12, 3),
         {},
         "TUNE 3/12",
         "Which of the 12 tunes — heard at once",
         600,
         "30.0 s",
         300,
         false,
         true,
         "── VOICES",
         "Voice 1: off is silent — heard at once, and in the render",
         "Written as 44.1 kHz mono; staged for the M8 as 44.1 kHz · 16-bit.",
         {0, 30}},
        {"a module of 10 s",
         facts(ChipKind::module, 4, 10),
         {},
         nullptr,
         nullptr,
         10,
         "10.0 s",
         10,
         true,
         false,
         "── CHANNELS",
         "Channel 1: off is silent — heard at once, and in the render",
         "Written as 44.1 kHz stereo; staged for the M8 as 44.1 kHz · 16-bit.",
         {0, 10}},
        {"a module of 400 s",
         facts(ChipKind::module, 4, 400),
         {},
         nullptr,
         nullptr,
         400,
         "30.0 s",
         300,
         true,
         false,
         "── CHANNELS",
         "Channel 1: off is silent — heard at once, and in the render",
         "Written as 44.1 kHz stereo; staged for the M8 as 44.1 kHz · 16-bit.",
         {0, 30}},
        {"a module of 0.2 s",
         facts(ChipKind::module, 4, 0.2),
         {},
         nullptr,
         nullptr,
         0.5,
         "0.5 s",
         0.5,
         true,
         false,
         "── CHANNELS",
         "Channel 1: off is silent — heard at once, and in the render",
         "Written as 44.1 kHz stereo; staged for the M8 as 44.1 kHz · 16-bit.",
         {0, 0.5}},
        {"a start 9.8 s into a song of 10 s",
         facts(ChipKind::module, 4, 10),
         settings(9.8, std::nullopt),
         nullptr,
         nullptr,
         10,
         "0.5 s",
         0.5,
         true,
         false,
         "── CHANNELS",
         "Channel 1: off is silent — heard at once, and in the render",
         "Written as 44.1 kHz stereo; staged for the M8 as 44.1 kHz · 16-bit.",
         {9.8, 10.3}},
        {"a TFMX tune of three songs on its second",
         facts(ChipKind::tfmx, 4, 50, 3),
         settings(5, 20, {}, 2),
         "SONG 2/3",
         "Which of the 3 songs — heard at once",
         50,
         "20.0 s",
         45,
         true,
         false,
         "── VOICES",
         "Voice 1: off is silent — heard at once, and in the render",
         "Written as 44.1 kHz stereo; staged for the M8 as 44.1 kHz · 16-bit.",
         {5, 25}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChipControls &shown = make(c.facts, c.stored);
        ASSERT_TRUE(shown.tuneSection());
        EXPECT_EQ(shown.songStepper() != nullptr, c.stepper != nullptr);
        // The presence was compared just above without ending the test, so the pointer is tested
        // again before it is used.
        if (c.stepper && shown.songStepper()) {
            EXPECT_EQ(shown.songStepper()->text(), c.stepper);
            EXPECT_EQ(shown.songStepper()->upper(), c.facts.songs);
            EXPECT_EQ(shown.songStepper()->lower(), 1);
            EXPECT_EQ(shown.songStepper()->toolTip(), c.stepperHelp);
        }
        EXPECT_DOUBLE_EQ(shown.startKnob()->lower(), 0);
        EXPECT_DOUBLE_EQ(shown.startKnob()->upper(), c.startTop);
        EXPECT_EQ(shown.lengthKnob()->formatted(shown.lengthKnob()->value()), c.length);
        EXPECT_DOUBLE_EQ(shown.lengthKnob()->lower(), 0.5);
        EXPECT_DOUBLE_EQ(shown.lengthKnob()->upper(), c.lengthTop);
        EXPECT_EQ(shown.wholeButton()->isVisibleTo(&shown), c.whole);
        EXPECT_EQ(shown.chipSection() != nullptr, c.chip);
        if (c.chip && shown.modelControl()) {
            EXPECT_EQ(shown.modelControl()->selection(), int(Model::asTune));
        }
        EXPECT_EQ(shown.channelLabel()->text(), c.channels);
        // Fatal on a mismatch, because the next check takes the first toggle of the list.
        ASSERT_EQ(shown.channelToggles().size(), c.facts.channels);
        EXPECT_EQ(shown.channelToggles().front()->help(), c.firstHelp);
        EXPECT_EQ(shown.formatNote()->text(), c.note);
        ASSERT_TRUE(shown.playhead());
        EXPECT_DOUBLE_EQ(shown.playhead()->timeline().start(), c.window.lower);
        EXPECT_NEAR(shown.playhead()->timeline().end(),
                    std::min(c.window.upper, shown.playhead()->timeline().span()), 1e-9);
        // Limits and default lengths are applied only to what is shown. A module of 0.2 s draws
        // 0.5 s, yet its stored length stays unset.
        EXPECT_EQ(stored(), c.stored) << "drawing stores nothing";
    }
}

TEST_F(ChipControlsTest, WithoutFactsOnlyTheTransportShowsAndPlays)
{
    ChipControls &shown = make(std::nullopt);
    EXPECT_FALSE(shown.tuneSection());
    EXPECT_FALSE(shown.renderButton());
    // The facts can arrive after the controls are shown and can be withdrawn again; the sections
    // have to appear and vanish with them.
    shown.setFacts(facts(ChipKind::module, 4, 10));
    EXPECT_TRUE(shown.tuneSection());
    shown.setFacts(std::nullopt);
    EXPECT_FALSE(shown.tuneSection());
    // Pressed with the facts gone again, so playing must not depend on them.
    click(shown.playButton());
    ASSERT_TRUE(waitUntil([&] { return session.audition().playingURL() == node.url; }));
    EXPECT_EQ(shown.playButton().title(), "Stop");
}

TEST_F(ChipControlsTest, ChangesStoreWhatTheyNameOnTheSettingsReadAfresh)
{
    using Action = std::function<void(ChipControls &)>;
    // The text is copied into the action, which runs later in the loop. A new start keeps the
    // length where it fits: at 395 in a song of 400 s only 5 s are left, so 30 becomes 5. A length
    // that was only a default is stored as well.
    const auto startTo = [](QString text) {
        return Action([text](ChipControls &c) { type(*c.startKnob(), text); });
    };
    // A typed length is held at what is left after the start: 100 typed at 380 in a song of 400 s
    // becomes 20.
    const auto lengthTo = [](QString text) {
        return Action([text](ChipControls &c) { type(*c.lengthKnob(), text); });
    };
    // Goes back to 0 and leaves length and muted channels alone.
    const auto resetStart = Action([](ChipControls &c) { resetKnob(*c.startKnob()); });
    // Stores the default length for the current start: 30 s, or 12 s when the start is at 388 of
    // 400.
    const auto resetLength = Action([](ChipControls &c) { resetKnob(*c.lengthKnob()); });
    // Moves the start to 0 and stores the song's length, held at 300 s: 10 s gives 10, 400 s gives
    // 300.
    const auto whole = Action([](ChipControls &c) { click(*c.wholeButton()); });
    // Calls the drag handler directly with the window at the press and a distance in seconds. An
    // edge moves while the other stays: the start of 10 to 40 stops at 39.5, and that of 350 to
    // 400 stops at 100, where the window is 300 s long. The body keeps its length, so 90 s in a
    // song of 100 s cannot start later than 10.
    const auto drag = [](ChipRangeHandle handle, ChipTimeRange atPress, double delta,
                         bool alt = false) {
        return Action([=](ChipControls &c) { c.applyRangeDrag(handle, atPress, delta, alt); });
    };
    // The second toggle carries index 1, the number that appears in the muted set.
    const auto muteSecond = Action([](ChipControls &c) { click(*c.channelToggles().at(1)); });
    // With no song stored, the step counts from the tune's start song, so a start song of 3 gives
    // 4. The window is fitted to the new song: 12 and 60 s in a song of 20 s become 12 and 8, and
    // a start of 30 becomes 19.5 with 0.5 s.
    const auto nextSong =
        Action([](ChipControls &c) { QTest::keyClick(c.songStepper(), Qt::Key_Up); });
    // Options count from 0, so this is the third one, and the case expects it to store mos8580.
    const auto model8580 = Action([](ChipControls &c) { c.modelControl()->clickOption(2); });
    const auto unknown = std::nullopt;
    // Two songs of 200 s and 20 s.
    const ChipTuneFacts tfmxSongs{ChipKind::tfmx, 4, 2, 1,
                                  [](int song) { return std::optional(song == 1 ? 200.0 : 20.0); }};
    using enum ChipRangeHandle;
    // Each case gives the settings before, one action and the settings after. For the snapping
    // cases, 10.04 moved by 0.02 is 10.06 and snaps to 10.1, which leaves 29.9 up to the fixed end
    // at 40; with Alt, 1.234 counts as 0.1234, so 10 becomes 10.12.
    const struct {
        const char *name;
        ChipTuneFacts facts;
        ChipSettings before;
        Action action;
        ChipSettings after;
    } cases[] = {
        {"start from 0 to 100 sets the length it had",
         facts(ChipKind::module, 4, 400),
         {},
         startTo("100"),
         settings(100, 30)},
        {"start to 395 shortens a stored 30 s to 5 s", facts(ChipKind::module, 4, 400),
         settings(0, 30), startTo("395"), settings(395, 5)},
        {"start typed as it shows", facts(ChipKind::module, 4, 400), settings(0, 30),
         startTo("3:20"), settings(200, 30)},
        {"start beyond the song is held at its end",
         facts(ChipKind::module, 4, 10),
         {},
         startTo("30"),
         settings(10, 0.5)},
        {"start reset goes to 0 and keeps the length", facts(ChipKind::module, 4, 400, 1),
         settings(100, 20, {2}, {}, Model::asTune), resetStart, settings(0, 20, {2})},
        {"length typed", facts(ChipKind::module, 4, 400), {}, lengthTo("12.5"), settings(0, 12.5)},
        {"length typed past the longest is held there", facts(ChipKind::module, 4, 400),
         settings(380, 5), lengthTo("100"), settings(380, 20)},
        {"length reset with 12 s left", facts(ChipKind::module, 4, 400), settings(388, 3),
         resetLength, settings(388, 12)},
        {"length reset with 300 s left", facts(ChipKind::module, 4, 400), settings(0, 3),
         resetLength, settings(0, 30)},
        {"Whole of a 10 s module", facts(ChipKind::module, 4, 10), settings(4, 2), whole,
         settings(0, 10)},
        {"Whole of a 400 s module", facts(ChipKind::module, 4, 400), {}, whole, settings(0, 300)},
        {"start edge far past the end", facts(ChipKind::module, 4, 100), settings(10, 30),
         drag(start, {10, 40}, 500), settings(39.5, 0.5)},
        {"start edge far left keeps at most 300 s", facts(ChipKind::sid, 3, unknown),
         settings(350, 50), drag(start, {350, 400}, -1000), settings(100, 300)},
        {"start edge far left of a short window stops at 0", facts(ChipKind::sid, 3, unknown),
         settings(10, 30), drag(start, {10, 40}, -1000), settings(0, 40)},
        {"end edge far right stops at the song's end", facts(ChipKind::module, 4, 100),
         settings(10, 30), drag(end, {10, 40}, 1000), settings(10, 90)},
        {"end edge far right of an unknown length stops at 300 s", facts(ChipKind::sid, 3, unknown),
         settings(10, 30), drag(end, {10, 40}, 1000), settings(10, 300)},
        {"end edge far left keeps 0.5 s", facts(ChipKind::module, 4, 100), settings(10, 30),
         drag(end, {10, 40}, -1000), settings(10, 0.5)},
        {"body far right of an unknown length stops at 600 s", facts(ChipKind::sid, 3, unknown),
         settings(0, 30), drag(body, {0, 30}, 5000), settings(600, 30)},
        {"body of 90 s far right on a 100 s song", facts(ChipKind::module, 4, 100), settings(5, 90),
         drag(body, {5, 95}, 1000), settings(10, 90)},
        {"body far left", facts(ChipKind::module, 4, 100), settings(50, 20),
         drag(body, {50, 70}, -1000), settings(0, 20)},
        {"a drag snaps to tenths", facts(ChipKind::module, 4, 100), settings(10.04, 29.96),
         drag(start, {10.04, 40}, 0.02), settings(10.1, 29.9)},
        {"Alt moves a tenth as far and snaps to hundredths", facts(ChipKind::module, 4, 100),
         settings(10, 30), drag(body, {10, 40}, 1.234, true), settings(10.12, 30)},
        {"switching a channel off mutes it",
         facts(ChipKind::module, 4, 100),
         {},
         muteSecond,
         settings(0, std::nullopt, {1})},
        {"switching it on again", facts(ChipKind::module, 4, 100),
         settings(0, std::nullopt, {1, 3}), muteSecond, settings(0, std::nullopt, {3})},
        {"a TFMX song keeps start and length where they fit", tfmxSongs, settings(5, 10, {0}),
         nextSong, settings(5, 10, {0}, 2)},
        {"a TFMX song keeps start and the length within the new song's", tfmxSongs,
         settings(12, 60, {0}), nextSong, settings(12, 8, {0}, 2)},
        {"a TFMX song keeps start within the new song", tfmxSongs, settings(30, 60), nextSong,
         settings(19.5, 0.5, {}, 2)},
        {"a TFMX song keeps an unset length unset", tfmxSongs, settings(12, std::nullopt), nextSong,
         settings(12, std::nullopt, {}, 2)},
        {"a SID song keeps start and length", facts(ChipKind::sid, 3, unknown, 12, 3),
         settings(12, 60, {}, {}, Model::mos6581), nextSong,
         settings(12, 60, {}, 4, Model::mos6581)},
        {"a SID chip forced", facts(ChipKind::sid, 3, unknown), settings(1, 2), model8580,
         settings(1, 2, {}, {}, Model::mos8580)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChipControls &shown = make(c.facts, c.before);
        c.action(shown);
        const ChipSettings after = stored();
        // Compared with a tolerance, because tenths such as 29.9 have no exact binary form and
        // come out of a subtraction.
        EXPECT_NEAR(after.start, c.after.start, 1e-9);
        // An unset length differs from a stored one that happens to draw the same, so presence is
        // compared before the value.
        EXPECT_EQ(after.length.has_value(), c.after.length.has_value());
        if (after.length && c.after.length) {
            EXPECT_NEAR(*after.length, *c.after.length, 1e-9);
        }
        EXPECT_EQ(after.muted, c.after.muted);
        EXPECT_EQ(after.song, c.after.song);
        EXPECT_EQ(after.model, c.after.model);
    }
}

TEST_F(ChipControlsTest, TheDrawnValuesFollowTheStoreAndWholeRestsOnceWhole)
{
    // No length is stored at first, so the button is active although the drawn window already
    // covers all 10 s. The click stores the 10 s, and after that there is nothing left for the
    // button to do.
    ChipControls &shown = make(facts(ChipKind::module, 4, 10));
    EXPECT_TRUE(shown.wholeButton()->isEnabled());
    click(*shown.wholeButton());
    EXPECT_FALSE(shown.wholeButton()->isEnabled());
    EXPECT_EQ(shown.lengthKnob()->formatted(shown.lengthKnob()->value()), "10.0 s");
    // A change made elsewhere is drawn at once.
    session.chipPreviews().updateChipSettings(settings(2, 4), node);
    EXPECT_TRUE(shown.wholeButton()->isEnabled());
    EXPECT_EQ(shown.startKnob()->formatted(shown.startKnob()->value()), "0:02.0");
    EXPECT_EQ(shown.lengthKnob()->formatted(shown.lengthKnob()->value()), "4.0 s");
    // Starting at 2 in a song of 10 s leaves 8 s for the length, and a length of 4 s ends the
    // window at 6.
    EXPECT_DOUBLE_EQ(shown.lengthKnob()->upper(), 8);
    EXPECT_EQ(shown.playhead()->timeline().end(), 6);
    // Another tune's settings leave it alone.
    session.chipPreviews().updateChipSettings(settings(5, 1), tune(QStringLiteral("other.mod")));
    EXPECT_EQ(shown.playhead()->timeline().start(), 2);
}

TEST_F(ChipControlsTest, ADragOfTheTimelineMovesTheWindowFromThePress)
{
    ChipControls &shown = make(facts(ChipKind::module, 4, 120), settings(30, 30));
    ChipTimeline &timeline = shown.playhead()->timeline();
    const double width = timeline.width();
    ASSERT_GT(width, 100);
    // The track reaches only to the window's end at 60 s, not to the song's 120 s. The distances
    // below are worked out from this scale.
    ASSERT_EQ(timeline.span(), 60);
    const double y = timeline.track().center().y();
    // The end of the window lies here, so the press takes hold of the end edge and not of the
    // body.
    const double endX = timeline.xOf(60);
    test::mouse(timeline, QEvent::MouseButtonPress, {endX, y}, Qt::LeftButton, Qt::LeftButton);
    // The moves lie a thirtieth, a fifteenth and a tenth of the width from the press. Each has to
    // be measured from the press: added up they would come to a fifth of the width, or 12 s, where
    // the stored result shows 6.
    for (const double part : {30.0, 15.0, 10.0})
        test::mouse(timeline, QEvent::MouseMove, {endX + width / part, y}, Qt::NoButton,
                    Qt::LeftButton);
    test::mouse(timeline, QEvent::MouseButtonRelease, {endX + width / 10, y}, Qt::LeftButton,
                Qt::NoButton);
    // The track ended with the set window, at 60 s: a tenth of its width is 6 s more.
    EXPECT_EQ(stored(), settings(30, 36));
    EXPECT_EQ(timeline.span(), 66) << "and ends with it again";
    EXPECT_FALSE(session.chipPreviews().chipPreviewLoading()) << "an edge drag seeks nothing";
}

TEST_F(ChipControlsTest, ChannelTogglesFillColumnsOfTheirLeastWidth)
{
    // A tune that reports no channels still gets one toggle. The least width grows once the
    // numbers have three digits, as 120 against 99 shows.
    const struct {
        int channels;
        int toggles;
        double least;
    } cases[] = {{0, 1, 48}, {4, 4, 48}, {99, 99, 48}, {120, 120, 58}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.channels);
        ChipControls &shown = make(facts(ChipKind::module, c.channels, 10));
        ASSERT_EQ(shown.channelToggles().size(), c.toggles);
        EXPECT_EQ(shown.channelToggles().front()->label(), "1");
        EXPECT_EQ(shown.channelToggles().back()->label(), QString::number(c.toggles));
        EXPECT_DOUBLE_EQ(shown.channelColumnWidth(), c.least);
        // Cells of the least width or wider, as many to a row as fit.
        const int columns =
            int((shown.channelToggles().front()->parentWidget()->width() + 4) / (c.least + 4));
        // A row of n cells has n - 1 gaps of 4, so one gap is added to the width before dividing.
        // A width of 396 with cells of 48 gives 400 / 52, so 7 columns.
        int firstRow = 0;
        const QList<M8LEDToggle *> &toggles = shown.channelToggles();
        for (qsizetype index = 0; index < toggles.size(); ++index) {
            // Toggles of the first row share the y of the first toggle; those of later rows are
            // skipped.
            if (toggles.at(index)->y() != toggles.front()->y())
                continue;
            ++firstRow;
            if (index > 0) {
                // The distance from one left edge to the next is a cell and its gap. The first
                // toggle has no neighbour to its left, hence the test of the index.
                EXPECT_GE(toggles.at(index)->x() - toggles.at(index - 1)->x(), c.least + 4);
            }
        }
        // With fewer toggles than columns the row is simply not full, so the smaller number
        // counts.
        EXPECT_EQ(firstRow, std::min(columns, c.toggles));
    }
}

TEST_F(ChipControlsTest, TheRenderButtonRestsWhileEveryChannelIsMuted)
{
    // One open channel is enough for a render. A tune of no channels has nothing to be heard, so
    // its button rests although nothing is muted.
    const struct {
        int channels;
        QSet<int> muted;
        bool enabled;
    } cases[] = {
        {4, {}, true},  {4, {0, 1, 2}, true},  {4, {0, 1, 2, 3}, false},
        {0, {}, false}, {3, {0, 1, 2}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.channels);
        ChipControls &shown =
            make(facts(ChipKind::module, c.channels, 10), settings(0, std::nullopt, c.muted));
        EXPECT_EQ(shown.renderButton()->isEnabled(), c.enabled);
        EXPECT_EQ(shown.renderButton()->title(), "Open in Editor");
    }
    // Muting the last one by its toggle.
    ChipControls &shown = make(facts(ChipKind::module, 2, 10), settings(0, std::nullopt, {0}));
    // Channel 0 was muted from the start, so this click silences the last one and the button has
    // to follow at once.
    click(*shown.channelToggles().at(1));
    EXPECT_FALSE(shown.renderButton()->isEnabled());
}

TEST_F(ChipControlsTest, PlayStartsStopsAndShowsWhatThePreviewDoes)
{
    ChipControls &shown = make(facts(ChipKind::module, 4, 10));
    const auto looks = [&](const char *title, const char *image) {
        EXPECT_EQ(shown.playButton().title(), title);
        EXPECT_EQ(shown.playButton().systemImage(), image);
    };
    looks("Play", "play.fill");
    // Closed before the click, so the start is held long enough for its title to be read.
    gate.close();
    click(shown.playButton());
    looks("Starting…", "play.fill");
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return shown.playButton().title() == "Stop"; }));
    looks("Stop", "stop.fill");
    click(shown.playButton());
    // The player stops within the click itself, while the button's title may follow a little later
    // and is waited for.
    EXPECT_FALSE(session.audition().player().isPlaying());
    ASSERT_TRUE(waitUntil([&] { return shown.playButton().title() == "Play"; }));
    looks("Play", "play.fill");

    // A start that fails shows its message while this tune is selected.
    openFailure = QStringLiteral("NO SOUND HERE");
    click(shown.playButton());
    // The stop symbol is not shown when a start fails, so the end of loading is what tells that
    // the attempt is over.
    ASSERT_TRUE(waitUntil([&] { return !session.chipPreviews().chipPreviewLoading(); }));
    looks("Play", "play.fill");
    EXPECT_TRUE(shown.previewError().isVisibleTo(&shown));
    EXPECT_EQ(shown.previewError().text(), "NO SOUND HERE");
    // The message belongs to the tune that failed, so it has to vanish as soon as another one is
    // selected.
    session.setSelectedNode(tune(QStringLiteral("other.mod")));
    EXPECT_FALSE(shown.previewError().isVisibleTo(&shown));

    // Loop is the session's.
    click(shown.loopToggle());
    EXPECT_TRUE(session.audition().isLoopOn());
    // Changed in the session and not by a click, which shows that the toggle follows the session
    // in both directions.
    session.audition().setLoopOn(false);
    EXPECT_FALSE(shown.loopToggle().isOn());
}

// Played through a pulled output, so that what is heard is what the test pulls.
class ChipControlsOnItsWayTest : public ChipControlsTest
{
protected:
    // The base sets its own output first and this one replaces it before anything has played.
    void SetUp() override
    {
        ChipControlsTest::SetUp();
        session.audition().player().setChipOutput(&pulled.output);
    }
    // Pulls what the helper sent until `done`.
    bool pullUntil(const std::function<bool()> &done)
    {
        // Takes a small portion at every poll until the condition holds. Without these pulls the
        // output would play nothing and the playback time would stand still.
        return waitUntil([&] {
            // The device is used only while the output runs, since there may be none before that.
            if (pulled.output.isRunning())
                pulled.device.load()->pull(256);
            return done();
        });
    }
    // A member of this class is destroyed before the session that the base owns. The player is
    // stopped by then, because the base's TearDown runs before any destructor.
    test::PulledChipOutput pulled;
};

// A voice or chip change shows on its way on the controls changed, told once, until the output
// plays the helper's first audio with every change sent.
TEST_F(ChipControlsOnItsWayTest, AChangeIsOnItsWayUntilItsAudioIsPlayed)
{
    // Set before Play is pressed, as the stream factory looks at it when the start runs.
    scripted = std::make_shared<ScriptedTransport>();
    ChipControls &shown = make(facts(ChipKind::sid, 3, 60));
    click(shown.playButton());
    ASSERT_TRUE(waitUntil([&] { return shown.playButton().title() == "Stop"; }));
    scripted->write(helperBlock(0));
    // Some sound has to be playing first, so that the change made next has older audio ahead of
    // it.
    ASSERT_TRUE(pullUntil([&] { return session.audition().player().playbackTime() > 0; }));
    M8AnnouncedLine<WrappedText> &line = *shown.onItsWayLine();
    EXPECT_FALSE(line.isVisibleTo(&shown));
    const auto description = [&](QWidget *control) {
        return QAccessible::queryAccessibleInterface(control)->text(QAccessible::Description);
    };
    // The descriptions are kept from before the change, to check at the end that they come back
    // unchanged.
    const QString voice2 = description(shown.channelToggles().at(1));
    const QString voice3 = description(shown.channelToggles().at(2));

    click(*shown.channelToggles().at(1));
    // A change sends the command and then a numbered mark. The helper's heard block repeats the
    // number, which tells from where in the stream the change is audible. Voices count from 0
    // here, so 1 is the toggle labelled Voice 2.
    EXPECT_TRUE(scripted->sent().endsWith("mute 1\nmark 1\n"));
    EXPECT_FALSE(shown.channelToggles().at(1)->isOn()) << "its new state";
    EXPECT_EQ(description(shown.channelToggles().at(1)), "on its way");
    EXPECT_TRUE(line.isVisibleTo(&shown));
    EXPECT_EQ(line.text(), "Voice 2 off, on its way");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&line)->role(), QAccessible::Notification);

    // Another change meanwhile: on its way too, and nothing more is told.
    click(*shown.channelToggles().at(2));
    // The command carries the full set of muted voices and not just the new one, and the mark goes
    // up by one.
    EXPECT_TRUE(scripted->sent().endsWith("mute 1,2\nmark 2\n"));
    EXPECT_EQ(description(shown.channelToggles().at(2)), "on its way");
    EXPECT_EQ(line.text(), "Voice 2 off, on its way");

    // The first change heard: the second is still on its way, also once it is streamed.
    scripted->write(helperBlock(1, 1) + helperBlock(1));
    AudioPlayerService &player = session.audition().player();
    ASSERT_TRUE(pullUntil([&] { return player.playbackTime() >= 1; }));
    // Mark 1 has been played but mark 2 is the last one sent, so a change is still outstanding.
    EXPECT_TRUE(player.isStreamChanging());
    // The heard block comes ahead of the sound block it applies to, so the change counts from the
    // audio at position 2.
    scripted->write(helperBlock(2, 2) + helperBlock(2));
    // Waits without pulling until the player's reader has taken in mark 2. The change is then
    // received but not played, the state that the next checks need.
    ASSERT_TRUE(waitUntil([&] {
        const auto heard = player.stream()->stream()->sharedCopy().heard;
        return heard && heard->first == 2;
    }));
    // Delivers the events queued by the reader, so that a notice cleared too early would show up
    // in the checks below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(player.isStreamChanging()) << "streamed, not played yet";
    EXPECT_TRUE(line.isVisibleTo(&shown));

    // Only the pulls in this wait play the block with mark 2, and with that no change is left
    // outstanding.
    ASSERT_TRUE(pullUntil([&] { return !session.audition().player().isStreamChanging(); }));
    EXPECT_FALSE(line.isVisibleTo(&shown));
    EXPECT_EQ(description(shown.channelToggles().at(1)), voice2) << "as before, not told anew";
    EXPECT_EQ(description(shown.channelToggles().at(2)), voice3);
    EXPECT_TRUE(session.audition().player().isPlaying());
}

TEST_F(ChipControlsTest, ARenderGoesFromIdleToRenderingToOpenedOrFailed)
{
    ChipControls &shown = make(facts(ChipKind::module, 4, 10));
    M8GhostButton &button = *shown.renderButton();
    // The resting look, which has to return after a success, a failure, a cancel and a refusal by
    // the editor.
    const auto idle = [&] {
        EXPECT_EQ(button.title(), "Open in Editor");
        EXPECT_TRUE(button.isEnabled());
        EXPECT_FALSE(shown.renderProgress()->isVisibleTo(&shown));
    };
    const auto rendering = [&] {
        EXPECT_EQ(button.title(), "Rendering…");
        EXPECT_FALSE(button.isEnabled());
        EXPECT_TRUE(shown.renderProgress()->isVisibleTo(&shown));
        const QRectF bounds = button.bounds();
        // QRect's right is the last pixel inside, one less than the left plus the width, hence the
        // added 1.
        EXPECT_EQ(shown.renderProgress()->geometry().right() + 1,
                  int(bounds.right() - 8)); // 8 pt in from the trailing edge
    };
    idle();
    // Closed before the click, so the render is held and its progress can be looked at.
    gate.close();
    click(button);
    rendering();
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !session.chipPreviews().chipRendering(); }));
    idle();
    ASSERT_EQ(opened.size(), 1);
    // The name is built from the tune's name and the stretch rendered, here the default window of
    // a 10 s module.
    EXPECT_TRUE(QFileInfo(opened.front()).fileName().startsWith("song 0.0-10.0s"));

    // A failure shows under the button until the next render.
    renderFailure = QStringLiteral("THE RENDER FAILED");
    click(button);
    ASSERT_TRUE(waitUntil([&] { return !session.chipPreviews().chipRendering(); }));
    idle();
    EXPECT_TRUE(shown.renderFailure()->isVisibleTo(&shown));
    EXPECT_EQ(shown.renderFailure()->text(), "THE RENDER FAILED");
    // Clears the switch before the gate holds the next render, so that one would succeed if it
    // were left to finish. The old message has to go when the render starts, not when it ends.
    renderFailure.reset();
    gate.close();
    click(button);
    rendering();
    EXPECT_FALSE(shown.renderFailure()->isVisibleTo(&shown));

    // The selection moving on cancels it: nothing reaches the editor.
    session.setSelectedNode(tune(QStringLiteral("other.mod")));
    idle();
    gate.open();
    // The abandoned render stays in the generated-audio folder once it is written.
    ASSERT_TRUE(
        waitUntil([&] { return QDir(generated.directory()).entryList(QDir::Files).size() == 2; }));
    // Gives a late completion the chance to reach the controls before the count of opened files is
    // checked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.size(), 1);
    EXPECT_FALSE(shown.renderFailure()->isVisibleTo(&shown));
    session.setSelectedNode(node);

    // The editor declining the destination ends it without a message.
    session.chipPreviews().setAskEditor(
        [](const EditorIdentity &, std::function<void(bool)> answer) { answer(false); });
    // The refusal comes back within the click, so the button is idle at once with nothing to wait
    // for.
    click(button);
    idle();
    EXPECT_FALSE(shown.renderFailure()->isVisibleTo(&shown));
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(ChipControlsTest, EveryControlIsReachedByTabAndNamed)
{
    // A SID tune of several songs has both the song stepper and the chip choice. Its length is
    // unknown, so the button for the whole tune is hidden and missing from the expected order.
    ChipControls &shown = make(facts(ChipKind::sid, 3, std::nullopt, 4), {});
    QApplication::setActiveWindow(&shown);
    shown.playButton().setFocus(Qt::TabFocusReason);
    QList<QWidget *> reached;
    // Follows Tab until the focus comes back to a widget already visited. The limit of 40 steps
    // ends the loop should the focus keep finding new ones.
    for (int step = 0; step < 40 && !reached.contains(QApplication::focusWidget()); ++step) {
        reached << QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // The order is part of the check: transport, timeline, song, window, chip, voices and the
    // render button last.
    const QList<QWidget *> expected{
        &shown.playButton(),          &shown.loopToggle(),          &shown.playhead()->timeline(),
        shown.songStepper(),          &shown.startKnob()->dial(),   &shown.lengthKnob()->dial(),
        shown.modelControl(),         shown.channelToggles().at(0), shown.channelToggles().at(1),
        shown.channelToggles().at(2), shown.renderButton()};
    EXPECT_EQ(reached, expected);
    for (QWidget *widget : reached) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        // Fatal, because the name is read through this pointer next.
        ASSERT_TRUE(accessible);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
            << widget->metaObject()->className();
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(shown.channelToggles().at(1))
                  ->text(QAccessible::Name),
              "Voice 2");
}

// The controls over the real quillo-render, on a module of four looping tones.
class ChipControlsRealTest : public test::ThemeFixture
{
protected:
    test::TestTree tree;
    QSettings defaults{tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat};
    AppSettings appSettings{defaults};
    test::BrowseCards browseCards{appSettings};
    MacFolderStore macFolders;
    const GeneratedAudioStore generated{tree.path(QStringLiteral("Generated"))};
    // Takes the folder of the helper built with the tests, whose path comes in as a compile-time
    // macro.
    const ChipTuneService service{{QFileInfo(QStringLiteral(QUILLO_RENDER_HELPER)).path()}};
    // Held by pointer so that SetUp can build it once the services exist and TearDown can end it
    // before the sound server.
    std::unique_ptr<BrowseSessionViewModel> session;
    FileNode node;
    QStringList opened;
    std::unique_ptr<ChipControls> controls;
    // A test's sound server, ended after the session's player (TearDown).
    std::optional<test::PulseServer> soundServer;

    void SetUp() override
    {
        test::ThemeFixture::SetUp();
        BrowseSessionViewModel::ChipServices chip;
        // Capturing the fixture is enough, as the service is a member declared before the session
        // and so outlives it.
        chip.makeStreamTransport = [this](const QString &file, std::optional<int> song) {
            return service.makeStreamTransport(file, song);
        };
        chip.renderModule = [this](const QString &module, const ModuleRenderRequest &request) {
            // The render goes to a temporary path, and the session takes the file from there under
            // the name the editor sees.
            const QString output = ChipTuneService::temporaryWAVPath();
            service.renderModule(module, output, request);
            return output;
        };
        BrowseSessionViewModel::Dependencies dependencies;
        dependencies.macFolders = &macFolders;
        dependencies.generatedStore = &generated;
        dependencies.chip = chip;
        session = std::make_unique<BrowseSessionViewModel>(appSettings, browseCards.access(),
                                                           dependencies);

        const QString module = tree.path(QStringLiteral("tones.mod"));
        QFile file(module);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test::modules::modBytes(test::modules::toneSong(4, 8)));
        // Closed before the file is listed and selected, so its contents are fully written when
        // the helper reads it.
        file.close();
        node = entry(module);
        session->setSelectedNode(node);
        controls = std::make_unique<ChipControls>(
            node, session->chipPreviews(), std::nullopt,
            [this](const QString &url, const std::optional<MacStagingContext> &) {
                opened << url;
            });
        // The length of 60 s is handed in and not measured, so the tests do not wait for the tune
        // to be examined.
        controls->setFacts(facts(ChipKind::module, 4, 60));
        controls->show();
    }
    void TearDown() override
    {
        // The controls refer to the session's previews, so they go first. The player is stopped
        // before its session is destroyed, and the server it plays to is ended last.
        controls.reset();
        // GoogleTest runs TearDown also after a SetUp that failed, so the session may not be
        // there.
        if (session)
            session->audition().player().stop();
        session.reset();
        soundServer.reset();
        test::ThemeFixture::TearDown();
    }
};

TEST_F(ChipControlsRealTest, PlayIsHeardThroughTheSpeakers)
{
    // Kept in the fixture and not as a local, because the player may still be connected to it when
    // the test ends.
    test::PulseServer &server = soundServer.emplace();
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << "no sound output for the test: " << server.whyNot().toStdString();
    // Recording begins before Play is pressed, so that the start of the sound is not lost.
    ASSERT_TRUE(server.startRecording());
    click(controls->playButton());
    // Waits for more than half a second of recorded frames louder than 0.01, so a short click or
    // noise does not pass as playing.
    ASSERT_TRUE(waitUntil([&] {
        return test::toneFacts(server.recorded(), 2, 0, test::PulseServer::recordRate, 0.01f)
                   .soundingFrames > test::PulseServer::recordRate / 2;
    }));
    ASSERT_TRUE(waitUntil([&] { return controls->playButton().title() == "Stop"; }));
    click(controls->playButton());
    ASSERT_TRUE(waitUntil([&] { return controls->playButton().title() == "Play"; }));
    // Measures channel 0 of the stereo recording, taken after playback has stopped.
    const auto left =
        test::toneFacts(server.stopRecording(), 2, 0, test::PulseServer::recordRate, 0.01f);
    EXPECT_GT(left.rms, 0.01);
    EXPECT_FALSE(session->audition().player().isPlaying());
}

TEST_F(ChipControlsRealTest, OpenInEditorHandsOverTheRenderedStretch)
{
    // Stored through the session, so the render has to pick the settings up from there. It covers
    // the first 2 s with channel index 1 muted.
    session->chipPreviews().updateChipSettings(settings(0, 2, {1}), node);
    click(*controls->renderButton());
    EXPECT_EQ(controls->renderButton()->title(), "Rendering…");
    ASSERT_TRUE(waitUntil([&] { return !session->chipPreviews().chipRendering(); }));
    // Checked before the list of opened files, so that a failed render reports its message and not
    // just a missing file.
    EXPECT_EQ(session->chipPreviews().chipRenderFailure(), std::nullopt);
    ASSERT_EQ(opened.size(), 1);
    // The name counts channels from 1, so the muted index 1 appears as mute 2.
    EXPECT_EQ(QFileInfo(opened.front()).fileName(), "tones 0.0-2.0s mute 2.wav");
    const test::SoundFileContents sound = test::readSoundFile(opened.front());
    EXPECT_EQ(sound.rate, 44100);
    // Two seconds at 44100 frames each give 88200 frames, so the length set is kept to the frame.
    EXPECT_EQ(sound.frames(), 2 * 44100);
    // Three of the four tones are still on, so the file must not be silent. The largest sample of
    // either sign is enough to show that.
    float peak = 0;
    for (const float sample : sound.samples)
        peak = std::max(peak, std::abs(sample));
    EXPECT_GT(peak, 0.01f);
    EXPECT_EQ(controls->renderButton()->title(), "Open in Editor");
}

} // namespace
} // namespace quillo::chip_controls
