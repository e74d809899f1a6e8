/*
 * Exercises the editor's insert effects: edits to the recipe, the plug-in chain built from it,
 * gain measurements and MIDI. Tests edit through inserts() or mutateProcessing() and then poll,
 * because chains and measurements arrive after the call that started them has returned. Two copies
 * of an effect's settings exist: the recipe in processing(), which undo works on, and the loaded
 * unit reached through effectUnit(). A control moved in the unit runs ahead of the recipe until a
 * capture, a play or a reorder writes its state back. The slot-editing test loads no file, so only
 * its recipe changes.
 */
#include "audio/EffectCatalog.h"
#include "editor/SampleEditorViewModel.h"
#include "platform/AudioStream.h"
#include "platform/Lv2Host.h"
#include "samples/EffectChain.h"
#include "support/Lv2TestPlugins.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QSettings>

#include "EditorFixture.h"
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sndfile.h>

namespace quillo::test::sample_editor_view_model_inserts {
namespace {

using Model = SampleEditorViewModel;
using State = SampleEditorInserts::EffectState;

const std::string kGain = "urn:quillo:test:gain";
const std::string kMidi = "urn:quillo:test:midi";
const std::string kAbsent = "urn:quillo:test:not-installed";
// The build test expects no missing effects, so this plug-in must be loadable wherever the tests
// run.
const std::string kOverdrive = "http://drobilla.net/plugins/mda/Overdrive";
// The control on this port is a linear factor, not decibels: 2.0 raises the level by about 6 dB.
constexpr std::uint32_t kGainPort = 4;
constexpr std::uint32_t kMidiLevelPort = 5;
constexpr int kRate = 48000;

EffectCatalog::Entry entry(const std::string &uri)
{
    EffectCatalog::Entry e;
    e.uri = uri;
    // The name is what follows the last colon, so "urn:quillo:test:gain" gives "gain". For a plain
    // "a", rfind returns npos, npos + 1 wraps to 0 and the whole string is the name.
    e.name = uri.substr(uri.rfind(':') + 1);
    e.manufacturerName = "Quillo";
    return e;
}

// Turns text into the form the recipe stores, byte for byte and without a terminator, so saved
// plug-in text can be compared directly with an effect's state.
State bytes(const std::string &text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Reduces the inserts to their keys in slot order, so a case can compare order and count while
// ignoring gains and states.
std::vector<std::string> uris(const std::vector<SampleEffect> &effects)
{
    std::vector<std::string> out;
    out.reserve(effects.size());
    for (const SampleEffect &e : effects)
        out.push_back(e.componentKey());
    return out;
}

class SampleEditorViewModelInsertsTest : public EditorFixture
{
protected:
    void SetUp() override { useTestPlugins(); }

    // The fixture's options with target memory in the test's own settings.
    Model::Options insertOptions(bool live)
    {
        Model::Options o = options(live, !live);
        // The options hold only a pointer to the fixture's member. Models are locals of the test
        // bodies, so they are gone before the fixture and its targets are destroyed.
        o.effectTargets = &targets;
        return o;
    }

    // A loaded editor on a stereo sine of `peak` amplitude, 0.25 s at 48 kHz.
    std::unique_ptr<Model> loaded(bool live, double peak = 0.5)
    {
        // 48000 / 4 * 2 is 24000 floats, that is 12000 frames of two interleaved channels.
        std::vector<float> frames(kRate / 4 * 2);
        for (std::size_t i = 0; i < frames.size() / 2; ++i) {
            // At 1 kHz a period is 48 samples, so sample 12 falls exactly on the crest and the
            // peak in the file is `peak` itself. The measurement cases count on that.
            const double x = peak * std::sin(2 * std::numbers::pi * 1000 * i / kRate);
            frames[2 * i] = frames[2 * i + 1] = static_cast<float>(x);
        }
        // A fresh name per call keeps a test that loads several models from reopening the file of
        // an earlier case.
        const QString path = tree.path(QStringLiteral("sine%1.wav").arg(++m_files));
        // Float samples keep very small amplitudes: the 1e-7 case would round to zero in a 16-bit
        // file.
        EXPECT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 2, frames));
        auto model = makeModel(path, insertOptions(live));
        load(*model);
        return model;
    }

    // Waits until the chain for the recipe's inserts is installed.
    static void waitForChain(Model &model)
    {
        // Both conditions are needed. Not loading is also true before anything was inserted, and
        // the live chain is null while the installed one does not match the recipe. A failed
        // ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(waitUntil([&] {
            return !model.inserts().effectsLoading() && model.inserts().liveEffectChain();
        }));
    }

    // Returns as soon as neither slot is marked, which is also the case when nothing was started.
    // Callers therefore check first that the measurement is running.
    static void waitForMeasurement(Model &model)
    {
        ASSERT_TRUE(waitUntil(
            [&] {
                return !model.inserts().matchingEffectSlot() &&
                       !model.inserts().targetingEffectSlot();
            },
            20000));
    }

    int m_files = 0;
    // Must stay declared before targets, which is built from it. The path comes from the base
    // class's tree, which is already constructed by then.
    QSettings settings{tree.path(QStringLiteral("targets.ini")), QSettings::IniFormat};
    EffectTargetMemory targets{settings};
};

TEST_F(SampleEditorViewModelInsertsTest, EditingTheInsertListFollowsItsSlots)
{
    // No file loaded: every operation still edits the recipe, and no chain is built.
    struct Case {
        const char *name;
        std::vector<std::string> before;
        std::function<void(Model &)> edit;
        // Where this equals `before`, the edit must also leave no undo step behind.
        std::vector<std::string> after;
    };
    // Valid slots are 0 to 3. An insert beyond the last effect closes up to it: slot 2 with only
    // "a" present lands in slot 1. A move's target is limited in the same way, so moving slot 0 to
    // 10 in a, b, c gives b, c, a, while a negative target is refused.
    const std::vector<Case> cases = {
        {"insert past the end appends",
         {"a"},
         [](Model &m) { m.inserts().insertEffect(entry("b"), 2); },
         {"a", "b"}},
        {"insert into slot 4 does nothing",
         {"a"},
         [](Model &m) { m.inserts().insertEffect(entry("b"), 4); },
         {"a"}},
        {"insert into a negative slot does nothing",
         {"a"},
         [](Model &m) { m.inserts().insertEffect(entry("b"), -1); },
         {"a"}},
        {"insert into slot 0 of four replaces",
         {"a", "b", "c", "d"},
         [](Model &m) { m.inserts().insertEffect(entry("e"), 0); },
         {"e", "b", "c", "d"}},
        {"move past the end",
         {"a", "b", "c"},
         [](Model &m) { m.inserts().moveEffect(0, 10); },
         {"b", "c", "a"}},
        {"move onto itself",
         {"a", "b", "c"},
         [](Model &m) { m.inserts().moveEffect(2, 2); },
         {"a", "b", "c"}},
        {"move to a negative slot",
         {"a", "b", "c"},
         [](Model &m) { m.inserts().moveEffect(0, -1); },
         {"a", "b", "c"}},
        {"move back",
         {"a", "b", "c"},
         [](Model &m) { m.inserts().moveEffect(2, 0); },
         {"c", "a", "b"}},
        {"remove", {"a", "b", "c"}, [](Model &m) { m.inserts().removeEffect(1); }, {"a", "c"}},
        {"remove out of range", {"a"}, [](Model &m) { m.inserts().removeEffect(1); }, {"a"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The file is never written or loaded. A new model per case starts with empty slots.
        auto model = makeModel(tree.path(QStringLiteral("none.wav")), insertOptions(false));
        for (std::size_t i = 0; i < c.before.size(); ++i)
            model->inserts().insertEffect(entry(c.before[i]), static_cast<int>(i));
        // Read after the slots are filled, because those inserts go through the same undoable
        // calls.
        const std::size_t steps = model->undoCount();
        c.edit(*model);
        EXPECT_EQ(uris(model->processing().effects), c.after);
        // "move back" turns a, b, c into c, a, b and adds one step; "move onto itself" changes
        // nothing and adds none.
        EXPECT_EQ(model->undoCount(), steps + (c.after == c.before ? 0 : 1));
        EXPECT_FALSE(model->inserts().effectsLoading());
        EXPECT_EQ(model->inserts().effectChain(), nullptr);
    }

    // Gains clamp to ±24 dB; the target peak does not, and is remembered for new inserts.
    auto model = makeModel(tree.path(QStringLiteral("none.wav")), insertOptions(false));
    model->inserts().insertEffect(entry("a"), 0);
    // With nothing remembered for "a" yet, the insert starts at the default target of -12 dB.
    EXPECT_EQ(model->processing().effects[0].targetPeakDB, -12);
    model->inserts().setEffectInputGain(0, 30);
    model->inserts().setEffectOutputGain(0, -40);
    // Stored in the recipe and also in the target memory under the effect's key. The second insert
    // of "a" below therefore starts at -6 instead of -12.
    model->inserts().setEffectTargetPeak(0, -6);
    model->inserts().setEffectBypass(true, 0);
    // Slot 3 is empty, so this must be ignored. Note the argument order: bypass takes the value
    // first and the slot second, the gain setters the slot first, and bool and int convert into
    // each other silently.
    model->inserts().setEffectBypass(false, 3);
    model->inserts().insertEffect(entry("a"), 1);
    const auto &effects = model->processing().effects;
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[0].inputGainDB, 24);
    EXPECT_EQ(effects[0].outputGainDB, -24);
    EXPECT_TRUE(effects[0].bypass);
    EXPECT_EQ(effects[1].targetPeakDB, -6);
    EXPECT_FALSE(effects[1].bypass);
    EXPECT_EQ(targets.targets().at("a"), -6);
}

// Separates the two ways a recipe change reaches the plug-ins: gains and bypass are passed to the
// chain in place, while a different order of inserts needs a new chain.
TEST_F(SampleEditorViewModelInsertsTest, BuildsInstallsAndSyncsWithoutReloadingPlugIns)
{
    auto model = loaded(true);
    ASSERT_TRUE(model->transport()->isLive());
    model->inserts().insertEffect(entry(kGain), 0);
    model->inserts().insertEffect(entry(kOverdrive), 1);
    EXPECT_TRUE(model->inserts().effectsLoading());
    // The chain counts as live only once it matches the recipe, so callers get null here rather
    // than one with a single plug-in.
    EXPECT_EQ(model->inserts().liveEffectChain(), nullptr);
    waitForChain(*model);
    // Holding this reference keeps the first chain alive through the reorder, so the later check
    // for a different chain cannot be fooled by a reused address.
    const std::shared_ptr<EffectChain> chain = model->inserts().effectChain();
    ASSERT_EQ(chain->slots().size(), 2u);
    EXPECT_TRUE(model->inserts().missingEffects().empty());
    EXPECT_EQ(engine.lock()->effects(), chain) << "handed to the live engine";

    // A control moved in the plug-in's window survives gain and bypass changes: nothing is
    // restored into the units, no chain is built.
    Lv2Plugin *gain = model->inserts().effectUnit(0);
    ASSERT_NE(gain, nullptr);
    ASSERT_TRUE(gain->setControl(kGainPort, 2.0f));
    // Counts loading changes from here on, after the first build has finished. A rebuild would
    // show up as at least one.
    int loadingChanges = 0;
    QObject::connect(&model->inserts(), &SampleEditorInserts::effectsLoadingChanged,
                     [&] { ++loadingChanges; });
    model->inserts().setEffectBypass(true, 1);
    model->inserts().setEffectInputGain(0, -3);
    model->inserts().setEffectOutputGain(1, 5);
    // Undo and redo put back whole recipes, but the order of inserts is the same in both, so they
    // too must only sync values.
    model->undo();
    model->redo();
    // Lets pending work run first; without it a build started by mistake might not have reported
    // yet.
    settle();
    EXPECT_EQ(loadingChanges, 0);
    EXPECT_EQ(model->inserts().effectChain(), chain);
    EXPECT_EQ(model->inserts().effectUnit(0), gain);
    // The recipe has not captured this 2.0 yet, so restoring its state into the unit would have
    // reset the control.
    EXPECT_EQ(gain->control(kGainPort), 2.0f);
    EXPECT_TRUE(chain->isBypassed(1));
    EXPECT_FALSE(chain->isBypassed(0));

    // Reordering is another chain: nothing is live until it is built, and the moved control
    // comes along in the captured state.
    model->inserts().moveEffect(1, 0);
    EXPECT_EQ(model->inserts().liveEffectChain(), nullptr);
    // Unit pointers are handed out only while the chain fits the recipe. After a reorder, fetch
    // them again.
    EXPECT_EQ(model->inserts().effectUnit(0), nullptr);
    // The gain plug-in is now the second insert, so its captured state is at index 1.
    EXPECT_EQ(model->processing().effects[1].state, State(bytes(gain->saveState())));
    waitForChain(*model);
    EXPECT_NE(model->inserts().effectChain(), chain);
    EXPECT_EQ(model->inserts().installedEffectIdentities(),
              (std::vector<std::string>{kOverdrive, kGain}));
    ASSERT_NE(model->inserts().effectUnit(1), nullptr);
    EXPECT_EQ(model->inserts().effectUnit(1)->control(kGainPort), 2.0f);
    // Bypass was set on slot 1 and travelled with the Overdrive to slot 0.
    EXPECT_TRUE(model->inserts().effectChain()->isBypassed(0));

    // Closing releases the chain.
    model->teardown();
    EXPECT_EQ(model->inserts().effectChain(), nullptr);
    EXPECT_TRUE(model->inserts().effectChainIdentities().empty());
    EXPECT_TRUE(model->inserts().installedEffectIdentities().empty());
}

TEST_F(SampleEditorViewModelInsertsTest, StoredStateBytesStayUntilAControlMovesThenPlayCapturesThem)
{
    // The stored state parses to gain 0.5 but is not the text the plug-in writes itself.
    std::string stored;
    {
        // A unit loaded apart from any model, only to produce a valid state text. The inner scope
        // releases it before the model loads its own.
        auto unit = Lv2Plugin::load(kGain, kRate, 256);
        ASSERT_TRUE(unit->setControl(kGainPort, 0.5f));
        // The extra line makes the bytes differ from the plug-in's own output while the value
        // stays 0.5. Without that difference, a needless rewrite of the stored state would go
        // unnoticed.
        stored = unit->saveState() + "\n# kept as written\n";
    }
    auto model = loaded(false);
    ASSERT_FALSE(model->transport()->isLive());
    SampleEffect effect;
    effect.uri = kGain;
    effect.state = bytes(stored);
    // Written directly into the recipe, because a catalog entry passed to insertEffect carries no
    // state.
    model->mutateProcessing([&](SampleProcessing &p) { p.effects = {effect}; });
    waitForChain(*model);
    Lv2Plugin *unit = model->inserts().effectUnit(0);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->control(kGainPort), 0.5f) << "the stored state was restored";

    // Taken after the insert, so only steps added by playing or capturing count.
    const std::size_t steps = model->undoCount();
    // No control has moved since the restore, so neither this play nor the explicit capture may
    // replace the stored bytes.
    ASSERT_TRUE(model->play(PlaybackTarget::all()));
    model->inserts().captureEffectStates(false);
    ASSERT_TRUE(model->outputProcessing());
    // The recipe, the version handed to the output and the version with captured states must all
    // still hold the original text.
    for (const State &kept :
         {model->processing().effects[0].state, model->outputProcessing()->effects[0].state,
          model->inserts().effectsWithCapturedStates().effects[0].state})
        EXPECT_EQ(kept, bytes(stored));
    EXPECT_EQ(model->undoCount(), steps);

    // A control moved through the slot's handle: the next file-transport play writes the
    // plug-in's state into the recipe first, as one undo step, without rebuilding.
    ASSERT_TRUE(unit->setControl(kGainPort, 3.0f));
    // Moving a control does not touch the recipe by itself; the capture comes with the next play.
    EXPECT_EQ(model->processing().effects[0].state, bytes(stored));
    ASSERT_TRUE(model->play(PlaybackTarget::all()));
    EXPECT_EQ(model->processing().effects[0].state, bytes(unit->saveState()));
    EXPECT_NE(model->processing().effects[0].state, bytes(stored));
    EXPECT_EQ(model->undoCount(), steps + 1);
    EXPECT_EQ(log->processings.back(), model->processing()) << "the transport plays it";
    // The same unit with its control still at 3.0 shows that writing the state into the recipe did
    // not start a rebuild.
    EXPECT_EQ(model->inserts().effectUnit(0), unit);
    EXPECT_EQ(unit->control(kGainPort), 3.0f);
}

TEST_F(SampleEditorViewModelInsertsTest, AMissingPlugInKeepsItsSlotAndItsStoredState)
{
    auto model = loaded(false);
    SampleEffect absent;
    absent.uri = kAbsent;
    absent.state = bytes("opaque");
    SampleEffect gain;
    gain.uri = kGain;
    // The same plug-in stands on both sides of the absent one, so a shifted slot index or a shared
    // unit would be noticed.
    model->mutateProcessing([&](SampleProcessing &p) { p.effects = {gain, absent, gain}; });
    waitForChain(*model);
    EXPECT_EQ(model->inserts().missingEffects(), std::set<int>{1});
    // The missing plug-in leaves a hole instead of closing the gap: slot 1 has no unit and the
    // second gain stays at slot 2.
    EXPECT_EQ(model->inserts().effectUnit(1), nullptr);
    ASSERT_NE(model->inserts().effectUnit(2), nullptr);

    // Measurements refuse it; captures keep its state while the others' are taken.
    model->inserts().targetEffectInput(1);
    model->inserts().matchEffectOutput(1);
    // An accepted measurement marks its slot before the call returns, so checking without a wait
    // is enough to prove the refusal.
    EXPECT_FALSE(model->inserts().targetingEffectSlot());
    EXPECT_FALSE(model->inserts().matchingEffectSlot());
    ASSERT_TRUE(model->inserts().effectUnit(2)->setControl(kGainPort, 0.25f));
    // Slot 2 was moved and gets its new state, slot 1 has no unit and keeps "opaque", and slot 0
    // was not moved and stays without a state.
    model->inserts().captureEffectStates(false);
    const auto &effects = model->processing().effects;
    EXPECT_EQ(effects[1].state, bytes("opaque"));
    EXPECT_EQ(effects[2].state, bytes(model->inserts().effectUnit(2)->saveState()));
    EXPECT_EQ(effects[0].state, std::nullopt) << "untouched";
}

TEST_F(SampleEditorViewModelInsertsTest, MatchingAndTargetingSetTheGainsFromMeasuredLevels)
{
    struct Case {
        const char *name;
        double sourcePeak;
        float plugInGain;
        bool matching;
        double expectedDB; // the output gain when matching, else the input gain
    };
    // A factor of 2 quadruples the energy, 10 * log10(4) is 6.02 dB, and the match answers with
    // -6.02 dB. A factor of 10^-1.5 is -30 dB and would need +30, which the gain limit cuts to 24.
    // When targeting, a -30 dBFS peak needs +18 to reach -12.
    const Case cases[] = {
        {"four times the energy", 0.5, 2.0f, true, -20 * std::log10(2.0)},
        {"30 dB down is limited to +24", 0.5, static_cast<float>(std::pow(10.0, -1.5)), true, 24},
        {"a -30 dBFS peak meets the -12 target", std::pow(10.0, -1.5), 1.0f, false, 18},
        {"a silent source", 0, 1.0f, true, 0},
        {"a source below -120 dBFS", 1e-7, 1.0f, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto model = loaded(false, c.sourcePeak);
        model->inserts().insertEffect(entry(kGain), 0);
        waitForChain(*model);
        // Set on the unit only, so the measurement has to use the control as it stands now and not
        // the state in the recipe.
        ASSERT_TRUE(model->inserts().effectUnit(0)->setControl(kGainPort, c.plugInGain));
        if (c.matching)
            model->inserts().matchEffectOutput(0);
        else
            model->inserts().targetEffectInput(0);
        // The slot is marked as soon as the call returns, which is what gives the wait below
        // something to wait for.
        EXPECT_EQ(c.matching ? model->inserts().matchingEffectSlot()
                             : model->inserts().targetingEffectSlot(),
                  std::optional<int>(0));
        waitForMeasurement(*model);
        const SampleEffect &effect = model->processing().effects[0];
        // 1e-6 is -120 dBFS. The 1e-7 case lies at -140, so it is treated like true silence.
        const bool silent = c.sourcePeak < 1e-6;
        // Silence gives no level to work from: the slot is marked, the gains stay at 0 and no
        // render error is reported.
        EXPECT_EQ(model->inserts().noSignalEffectSlot(),
                  silent ? std::optional<int>(0) : std::nullopt);
        EXPECT_NEAR(c.matching ? effect.outputGainDB : effect.inputGainDB, c.expectedDB, 0.01);
        // A measurement sets one gain and must leave the other alone.
        EXPECT_EQ(c.matching ? effect.inputGainDB : effect.outputGainDB, 0);
        EXPECT_EQ(model->renderError(), std::nullopt);
        if (silent) {
            model->inserts().setEffectTail(true); // any edit clears the no-signal mark
            EXPECT_EQ(model->inserts().noSignalEffectSlot(), std::nullopt);
        }
    }
}

TEST_F(SampleEditorViewModelInsertsTest, StaleBuildsAndMeasurementsAreDropped)
{
    auto model = loaded(false);
    // Two builds started back to back: only the one for the current inserts is installed, and
    // the editor reads as loading until then.
    std::vector<std::pair<bool, std::vector<std::string>>> seen;
    // Records the installed identities at each change of the loading flag, so the order of events
    // can be checked afterwards and not just the final state.
    QObject::connect(&model->inserts(), &SampleEditorInserts::effectsLoadingChanged, [&] {
        seen.emplace_back(model->inserts().effectsLoading(),
                          model->inserts().installedEffectIdentities());
    });
    model->inserts().insertEffect(entry(kGain), 0);
    model->inserts().insertEffect(entry(kMidi), 1);
    waitForChain(*model);
    // Gives the outdated first build time to arrive, in case it would still be installed.
    settle();
    const std::vector<std::string> both{kGain, kMidi};
    // Exactly one change to loading and one back. A build of the gain plug-in alone would appear
    // as an extra entry or as a list with one name.
    EXPECT_EQ(seen, (decltype(seen){{true, {}}, {false, both}}));
    EXPECT_EQ(model->inserts().effectChain()->slots().size(), 2u);

    // A running measurement ends without a result when it is pressed again, when the other
    // one is pressed, and when the recipe changes.
    struct Case {
        const char *name;
        std::function<void(Model &)> interrupt;
    };
    const Case cases[] = {
        {"match pressed again", [](Model &m) { m.inserts().matchEffectOutput(0); }},
        {"target pressed", [](Model &m) { m.inserts().targetEffectInput(1); }},
        {"inserts reordered", [](Model &m) { m.inserts().moveEffect(0, 1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(model->inserts().effectUnit(0));
        // With the factor at 2.0 a finished match would write about -6 dB, so the zeros checked
        // below prove that its result was dropped.
        ASSERT_TRUE(model->inserts().effectUnit(0)->setControl(kGainPort, 2.0f));
        const SampleProcessing before = model->processing();
        model->inserts().matchEffectOutput(0);
        // The interruption needs a running match: with none, pressing match would start one
        // instead of ending it.
        ASSERT_EQ(model->inserts().matchingEffectSlot(), std::optional<int>(0));
        c.interrupt(*model);
        EXPECT_FALSE(model->inserts().matchingEffectSlot());
        // Pressing target during a match ends the match and leaves no targeting running either.
        EXPECT_FALSE(model->inserts().targetingEffectSlot());
        settle();
        for (const SampleEffect &effect : model->processing().effects) {
            EXPECT_EQ(effect.outputGainDB, 0);
            EXPECT_EQ(effect.inputGainDB, 0);
        }
        EXPECT_FALSE(model->inserts().noSignalEffectSlot());
        // A case that changed the inserts is undone and its chain awaited, so a following case
        // finds the gain plug-in in slot 0 again with a unit to control.
        if (model->processing().effects != before.effects) {
            model->undo();
            waitForChain(*model);
        }
    }
}

TEST_F(SampleEditorViewModelInsertsTest, ANoteOnReachesTheMidiSinkThroughTheStoppedLiveEngine)
{
    auto model = loaded(true);
    model->inserts().insertEffect(entry(kGain), 0);
    model->inserts().insertEffect(entry(kMidi), 1);
    waitForChain(*model);
    Lv2Plugin *sink = model->inserts().effectUnit(1);
    ASSERT_NE(sink, nullptr);
    auto live = engine.lock();
    ASSERT_TRUE(live);

    model->inserts().sendMIDI(0x7F3C90, 4);  // no such slot
    model->inserts().sendMIDI(0x7F3C90, -1); // nor this
    EXPECT_EQ(sink->control(kMidiLevelPort), 0.0f);
    // The message is packed with its first byte lowest: 0x90 is note-on, 0x3C is 60 and 0x7F is
    // 127.
    model->inserts().sendMIDI(0x7F3C90, 1); // note 60, velocity 127
    // The test takes the place of the audio device here: the stream is asked for frames by hand,
    // which makes the moment of processing certain.
    auto *stream = dynamic_cast<PullAudioStream *>(live->stream());
    ASSERT_NE(stream, nullptr) << "the engine woke up";
    ASSERT_TRUE(stream->isRunning());
    // The note reaches the plug-in when a block is processed, so the level can be read only after
    // this pull.
    stream->pull(1024);
    EXPECT_EQ(sink->control(kMidiLevelPort), 1.0f);
    // Waking the engine for a note must not start playback.
    EXPECT_FALSE(model->transport()->isPlaying());
}

} // namespace
} // namespace quillo::test::sample_editor_view_model_inserts
