/*
 * Checks how the sample editor turns the id of a MIDI-mappable control into something a controller
 * can drive, and why some ids cannot be driven. The fixture loads a two-second tone into a real
 * sheet with a fake MIDI input. A test puts the recipe and the slice selection into a known state,
 * resolves an id to a knob, toggle or action, calls the resolved object directly and then reads
 * the recipe, the view model or the sheet. Resolving comes after the state is set, because range,
 * value and enabled flag depend on it. The last test follows the same reasons into the MIDI
 * window.
 */
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorColumnsMath.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorMIDITargets.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/waveform/SampleEditorWaveform.h"
#include "keys/AppAction.h"
#include "midi/MIDIControlCatalog.h"
#include "midi/MIDIHub.h"
#include "midi/MIDIMappingStore.h"
#include "midi/MIDIMonitor.h"
#include "midi/ui/MIDIWindowPanel.h"
#include "support/FakeMIDIInput.h"
#include "support/Wait.h"

#include "EditorUiFixture.h"

#include <cmath>
#include <functional>

namespace quillo::test {
namespace {

using Target = MIDIEditorRouter::Target;
using Knob = MIDIEditorRouter::Knob;
using Toggle = MIDIEditorRouter::Toggle;
using Action = MIDIEditorRouter::Action;
using Page = SampleEditorSelection::EditorPage;

// A recipe state the table starts a row from.
using Recipe = std::function<void(SampleProcessing &)>;

void compOn(SampleProcessing &p)
{
    p.compressor = CompressorSettings::defaults();
}
// The ratio of 3 is deliberately not a stop of the bus style, whose ratio knob moves over
// positions 0 to 3. The rows can then check that a stored value between stops is reported as the
// nearest one, position 2.
void compBus(SampleProcessing &p)
{
    p.compressor = CompressorSettings::defaults();
    p.compressor->style = CompressorStyle::bus;
    p.compressor->ratio = 3;
}
void tapeOn(SampleProcessing &p)
{
    p.tape = TapeSettings::defaults();
}
// LO-FI is the mode in which the hiss knob reports itself enabled; with tapeOn alone it is
// disabled.
void tapeLoFi(SampleProcessing &p)
{
    p.tape = TapeSettings::defaults();
    p.tape->mode = TapeMode::lofi;
}
// On the two-second tone the second slice starts at 1.0 s, so both slices are 1 s long and a slice
// fade has the range 0 to 1. The gain of 3 gives the slice gain row a value to read back that it
// could not get from the other slice.
void twoSlices(SampleProcessing &p)
{
    p.slices = {SampleSlice{}, SampleSlice{}};
    p.slices[1].position = 1.0;
    p.slices[0].gainDB = 3;
}
// Slots 1 and 2 are filled and slots 3 and 4 stay empty, which is what the fx.3 rows rely on. The
// -4 on the second effect shows that "fx.2" reads index 1, as ids count from 1.
void twoEffects(SampleProcessing &p)
{
    p.effects.resize(2);
    p.effects[1].outputGainDB = -4;
}

class EditorMIDITest : public EditorUiFixture
{
protected:
    void SetUp() override
    {
        // The length of 2.0 s is what the table's numbers rest on, such as the range 0 to 2 of the
        // trim knobs.
        const QString path = writeTone(QStringLiteral("tone.wav"), 2.0);
        SampleEditorPresentation made = presentation(path);
        // The sheet gets pointers to members of the fixture, so hub and store have to outlive the
        // editor window.
        made.midiHub = &hub;
        made.midiStore = &store;
        sheet = presentLoaded(made);
        ASSERT_TRUE(sheet);
    }

    void TearDown() override
    {
        // Before the hub goes.
        controller.closeEditorWindow();
        // The fixture's members are destroyed after TearDown returns, so work left over from
        // closing runs here, while the hub and the store still exist.
        drain();
    }

    SampleEditorViewModel &vm() { return sheet->model(); }
    // The recipe of a fresh load with `state` applied, and the selection `slice`.
    void start(const Recipe &state, std::optional<int> slice = std::nullopt)
    {
        // The whole recipe is replaced first, so nothing a former row edited leaks into the next.
        // Only the recipe and the slice selection are set here; a test that cares about the page
        // sets it itself.
        vm().mutateProcessing([&](SampleProcessing &p) {
            p = SampleProcessing::defaultRecipe({0, vm().loader().durationSeconds()});
            // Rows written with {} hold an empty function, and calling one would throw; they mean
            // the default recipe.
            if (state)
                state(p);
        });
        // Selected after the recipe is in place, so that the index refers to the slices just made.
        // Left out, it clears a selection made by an earlier call.
        vm().selection().setSelectedSlice(slice);
    }

    // Declared before the hub, whose initializer takes its factory from here; being destroyed in
    // reverse order, the inputs also outlive the hub.
    FakeMIDIInputs inputs;
    MIDIHub hub{inputs.factory()};
    MIDIMappingStore store{settingsFile};
    SampleEditorSheet *sheet = nullptr;
};

// One knob row: the state it resolves in, what it must report, a value to apply and what
// the recipe or the sheet must hold afterwards.
struct KnobRow {
    const char *id;
    // Empty for the default recipe.
    Recipe state;
    std::optional<int> slice;
    // In the knob's own units: seconds or dB for a continuous knob, but positions for a stepped
    // one, such as 0 to 3 for the bus ratio.
    std::pair<double, double> range;
    double step;
    // 0 for a knob that takes values between its steps; otherwise the grid it reports, such as 0.5
    // for the slice gain.
    double quantum;
    bool bipolar;
    // What the knob reports, not whether the row applies a value: disabled knobs are applied too,
    // and "after" tells whether that edits anything.
    bool enabled;
    // Read before anything is applied.
    double value;
    // Whether the knob carries a zoom step at all; in the table the trim and fade time knobs do.
    bool zoomStep;
    // Empty when revealing the knob must leave the page as it is, as for the output and input
    // gain.
    std::optional<Page> reveal;
    // Often outside the range or between two steps, to show clamping and rounding: -30 on a gain
    // of -24 to 24 must store -24, and 12.7 even markers must become 12.
    double applied;
    std::function<bool(const SampleProcessing &, const SampleEditorSheet &)> after;
};

// Each row runs the same course: set the state, resolve, compare the reported shape and value,
// apply one value as a single turn, check the result, then check the page that reveal leads to.
TEST_F(EditorMIDITest, EveryKnobResolvesWithItsShapeValueApplyAndReveal)
{
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
    using P = const SampleProcessing &;
    using S = const SampleEditorSheet &;
    // clang-format off
    const KnobRow rows[] = {
        {"trim.end", {}, {}, {0, 2}, 0.01, 0, false, true, 2.0, true, Page::trim, 1.5,
         [](P p, S) { return std::abs(p.trim.upper - 1.5) < 0.011; }},
        // The trim fade keeps clear of the other fade: 2 s trimmed, 1.5 s fade out.
        {"trim.fadeIn.time", [](SampleProcessing &p) { p.fadeOut = 1.5; }, {}, {0, 2}, 0.01, 0,
         false, true, 0, true, Page::trim, 1.0, [&](P p, S) { return near(p.fadeIn, 0.5); }},
        {"trim.fadeOut.curve", {}, {}, {-1, 1}, 0.1, 0, true, true, 0, false, Page::trim, 3,
         [&](P p, S) { return near(p.fadeOutCurve, 1); }},
        {"slice.gain", twoSlices, 0, {-24, 24}, 0.5, 0.5, true, true, 3, false, Page::slice, 30,
         [&](P p, S) { return near(p.slices[0].gainDB, 24); }},
        {"slice.fadeOut.time",
         [](SampleProcessing &p) {
             // The second slice is 1 s long, so a fade in of 0.75 s leaves 0.25 s. The row asks
             // for a fade out of 0.5 s and must get 0.25.
             twoSlices(p);
             p.slices[1].fadeIn = 0.75;
         },
         1, {0, 1}, 0.01, 0, false, true, 0, true, Page::slice, 0.5,
         [&](P p, S) { return near(p.slices[1].fadeOut, 0.25); }},
        {"markers.even", {}, {}, {2, 128}, 1, 1, false, true, 8, false, Page::slice, 12.7,
         [](P, S s) { return s.evenCount() == 12; }},
        {"preview.clickVolume", {}, {}, {0, 1}, 0.05, 0, false, false, 0.5, false, Page::loop, 0.2,
         [&](P, S s) { return near(s.viewSettings().clickVolume(), 0.2); }},
        {"preview.grid", [](SampleProcessing &p) { p.loopWholeSample = true; }, {}, {0, 8}, 1, 1,
         false, true, 0, false, Page::loop, 3.9,
         [](P, S s) {
             // The waveform's grid follows at once.
             return s.viewSettings().loopGridSetting() == 3 &&
                    s.waveform()->inputs().gridSetting == EditorViewportMath::GridLevel::half;
         }},
        {"output.gain", {}, {}, {-24, 24}, 0.1, 0, true, true, 0, false, {}, -30,
         [&](P p, S) { return near(p.gainDB, -24); }},
        {"input.gain", {}, {}, {-24, 24}, 0.1, 0, true, true, 0, false, {}, 5,
         [](P p, S) { return p.inputGainDB == 5.0; }},
        {"output.limitCeiling", {}, {}, {-12, -0.1}, 0.1, 0, false, true,
         EditorColumns::kDefaultLimiterCeilingDB, false, {}, -20,
         [](P p, S) { return p.limiterCeilingDB == -12.0; }},
        {"output.limitRelease", [](SampleProcessing &p) { p.limiterAutoRelease = true; }, {},
         {10, 501}, 1, 0, false, true, 501, false, {}, 120,
         [](P p, S) { return p.limiterReleaseMS == 120.0 && !p.limiterAutoRelease; }},
        {"output.limitRelease", [](SampleProcessing &p) { p.limiterReleaseMS = 700; }, {},
         {10, 501}, 1, 0, false, true, 500, false, {}, 501,
         [](P p, S) { return p.limiterAutoRelease == true && p.limiterReleaseMS == 700.0; }},
        {"output.limitStyle", {}, {}, {0, 2}, 1, 1, false, true, 0, false, Page::output, 1.5,
         [](P p, S) { return p.limiterStyle == LimiterStyle::loud; }},
        // COMP off: resolves, reads the defaults, disabled, and edits nothing.
        {"output.compRatio", {}, {}, {1, 20}, 0.1, 0, false, false, 4, false, Page::output, 8,
         [](P p, S) { return !p.compressor; }},
        {"output.compThreshold", compOn, {}, {-60, 0}, 1, 0, false, true, -18, false,
         Page::output, -70, [](P p, S) { return p.compressor->thresholdDB == -60.0; }},
        // Bus style: a stored ratio of 3 sits nearest 4 on a log scale.
        {"output.compRatio", compBus, {}, {0, 3}, 1, 1, false, true, 2, false, Page::output, 0.4,
         [](P p, S) { return p.compressor->ratio == 1.5; }},
        {"output.compRatio", compBus, {}, {0, 3}, 1, 1, false, true, 2, false, Page::output, 2.6,
         [](P p, S) { return p.compressor->ratio == 10.0; }},
        {"output.compAttack", compBus, {}, {0, 5}, 1, 1, false, true, 4, false, Page::output, 5,
         [](P p, S) { return p.compressor->attackMS == 30.0; }},
        {"output.compRelease", compBus, {}, {0, 5}, 1, 1, false, true, 4, false, Page::output,
         0.5, [](P p, S) { return p.compressor->busRelease == CompressorBusRelease::ms300; }},
        {"output.compRelease", compOn, {}, {10, 1000}, 1, 0, false, true, 120, false,
         Page::output, 5, [](P p, S) { return p.compressor->releaseMS == 10.0; }},
        {"output.compKnee", compBus, {}, {0, 12}, 0.5, 0, false, false, 6, false, Page::output, 3,
         [](P p, S) { return p.compressor->kneeDB == 3.0; }},
        {"output.compHold", compOn, {}, {0, 50}, 1, 0, false, true, 20, false, Page::output, 60,
         [](P p, S) { return p.compressor->holdMS == 50.0; }},
        {"output.compHold", compBus, {}, {0, 50}, 1, 0, false, true, 0, false, Page::output, 5,
         [](P p, S) { return p.compressor->holdMS == 5.0; }},
        {"output.compSidechainHPF", compOn, {}, {29, 300}, 1, 0, false, true, 29, false,
         Page::output, 31, [](P p, S) { return p.compressor->sidechainHPFHz == 31.0; }},
        {"output.compSidechainHPF",
         [](SampleProcessing &p) {
             // compOn replaces the whole compressor, so it has to run before the single field is
             // changed.
             compOn(p);
             // A stored frequency makes the clearing visible: 29, the bottom of the range, must
             // empty the field, while 31 in the row above is stored as a frequency.
             p.compressor->sidechainHPFHz = 80;
         },
         {}, {29, 300}, 1, 0, false, true, 80, false, Page::output, 29,
         [](P p, S) { return !p.compressor->sidechainHPFHz; }},
        {"output.compMix", compOn, {}, {0, 1}, 0.01, 0, false, true, 1, false, Page::output, 1,
         [](P p, S) { return !p.compressor->mix; }},
        {"output.compStyle", compOn, {}, {0, 1}, 1, 1, false, true, 0, false, Page::output, 1,
         [](P p, S) {
             // Changing the style through the knob also writes the attack. With the style set
             // directly, as compBus does, the default attack reads as position 4; here it must
             // become 30 ms, the stop at position 5.
             return p.compressor->style == CompressorStyle::bus && p.compressor->attackMS == 30.0;
         }},
        {"output.compMakeup", compOn, {}, {0, 24}, 0.1, 0, false, true,
         std::clamp(CompressorSettings::defaults().clampedCurve(0), 0.0, 24.0), false,
         Page::output, 30, [](P p, S) { return p.compressor->makeupDB == 24.0; }},
        {"output.tapeDrive", {}, {}, {0, 24}, 0.1, 0, false, false, 6, false, Page::output, 9,
         [](P p, S) { return !p.tape; }},
        {"output.tapeSpeed", tapeOn, {}, {0, 2}, 1, 1, false, true, 1, false, Page::output, 0,
         [](P p, S) { return p.tape->speed == TapeSpeed::ips7_5; }},
        {"output.tapeSpeed",
         [](SampleProcessing &p) {
             tapeOn(p);
             // The middle position stands for an empty speed, so the row starts from a stored one
             // to show that applying 1 clears it.
             p.tape->speed = TapeSpeed::ips30;
         },
         {}, {0, 2}, 1, 1, false, true, 2, false, Page::output, 1,
         [](P p, S) { return !p.tape->speed; }},
        {"output.tapeMode", tapeOn, {}, {0, 1}, 1, 1, false, true, 0, false, Page::output, 0.5,
         [](P p, S) { return p.tape->mode == TapeMode::lofi; }},
        {"output.tapeMode", tapeLoFi, {}, {0, 1}, 1, 1, false, true, 1, false, Page::output, 0.49,
         [](P p, S) { return !p.tape->mode; }},
        {"output.tapeBias", tapeOn, {}, {-6, 4}, 0.1, 0, false, true, 0, false, Page::output, 0,
         [](P p, S) { return !p.tape->biasDB; }},
        {"output.tapeTone", tapeOn, {}, {-1, 1}, 0.01, 0, true, true, 0, false, Page::output, 2,
         [](P p, S) { return p.tape->tone == 1.0; }},
        // Outside LO-FI disabled; the router leaves it alone, the setter does not check.
        {"output.tapeHiss", tapeOn, {}, {0, 1}, 0.01, 0, false, false, 0, false, Page::output,
         0.3, [](P p, S) { return p.tape->hiss == 0.3; }},
        {"output.tapeHiss", tapeLoFi, {}, {0, 1}, 0.01, 0, false, true, 0, false, Page::output,
         1.5, [](P p, S) { return p.tape->hiss == 1.0; }},
        {"output.tapeDropouts",
         [](SampleProcessing &p) {
             tapeLoFi(p);
             // Applying -0.2 is held at 0, and 0 is stored as an empty field; starting from 0.4
             // proves that the knob did it.
             p.tape->dropouts = 0.4;
         },
         {}, {0, 1}, 0.01, 0, false, true, 0.4, false, Page::output, -0.2,
         [](P p, S) { return !p.tape->dropouts; }},
        {"fx.3.in", twoEffects, {}, {-24, 24}, 0.1, 0, true, false, 0, false, Page::fx, 6,
         [](P p, S) { return p.effects.size() == 2; }},
        {"fx.2.out", twoEffects, {}, {-24, 24}, 0.1, 0, true, true, -4, false, Page::fx, 30,
         [](P p, S) { return p.effects[1].outputGainDB == 24.0; }},
    };
    // clang-format on
    for (const KnobRow &row : rows) {
        // Some ids have several rows, so the id in a failure may need the row's values beside it
        // to tell which one failed.
        SCOPED_TRACE(row.id);
        start(row.state, row.slice);
        // Resolved anew for each row, as the same id changes shape with the recipe:
        // "output.compRatio" runs from 1 to 20 with the compressor off and over positions 0 to 3
        // in bus style.
        std::optional<Target> target =
            sheet->midiLearn().resolveMIDITarget(QString::fromLatin1(row.id));
        ASSERT_TRUE(target);
        // Points into target and is null if the id resolved to a toggle or an action.
        auto *knob = std::get_if<Knob>(&*target);
        ASSERT_TRUE(knob);
        EXPECT_NEAR(knob->range.first, row.range.first, 1e-3);
        EXPECT_NEAR(knob->range.second, row.range.second, 1e-3);
        EXPECT_EQ(knob->step, row.step);
        EXPECT_EQ(knob->quantum, row.quantum);
        EXPECT_EQ(knob->bipolar, row.bipolar);
        EXPECT_EQ(knob->isEnabled, row.enabled);
        EXPECT_EQ(knob->zoomStep.has_value(), row.zoomStep);
        EXPECT_NEAR(knob->value(), row.value, 1e-3);
        // A value is applied between begin and end, the bracket of one turn of the knob.
        knob->begin();
        knob->apply(row.applied);
        knob->end();
        EXPECT_TRUE(row.after(vm().processing(), *sheet));
        // Starts from a page other than the expected one, so that reveal has to move. A row
        // without a page starts from TRIM and must still be there afterwards.
        const Page away = row.reveal == Page::trim ? Page::output : Page::trim;
        vm().selection().setPage(away);
        knob->reveal();
        EXPECT_EQ(vm().selection().page(), row.reveal.value_or(away));
    }
}

TEST_F(EditorMIDITest, TogglesSetTheWantedStateAndRepeatsChangeNothing)
{
    // A repeated "on" leaves a slice's reverse on.
    start(twoSlices, 1);
    std::optional<Target> target =
        sheet->midiLearn().resolveMIDITarget(QStringLiteral("slice.reverse"));
    ASSERT_TRUE(target);
    auto *reverse = std::get_if<Toggle>(&*target);
    ASSERT_TRUE(reverse);
    reverse->set(true);
    // An implementation that flipped the state instead of setting it would turn reverse off here.
    reverse->set(true);
    EXPECT_TRUE(vm().processing().slices[1].reverse);
    // The target was resolved before the edits, so isOn has to read the current recipe and not a
    // state kept from resolving.
    EXPECT_TRUE(reverse->isOn());
    reverse->set(false);
    EXPECT_FALSE(vm().processing().slices[1].reverse);

    struct ToggleRow {
        const char *id;
        Recipe state;
        bool enabled;
        bool on;
        // Checks the opposite of the starting state. For "fx.1.on" that is off, which the recipe
        // stores as bypass being true.
        std::function<bool()> after; // after set(!on)
    };
    const ToggleRow rows[] = {
        {"fx.1.on", twoEffects, true, true, [this] { return vm().processing().effects[0].bypass; }},
        {"fx.tail", {}, false, false, [this] { return vm().processing().effectTail; }},
        {"preview.click", {}, false, false, [this] { return vm().metronome(); }},
        {"loop.m8Loop",
         {},
         true,
         false,
         [this] { return vm().processing().loopWholeSample && vm().loopPlayback(); }},
        {"trim.reverse", {}, true, false, [this] { return vm().processing().reverse; }},
        {"output.limit", {}, true, false, [this] { return vm().processing().limit; }},
    };
    for (const ToggleRow &row : rows) {
        SCOPED_TRACE(row.id);
        start(row.state);
        // Assigning a new target replaces the one that the reverse pointer above points into, so
        // that pointer is not used from here on.
        target = sheet->midiLearn().resolveMIDITarget(QString::fromLatin1(row.id));
        ASSERT_TRUE(target);
        auto *toggle = std::get_if<Toggle>(&*target);
        ASSERT_TRUE(toggle);
        EXPECT_EQ(toggle->isEnabled, row.enabled);
        EXPECT_EQ(toggle->isOn(), row.on);
        // Called for disabled toggles too: "fx.tail" reports itself disabled, yet set must still
        // change the recipe.
        toggle->set(!row.on);
        EXPECT_TRUE(row.after());
    }

    // Snap to zero reveals TRIM, except from the SLICE page.
    for (const Page page : {Page::slice, Page::loop}) {
        vm().selection().setPage(page);
        target = sheet->midiLearn().resolveMIDITarget(QStringLiteral("snapToZero"));
        ASSERT_TRUE(target);
        std::get<Toggle>(*target).reveal();
        EXPECT_EQ(vm().selection().page(), page == Page::slice ? Page::slice : Page::trim);
    }
}

TEST_F(EditorMIDITest, IdsThatNameNothingHereResolveToNoneWithTheReason)
{
    // Two effects and no selected slice: slice ids have to ask for a slice, and slot 3 is empty.
    start(twoEffects);
    struct IdRow {
        QString id;
        // Empty when the id can be used. An empty slot shows the difference: the knob "fx.3.in"
        // still resolves, though disabled, while the switch "fx.3.on" does not.
        std::optional<QString> reason;
    };
    const IdRow rows[] = {
        {QStringLiteral("slice.gain"), QStringLiteral("Select a slice")},
        {QStringLiteral("slice.reverse"), QStringLiteral("Select a slice")},
        {QStringLiteral("fx.3.on"), QStringLiteral("Not on this sample")},
        {QStringLiteral("fx.0.in"), QStringLiteral("Not on this sample")},
        {QStringLiteral("fx.5.in"), QStringLiteral("Not on this sample")},
        {QStringLiteral("fx.1.gain"), QStringLiteral("Not on this sample")},
        {QStringLiteral("action.editor.escape"), QStringLiteral("Not on this sample")},
        {QStringLiteral("action.editor.toggleLearn"), QStringLiteral("Not on this sample")},
        {QStringLiteral("action.editor.export"), QStringLiteral("Not on this sample")},
        {QStringLiteral("action.") + AppAction(AppAction::backUpCard).id(),
         QStringLiteral("Not on this sample")},
        {QStringLiteral("action.nothing"), QStringLiteral("Not on this sample")},
        {QStringLiteral("Trim.start"), QStringLiteral("Not on this sample")},
        {QStringLiteral("fx.3.in"), std::nullopt},
        {QStringLiteral("action.editor.undo"), std::nullopt},
    };
    for (const IdRow &row : rows) {
        SCOPED_TRACE(row.id.toStdString());
        EXPECT_EQ(sheet->midiLearn().midiUnavailableReason(row.id), row.reason);
    }
    // Every id the catalogue offers resolves on a sample with a slice, COMP, TAPE and effects,
    // except the switches of slots 3 and 4, which hold no effect.
    start(
        [](SampleProcessing &p) {
            // Each helper fills its own part of the recipe, so they combine without overwriting
            // one another.
            twoSlices(p);
            twoEffects(p);
            compOn(p);
            tapeOn(p);
        },
        0);
    for (const MIDIControlCatalog::Control &control : MIDIControlCatalog::controls()) {
        const bool noSlot = control.id == u"fx.3.on" || control.id == u"fx.4.on";
        // Compares both ways: an offered id that fails to resolve is an error, and so is a switch
        // that resolves for an empty slot.
        EXPECT_EQ(sheet->midiLearn().resolveMIDITarget(control.id).has_value(), !noSlot)
            << control.id.toStdString();
    }
}

TEST_F(EditorMIDITest, ActionsRunTheEditorsActionsAndUndoLetsGoOfThePickups)
{
    start({});
    const double zoom = vm().viewport().zoom();
    std::optional<Target> target =
        sheet->midiLearn().resolveMIDITarget(QStringLiteral("action.editor.zoomIn"));
    ASSERT_TRUE(target);
    ASSERT_TRUE(std::get_if<Action>(&*target));
    EXPECT_TRUE(std::get<Action>(*target).isEnabled);
    std::get<Action>(*target).perform();
    EXPECT_GT(vm().viewport().zoom(), zoom);

    // An edit made after the zoom, so undo has to take back the gain, from -6 to the default 0,
    // and redo has to bring it back.
    vm().dynamics().setGainDB(-6);
    target = sheet->midiLearn().resolveMIDITarget(QStringLiteral("action.editor.undo"));
    ASSERT_TRUE(target);
    std::get<Action>(*target).perform();
    EXPECT_EQ(vm().processing().gainDB, 0.0);
    target = sheet->midiLearn().resolveMIDITarget(QStringLiteral("action.editor.redo"));
    std::get<Action>(*target).perform();
    EXPECT_EQ(vm().processing().gainDB, -6.0);
}

TEST_F(EditorMIDITest, BpmReadsTheTypedFieldWithACommaThenTheLoopTempo)
{
    sheet->setBPMField(QStringLiteral("128,5"));
    std::optional<Target> target =
        sheet->midiLearn().resolveMIDITarget(QStringLiteral("tempo.bpm"));
    ASSERT_TRUE(target);
    // 128.5 has an exact binary form, so comparing without a tolerance is sound.
    EXPECT_EQ(std::get<Knob>(*target).value(), 128.5);
    sheet->setBPMField(QString());
    // The same knob is kept while the field changes, so value must read the field at each call.
    // With the field empty it falls back to the loop's tempo, or to 120 if there is none.
    const Knob &bpm = std::get<Knob>(*target);
    EXPECT_EQ(bpm.value(), vm().loopBPM().value_or(120.0));
    EXPECT_EQ(bpm.range, std::make_pair(20.0, 400.0));
    bpm.apply(128.04);
    // The applied tempo is written to the field with one decimal and a point, so 128.04 becomes
    // 128.0.
    EXPECT_EQ(sheet->bpmField(), QStringLiteral("128.0"));
}

TEST_F(EditorMIDITest, TheMIDIWindowToldWhyFollowsTheSliceAndTheEffects)
{
    // No slice is selected and the recipe has no effects, which blocks both ids expected below.
    start(twoSlices);
    const auto bind = [](const char *id, int number) {
        MIDIBinding binding;
        binding.source = {0, MIDISource::Kind::cc, static_cast<quint8>(number)};
        binding.controlID = QString::fromLatin1(id);
        return binding;
    };
    // "slice.gain" is bound twice but must give one reason, as reasons are kept by control id;
    // "output.gain" resolves and must give none.
    store.setBindings(
        {bind("slice.gain", 1), bind("fx.1.on", 2), bind("slice.gain", 3), bind("output.gain", 4)});
    sheet->midiLearn().openMIDIWindow();
    ASSERT_TRUE(sheet->midiLearn().midiWindow()->isOpen());
    // The cast is unchecked and relies on the sheet having made its window as a MIDIWindowPanel.
    auto &window = static_cast<MIDIWindowPanel &>(*sheet->midiLearn().midiWindow());
    using Reasons = QHash<QString, QString>;
    EXPECT_EQ(window.blockedReasons(),
              (Reasons{{QStringLiteral("slice.gain"), QStringLiteral("Select a slice")},
                       {QStringLiteral("fx.1.on"), QStringLiteral("Not on this sample")}}));
    // Kept only to compare addresses; the old content may be gone by then and must not be read
    // through this pointer.
    const MIDIWindowContent *before = window.content();
    vm().selection().setSelectedSlice(1);
    // The selection frees "slice.gain" and the first effect frees "fx.1.on"; both changes are
    // needed before no reason is left.
    vm().mutateProcessing([](SampleProcessing &p) { p.effects.resize(1); });
    // Checked without draining events first, so the window has to follow the two changes at once.
    EXPECT_TRUE(window.blockedReasons().isEmpty());
    // The content must be a new object, which shows that the window rebuilt what it displays and
    // not just its list of reasons.
    EXPECT_NE(window.content(), before);
}

} // namespace
} // namespace quillo::test
