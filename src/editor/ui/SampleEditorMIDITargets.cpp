/*
 * Turns a control ID such as "slice.gain" or "output.compRatio" into a MIDI target: a knob, a
 * toggle or an action whose closures read and write the sample editor. The call resolve() picks a
 * builder by the ID's prefix, and the knob and toggle builders go through makeKnob and makeToggle,
 * which wrap the sheet in a guarded pointer. Ranges, steps, enabled states and the chosen slice or
 * effect index are fixed when the target is built, while values are read from the model on each
 * call. A target must therefore be resolved again once the slice selection, compressor style or
 * tape mode has changed.
 */
#include "editor/ui/SampleEditorMIDITargets.h"

#include "editor/SampleEditorPlayback.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorColumnsMath.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorTrimPage.h"
#include "editor/ui/SampleEditorViewSettings.h"
#include "keys/AppAction.h"
#include "midi/MIDIControlCatalog.h"
#include "samples/dsp/LogScale.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <cmath>

namespace quillo::SampleEditorMIDITargets {

namespace {

using Knob = MIDIEditorRouter::Knob;
using Toggle = MIDIEditorRouter::Toggle;
using Action = MIDIEditorRouter::Action;
using Target = MIDIEditorRouter::Target;
using Page = SampleEditorSelection::EditorPage;
using TouchPoint = SampleEditorSelection::TouchPoint;

// Every closure reaches the sheet through this; a sheet gone leaves the closures inert.
using SheetRef = QPointer<SampleEditorSheet>;

// Needs low <= high, since std::clamp is undefined otherwise; the callers pass constant bounds in
// that order.
double clampTo(double value, double low, double high)
{
    return std::clamp(value, low, high);
}

// Builds the closure that opens the control's page in the editor.
std::function<void()> revealPage(const SheetRef &sheet, std::optional<Page> page)
{
    // Without a page the result is a callable that does nothing, not an empty std::function, so
    // the router can call reveal without testing it first.
    if (!page)
        return [] {};
    // The page is copied out of the optional, so the closure holds no reference to the caller's
    // argument.
    return [sheet, page = *page] {
        if (sheet)
            sheet->model().selection().setPage(page);
    };
}

// A knob of the sheet: `value` and `apply` get the model; the gesture pair when `gesture`.
struct KnobSpec {
    // The constructor supplies defaults, so a knob table can stop after the step: {{-60, 0}, 1} is
    // a continuous, unipolar, enabled knob that has no page and brackets its changes in a gesture.
    KnobSpec(std::pair<double, double> range_, double step_, double quantum_ = 0,
             bool bipolar_ = false, bool enabled_ = true, std::optional<Page> reveal_ = {},
             bool gesture_ = true)
        : range(range_), step(step_), quantum(quantum_), bipolar(bipolar_), enabled(enabled_),
          reveal(reveal_), gesture(gesture_)
    {}
    // Lowest and highest value in the knob's own unit: dB, ms, seconds, or a position in a list.
    std::pair<double, double> range;
    double step;
    // List positions and whole counts use 1 and slice gain uses 0.5; the other knobs leave it at
    // 0.
    double quantum;
    bool bipolar;
    // Worked out once while the target is built; it doesn't follow later changes to the recipe.
    bool enabled;
    // Page to open on reveal; none leaves the current page as it is.
    std::optional<Page> reveal;
    // False for the marker count, loop bars, tempo, click volume and grid knobs, which change
    // without a gesture around them.
    bool gesture;
};

// Wraps the model-level functions in closures that check the sheet first. The spec is copied into
// the knob as plain values, so only `value` sees later edits of the recipe.
Knob makeKnob(const SheetRef &sheet, const KnobSpec &spec,
              std::function<double(SampleEditorSheet &)> value,
              std::function<void(SampleEditorSheet &, double)> apply)
{
    Knob knob;
    // A knob that outlives its sheet reads 0, which may lie outside its range, as with the limiter
    // ceiling's -12 to -0.1.
    knob.value = [sheet, value = std::move(value)] { return sheet ? value(*sheet) : 0.0; };
    knob.range = spec.range;
    knob.step = spec.step;
    knob.quantum = spec.quantum;
    knob.bipolar = spec.bipolar;
    knob.isEnabled = spec.enabled;
    knob.apply = [sheet, apply = std::move(apply)](double v) {
        if (sheet)
            apply(*sheet, v);
    };
    // begin and end must come as a pair from the same sheet: an end that never reaches the model
    // would leave its gesture open.
    if (spec.gesture) {
        knob.begin = [sheet] {
            if (sheet)
                sheet->model().beginMIDIGesture();
        };
        knob.end = [sheet] {
            if (sheet)
                sheet->model().endMIDIGesture();
        };
    } else {
        // Empty callables keep begin and end callable for knobs without a gesture.
        knob.begin = [] {};
        knob.end = [] {};
    }
    knob.reveal = revealPage(sheet, spec.reveal);
    return knob;
}

// Same wrapping as makeKnob, but without gesture closures. `set` receives the wanted state, not a
// flip, so a setter that can only flip has to compare first.
Toggle makeToggle(const SheetRef &sheet, std::function<bool(SampleEditorSheet &)> isOn,
                  std::function<void(SampleEditorSheet &, bool)> set, bool enabled,
                  std::optional<Page> reveal)
{
    Toggle toggle;
    // Reads off when the sheet is gone.
    toggle.isOn = [sheet, isOn = std::move(isOn)] { return sheet && isOn(*sheet); };
    toggle.set = [sheet, set = std::move(set)](bool on) {
        if (sheet)
            set(*sheet, on);
    };
    toggle.isEnabled = enabled;
    toggle.reveal = revealPage(sheet, reveal);
    return toggle;
}

// Returns a reference into the model, so it is for use within one call; closures fetch the recipe
// again instead of keeping it.
const SampleProcessing &recipeOf(const SampleEditorSheet &sheet)
{
    return sheet.model().processing();
}

// Position of `value` in the enum's declaration order, which is the knob's list order.
template <typename Enum> double positionOf(Enum value)
{
    return static_cast<double>(static_cast<int>(value));
}

// Inverse of positionOf. `count` must equal the number of enumerators, and these must run from 0
// without gaps: too small a count makes the last entries unreachable, too large a one casts to a
// value that names no entry.
template <typename Enum> Enum entryAt(double value, int count)
{
    return static_cast<Enum>(indexAtPosition(value, count));
}

// Gives the table index of the entry nearest to `stored`, so that a value set freely, between two
// entries, still has a place on a stepped knob.
double positionOnLogScale(std::span<const double> table, double stored)
{
    const double nearest = SampleProcessor::nearestOnLogScale(table, stored);
    // Exact comparison of doubles works here as long as the nearest value is itself a table entry;
    // if it isn't found, the knob reads position 0.
    const auto found = std::find(table.begin(), table.end(), nearest);
    return found == table.end() ? 0.0 : static_cast<double>(found - table.begin());
}

// Without a time the view stays where it is.
void keepVisible(SampleEditorSheet &sheet, std::optional<double> displaySeconds)
{
    if (displaySeconds)
        sheet.model().viewport().keepTimeVisible(*displaySeconds, 0.1);
}

// A trim edge moved as the TRIM page moves it, then kept in view.
void moveTrimEdgeAndReveal(SampleEditorSheet &sheet, bool start, double displaySeconds,
                           bool fromCurrent)
{
    // The move comes first and the edge is then read back from the model, so the view follows
    // where the edge ended up, not the time asked for.
    sheet.trimPage()->moveTrimEdge(start, displaySeconds, fromCurrent);
    const SampleEditorViewModel &vm = sheet.model();
    keepVisible(sheet, start ? vm.trim().displayTrimStart() : vm.trim().displayTrimEnd());
}

// Knob for one trim edge in display seconds. It has two ways in: apply sets an absolute time,
// stepBy moves relative to the edge's present place.
std::optional<Target> trimKnob(const SheetRef &sheet, bool start)
{
    SampleEditorViewModel &vm = sheet->model();
    // The floor of 0.001 keeps the range from collapsing to zero width when the loader reports no
    // duration.
    const double upper = std::max(vm.loader().durationSeconds(), 0.001);
    Knob knob = makeKnob(
        sheet, {{0, upper}, 0.01, 0, false, true, Page::trim},
        [start](SampleEditorSheet &s) {
            return start ? s.model().trim().displayTrimStart() : s.model().trim().displayTrimEnd();
        },
        [start](SampleEditorSheet &s, double v) { moveTrimEdgeAndReveal(s, start, v, false); });
    // Taken from the model at build time, so it matches the zoom only until the view changes.
    knob.zoomStep = vm.nudgeStep();
    // The start point is read on each call, so turns add up from the edge as it now stands. With
    // the edge at 1.50 s, a count of -3 and a step of 0.01 ask for 1.47 s.
    knob.stepBy = [sheet, start](int count, double step) {
        if (!sheet)
            return;
        const SampleEditorViewModel &model = sheet->model();
        const double shown =
            start ? model.trim().displayTrimStart() : model.trim().displayTrimEnd();
        // True tells the TRIM page that the time was derived from the current edge; the absolute
        // path in apply passes false.
        moveTrimEdgeAndReveal(*sheet, start, shown + count * step, true);
    };
    return knob;
}

// Covers both the sample's own fades and those of a slice: a key without a slice means the trim
// fades. `length` chooses between the fade's time and its curve.
std::optional<Target> fadeKnob(const SheetRef &sheet, const FadeZoneKey &key, bool length)
{
    const std::optional<FadeParts> parts = fadeParts(*sheet, key);
    // A slice that is missing or has no span gives no target at all, not a disabled knob.
    if (!parts)
        return std::nullopt;
    const Page page = key.slice ? Page::slice : Page::trim;
    // Fetches the parts again on each read, so the knob shows the present fade even after an edit
    // elsewhere; it reads 0 once the slice no longer exists.
    const auto read = [key, length](SampleEditorSheet &s) {
        const std::optional<FadeParts> now = fadeParts(s, key);
        return !now ? 0.0 : length ? now->length : now->curve;
    };
    // A curve runs from -1 to 1 around a centre of 0. It moves no edge in time, so nothing is
    // scrolled into view.
    if (!length) {
        return makeKnob(
            sheet, {{-1, 1}, 0.1, 0, true, true, page}, read,
            [setCurve = parts->setCurve](SampleEditorSheet &, double v) { setCurve(v); });
    }
    // The upper end is the room found at build time, with the same 0.001 floor as the trim knob,
    // so a zero-length region still yields a proper range.
    Knob knob = makeKnob(sheet, {{0, std::max(parts->maximum, 0.001)}, 0.01, 0, false, true, page},
                         read, [key, setLength = parts->setLength](SampleEditorSheet &s, double v) {
                             setLength(v);
                             // Runs after the length is set, because the edge's display time
                             // depends on the new length.
                             keepVisible(s, s.model().fadeEdgeDisplaySeconds(key));
                         });
    knob.zoomStep = sheet->model().nudgeStep();
    return knob;
}

// Targets for the selected slice. The index is captured, so a target already built keeps driving
// the same position in the slice list even if the selection moves on.
std::optional<Target> sliceTarget(const SheetRef &sheet, QStringView rest)
{
    const std::optional<int> selected = selectedSliceIndex(*sheet);
    // With no valid selection the slice controls resolve to nothing.
    if (!selected)
        return std::nullopt;
    const int index = *selected;
    for (const FadeZone zone : {FadeZone::fadeIn, FadeZone::fadeOut}) {
        const QString name =
            zone == FadeZone::fadeIn ? QStringLiteral("fadeIn.") : QStringLiteral("fadeOut.");
        if (rest == name + QStringLiteral("time"))
            return fadeKnob(sheet, {index, zone}, true);
        if (rest == name + QStringLiteral("curve"))
            return fadeKnob(sheet, {index, zone}, false);
    }
    // Looks the slice up on each call, because edits can shorten or reallocate the list. The
    // pointer is good only until the recipe next changes; null means the index is past the end.
    const auto slice = [index](SampleEditorSheet &s) -> const SampleSlice * {
        const std::vector<SampleSlice> &slices = recipeOf(s).slices;
        return index < static_cast<int>(slices.size()) ? &slices[static_cast<std::size_t>(index)]
                                                       : nullptr;
    };
    if (rest == u"gain") {
        return makeKnob(
            sheet, {{-24, 24}, 0.5, 0.5, true, true, Page::slice},
            [slice](SampleEditorSheet &s) {
                const SampleSlice *found = slice(s);
                // If the slice has vanished the knob falls back to the recipe's input gain, or 0
                // dB when that is unset.
                return found ? found->gainDB : recipeOf(s).inputGainDB.value_or(0);
            },
            [index](SampleEditorSheet &s, double v) { s.model().slices().setSliceGain(index, v); });
    }
    if (rest == u"reverse") {
        return makeToggle(
            sheet,
            [slice](SampleEditorSheet &s) {
                const SampleSlice *found = slice(s);
                return found && found->reverse;
            },
            // Flips only when the flag differs: a repeated "on" leaves it on.
            [slice, index](SampleEditorSheet &s, bool on) {
                const SampleSlice *found = slice(s);
                if (found && found->reverse != on)
                    s.model().slices().toggleSliceReverse(index);
            },
            true, Page::slice);
    }
    if (rest == u"normalize") {
        // Unlike reverse, this setter takes the wanted state, so repeated messages need no
        // comparison.
        return makeToggle(
            sheet,
            [slice](SampleEditorSheet &s) {
                const SampleSlice *found = slice(s);
                return found && found->normalize;
            },
            [index](SampleEditorSheet &s, bool on) {
                s.model().slices().setSliceNormalize(on, index);
            },
            true, Page::slice);
    }
    return std::nullopt;
}

// Resolves the controls of one effect slot. The slot is a position in the recipe's effect list,
// not the identity of an effect, so reordering the list changes what a built target drives.
std::optional<Target> effectTarget(const SheetRef &sheet, QStringView id)
{
    // "fx.N.on", "fx.N.in", "fx.N.out" with N from 1 to 4.
    if (id.size() < 7 || id[3] < u'1' || id[3] > u'4' || id[4] != u'.')
        return std::nullopt;
    // The ID counts from 1 and the list from 0: "fx.3.on" gives slot 2.
    const int slot = id[3].unicode() - u'1';
    const QStringView part = id.mid(5);
    // Decides the two cases below differently: an empty slot has no "on" target, while its gain
    // knobs still resolve but are disabled.
    const bool exists = slot < static_cast<int>(recipeOf(*sheet).effects.size());
    const auto effect = [slot](SampleEditorSheet &s) -> const SampleEffect * {
        const std::vector<SampleEffect> &effects = recipeOf(s).effects;
        return slot < static_cast<int>(effects.size()) ? &effects[static_cast<std::size_t>(slot)]
                                                       : nullptr;
    };
    if (part == u"on") {
        if (!exists)
            return std::nullopt;
        return makeToggle(
            sheet,
            [effect](SampleEditorSheet &s) {
                const SampleEffect *found = effect(s);
                // The recipe stores bypass, so the switch is inverted both when read and when set.
                return found && !found->bypass;
            },
            [slot](SampleEditorSheet &s, bool on) {
                s.model().inserts().setEffectBypass(!on, slot);
            },
            true, Page::fx);
    }
    if (part != u"in" && part != u"out")
        return std::nullopt;
    const bool input = part == u"in";
    return makeKnob(
        sheet, {{-24, 24}, 0.1, 0, true, exists, Page::fx},
        [effect, input](SampleEditorSheet &s) {
            const SampleEffect *found = effect(s);
            return !found ? 0.0 : input ? found->inputGainDB : found->outputGainDB;
        },
        [effect, input, slot](SampleEditorSheet &s, double v) {
            // The effect may have been removed since the target was built; the change is then
            // dropped.
            if (!effect(s))
                return;
            const double db = clampTo(v, -24, 24);
            if (input)
                s.model().inserts().setEffectInputGain(slot, db);
            else
                s.model().inserts().setEffectOutputGain(slot, db);
        });
}

// A compressor knob: reads the settings (or their defaults), edits only while COMP is on.
std::optional<Target> compKnob(const SheetRef &sheet, KnobSpec spec,
                               std::function<double(const CompressorSettings &)> read,
                               std::function<void(SampleEditorViewModel &, double)> apply)
{
    // Combined with the caller's own condition, so a spec that is already disabled stays so. The
    // knob still shows a value while the compressor is off, taken from the defaults.
    spec.enabled = spec.enabled && recipeOf(*sheet).compressor.has_value();
    spec.reveal = Page::output;
    return makeKnob(
        sheet, spec,
        [read = std::move(read)](SampleEditorSheet &s) {
            return read(compressorSettings(recipeOf(s)));
        },
        [apply = std::move(apply)](SampleEditorSheet &s, double v) { apply(s.model(), v); });
}

// The tape counterpart of compKnob: it reads the settings or their defaults and is enabled only
// while the recipe has a tape stage.
std::optional<Target> tapeKnob(const SheetRef &sheet, KnobSpec spec,
                               std::function<double(const TapeSettings &)> read,
                               std::function<void(SampleEditorViewModel &, double)> apply)
{
    spec.enabled = spec.enabled && recipeOf(*sheet).tape.has_value();
    spec.reveal = Page::output;
    return makeKnob(
        sheet, spec,
        [read = std::move(read)](SampleEditorSheet &s) { return read(tapeSettings(recipeOf(s))); },
        [apply = std::move(apply)](SampleEditorSheet &s, double v) { apply(s.model(), v); });
}

// Picks the makeup gain to show in order of precedence: the value set by hand, then the one
// playback reports, then one computed from the settings and held to the knob's 0 to 24 dB.
double compMakeupValue(const SampleEditorSheet &sheet)
{
    const CompressorSettings settings = compressorSettings(recipeOf(sheet));
    if (settings.makeupDB)
        return *settings.makeupDB;
    if (const std::optional<float> live = sheet.model().playback().compressorMakeupDB())
        return *live;
    return clampTo(settings.clampedCurve(0), 0, 24);
}

// The bus style uses stepped knobs for Ratio, Attack and Release where the other style has
// continuous ones. Each bus branch must stand before the plain branch of the same name, which
// would otherwise take the ID first.
std::optional<Target> compressorTarget(const SheetRef &sheet, QStringView name)
{
    // Read while building, so a knob made under one style keeps that style's range and units until
    // it is resolved again.
    const bool bus = compressorSettings(recipeOf(*sheet)).style == CompressorStyle::bus;
    using VM = SampleEditorViewModel;
    if (name == u"Threshold")
        return compKnob(
            sheet, {{-60, 0}, 1}, [](const CompressorSettings &c) { return c.thresholdDB; },
            [](VM &vm, double v) { vm.dynamics().setCompressorThresholdDB(v); });
    if (name == u"Ratio" && bus)
        return compKnob(
            sheet, {{0, 3}, 1, 1},
            [](const CompressorSettings &c) {
                // A ratio left over from the continuous knob, for instance 3.7, is shown at the
                // nearest table entry; the stored ratio changes only when the knob is moved.
                return positionOnLogScale(CompressorSettings::busRatios(), clampTo(c.ratio, 1, 20));
            },
            [](VM &vm, double v) {
                vm.dynamics().setCompressorRatio(
                    tableValueAtPosition(CompressorSettings::busRatios(), v));
            });
    if (name == u"Ratio")
        return compKnob(
            sheet, {{1, 20}, 0.1}, [](const CompressorSettings &c) { return c.ratio; },
            [](VM &vm, double v) { vm.dynamics().setCompressorRatio(v); });
    if (name == u"Attack" && bus)
        return compKnob(
            sheet, {{0, 5}, 1, 1},
            [](const CompressorSettings &c) {
                return positionOnLogScale(CompressorSettings::busAttacksMS(),
                                          clampTo(c.attackMS, 0.1, 100));
            },
            [](VM &vm, double v) {
                vm.dynamics().setCompressorAttackMS(
                    tableValueAtPosition(CompressorSettings::busAttacksMS(), v));
            });
    if (name == u"Attack")
        return compKnob(
            sheet, {{0.1, 100}, 0.1}, [](const CompressorSettings &c) { return c.attackMS; },
            [](VM &vm, double v) { vm.dynamics().setCompressorAttackMS(v); });
    if (name == u"Release" && bus)
        return compKnob(
            sheet, {{0, 5}, 1, 1},
            [](const CompressorSettings &c) {
                // The bus release lives in its own field, apart from releaseMS, so changing style
                // doesn't overwrite the other style's release. Unset reads as automatic.
                return positionOf(c.busRelease.value_or(CompressorBusRelease::automatic));
            },
            [](VM &vm, double v) {
                vm.dynamics().setCompressorBusRelease(entryAt<CompressorBusRelease>(v, 6));
            });
    if (name == u"Release")
        return compKnob(
            sheet, {{10, 1000}, 1}, [](const CompressorSettings &c) { return c.releaseMS; },
            [](VM &vm, double v) { vm.dynamics().setCompressorReleaseMS(v); });
    if (name == u"Makeup") {
        // Doesn't use compKnob, because its reader needs the sheet to reach playback and not just
        // the settings; the enabled state and page are therefore filled in here.
        KnobSpec spec{{0, 24}, 0.1};
        spec.enabled = recipeOf(*sheet).compressor.has_value();
        spec.reveal = Page::output;
        return makeKnob(sheet, spec, compMakeupValue, [](SampleEditorSheet &s, double v) {
            s.model().dynamics().setCompressorMakeupDB(v);
        });
    }
    if (name == u"Style")
        return compKnob(
            sheet, {{0, 1}, 1, 1},
            [](const CompressorSettings &c) {
                return positionOf(c.style.value_or(CompressorStyle::clean));
            },
            [](VM &vm, double v) {
                // Rounds to one of two positions: 0.4 gives clean, 0.5 and above give bus.
                vm.dynamics().setCompressorStyle(
                    indexAtPosition(v, 2) > 0 ? CompressorStyle::bus : CompressorStyle::clean);
            });
    if (name == u"Knee") {
        KnobSpec spec{{0, 12}, 0.5};
        // Knee can't be edited in the bus style; compKnob further requires the compressor to be
        // on.
        spec.enabled = !bus;
        return compKnob(
            sheet, spec, [](const CompressorSettings &c) { return c.kneeDB; },
            [](VM &vm, double v) { vm.dynamics().setCompressorKneeDB(v); });
    }
    if (name == u"Mix")
        return compKnob(
            sheet, {{0, 1}, 0.01},
            [](const CompressorSettings &c) { return clampTo(c.mix.value_or(1), 0, 1); },
            [](VM &vm, double v) { vm.dynamics().setCompressorMix(clampTo(v, 0, 1)); });
    if (name == u"SidechainHPF")
        return compKnob(
            sheet, {{29, 300}, 1},
            [](const CompressorSettings &c) {
                // Clamping to 30 keeps a stored lower frequency from looking like off: 20 Hz shows
                // as 30, and only an unset filter shows as 29.
                return c.sidechainHPFHz ? clampTo(*c.sidechainHPFHz, 30, 300) : 29.0;
            },
            [](VM &vm, double v) {
                // A position of 29.5 still clears the filter, and 30 sets it to 30 Hz.
                vm.dynamics().setCompressorSidechainHPFHz(v < 30 ? std::nullopt
                                                                 : std::optional<double>(v));
            });
    if (name == u"Hold")
        return compKnob(
            sheet, {{0, 50}, 1}, [](const CompressorSettings &c) { return c.effectiveHoldMS(); },
            [](VM &vm, double v) { vm.dynamics().setCompressorHoldMS(v); });
    return std::nullopt;
}

// Resolves the tape knobs. Mode decides whether the three noise knobs are enabled, so those have
// to be resolved again after Mode changes.
std::optional<Target> tapeTarget(const SheetRef &sheet, QStringView name)
{
    using VM = SampleEditorViewModel;
    const bool lofi = isLoFi(tapeSettings(recipeOf(*sheet)));
    if (name == u"Drive")
        return tapeKnob(
            sheet, {{0, 24}, 0.1}, [](const TapeSettings &t) { return t.driveDB; },
            [](VM &vm, double v) { vm.dynamics().setTapeDriveDB(v); });
    if (name == u"Bias")
        return tapeKnob(
            sheet, {{-6, 4}, 0.1},
            [](const TapeSettings &t) { return clampTo(t.biasDB.value_or(0), -6, 4); },
            [](VM &vm, double v) { vm.dynamics().setTapeBiasDB(clampTo(v, -6, 4)); });
    if (name == u"Tone")
        return tapeKnob(
            sheet, {{-1, 1}, 0.01, 0, true}, [](const TapeSettings &t) { return t.tone; },
            [](VM &vm, double v) { vm.dynamics().setTapeTone(v); });
    if (name == u"Mix")
        return tapeKnob(
            sheet, {{0, 1}, 0.01}, [](const TapeSettings &t) { return t.mix; },
            [](VM &vm, double v) { vm.dynamics().setTapeMix(v); });
    if (name == u"Speed")
        return tapeKnob(
            sheet, {{0, 2}, 1, 1},
            [](const TapeSettings &t) { return positionOf(t.speed.value_or(TapeSpeed::ips15)); },
            [](VM &vm, double v) { vm.dynamics().setTapeSpeed(entryAt<TapeSpeed>(v, 3)); });
    if (name == u"Mode")
        return tapeKnob(
            sheet, {{0, 1}, 1, 1},
            [](const TapeSettings &t) { return positionOf(t.mode.value_or(TapeMode::clean)); },
            [](VM &vm, double v) {
                vm.dynamics().setTapeMode(indexAtPosition(v, 2) > 0 ? TapeMode::lofi
                                                                    : TapeMode::clean);
            });
    using Noise = std::optional<double> TapeSettings::*;
    using SetNoise = void (SampleEditorDynamics::*)(double);
    // One row per noise control, pairing the settings field to read with the dynamics setter to
    // call; the three knobs differ in nothing else.
    struct NoiseKnob {
        QStringView name;
        Noise field;
        SetNoise set;
    };
    const NoiseKnob noises[] = {
        {u"WowFlutter", &TapeSettings::wowFlutter, &SampleEditorDynamics::setTapeWowFlutter},
        {u"Hiss", &TapeSettings::hiss, &SampleEditorDynamics::setTapeHiss},
        {u"Dropouts", &TapeSettings::dropouts, &SampleEditorDynamics::setTapeDropouts},
    };
    for (const NoiseKnob &noise : noises) {
        if (name != noise.name)
            continue;
        KnobSpec spec{{0, 1}, 0.01};
        // Noise can be edited only in lo-fi mode, and through tapeKnob only while tape is on.
        spec.enabled = lofi;
        return tapeKnob(
            sheet, spec,
            [field = noise.field](const TapeSettings &t) {
                // A noise amount that was never set reads as 0.
                return clampTo((t.*field).value_or(0), 0, 1);
            },
            [set = noise.set](VM &vm, double v) { (vm.dynamics().*set)(v); });
    }
    return std::nullopt;
}

std::optional<Target> outputTarget(const SheetRef &sheet, QStringView name)
{
    // Strips the shared prefix, so "compRatio" is looked up as "Ratio". An unknown name after
    // "comp" or "tape" ends the search within this function.
    if (name.startsWith(u"comp"))
        return compressorTarget(sheet, name.mid(4));
    if (name.startsWith(u"tape"))
        return tapeTarget(sheet, name.mid(4));
    if (name == u"gain")
        return makeKnob(
            sheet, {{-24, 24}, 0.1, 0, true, true, std::nullopt},
            [](SampleEditorSheet &s) { return recipeOf(s).gainDB; },
            [](SampleEditorSheet &s, double v) { s.model().dynamics().setGainDB(v); });
    if (name == u"limitCeiling")
        return makeKnob(
            sheet, {{-12, -0.1}, 0.1, 0, false, true, std::nullopt},
            [](SampleEditorSheet &s) {
                return recipeOf(s).limiterCeilingDB.value_or(
                    EditorColumns::kDefaultLimiterCeilingDB);
            },
            [](SampleEditorSheet &s, double v) {
                // The setter gets the same limits as the knob's range; the two pairs must be
                // changed together.
                s.model().dynamics().setLimiterCeilingDB(v, -12, -0.1);
            });
    // Times run from 10 to 500 ms, and the extra position 501 stands for automatic release.
    if (name == u"limitRelease")
        return makeKnob(
            sheet, {{10, 501}, 1, 0, false, true, std::nullopt},
            [](SampleEditorSheet &s) {
                const SampleProcessing &recipe = recipeOf(s);
                // Automatic wins over a stored time, which may still be present in the recipe.
                if (recipe.limiterAutoRelease == true)
                    return 501.0;
                // Held to 500 so that a longer stored time isn't mistaken for the automatic
                // position; an unset time shows as 80 ms.
                return recipe.limiterReleaseMS ? clampTo(*recipe.limiterReleaseMS, 10, 500) : 80.0;
            },
            [](SampleEditorSheet &s, double v) {
                // 500.4 is still a time and goes to the setter with its limit of 500; only 501 and
                // above switch to automatic.
                if (v >= 501)
                    s.model().dynamics().setLimiterAutoRelease();
                else
                    s.model().dynamics().setLimiterReleaseMS(v, 10, 500);
            });
    if (name == u"limitStyle")
        return makeKnob(
            sheet, {{0, 2}, 1, 1, false, true, Page::output},
            [](SampleEditorSheet &s) {
                return positionOf(recipeOf(s).limiterStyle.value_or(LimiterStyle::clean));
            },
            [](SampleEditorSheet &s, double v) {
                s.model().dynamics().setLimiterStyle(entryAt<LimiterStyle>(v, 3));
            });
    return std::nullopt;
}

// Knobs and switches of the sheet's own state and of the loop.
std::optional<Target> sheetTarget(const SheetRef &sheet, const QString &id)
{
    const SampleProcessing &recipe = recipeOf(*sheet);
    // The click volume and grid knobs are enabled only while the whole sample is looped.
    const bool m8Loop = recipe.loopWholeSample;
    if (id == u"markers.even")
        return makeKnob(
            sheet, {{2, 128}, 1, 1, false, true, Page::slice, false},
            [](SampleEditorSheet &s) { return double(s.evenCount()); },
            [](SampleEditorSheet &s, double v) { s.applyEvenCount(v); });
    if (id == u"markers.threshold")
        return makeKnob(
            sheet, {{-36, 0}, 1, 0, false, sheet->model().slices().hasOnsets(), Page::slice},
            [](SampleEditorSheet &s) { return s.thresholdDB(); },
            [](SampleEditorSheet &s, double v) { s.applyOnsetThreshold(v); });
    if (id == u"tempo.bars")
        return makeKnob(
            sheet, {{1, 64}, 1, 1, false, true, Page::loop, false},
            [](SampleEditorSheet &s) { return double(s.model().loopBars()); },
            [](SampleEditorSheet &s, double v) {
                // Drops the fraction instead of rounding: 3.9 gives 3 bars.
                s.model().setLoopBars(static_cast<int>(std::trunc(v)));
            });
    // Drives the text of the tempo field, not a number in the model, so the knob and a typed tempo
    // share one value.
    if (id == u"tempo.bpm")
        return makeKnob(
            sheet, {{20, 400}, 0.1, 0, false, true, Page::loop, false},
            [](SampleEditorSheet &s) {
                bool ok = false;
                // A local copy, so swapping the comma for a dot leaves the field's own text alone.
                // "120,5" reads as 120.5.
                QString typed = s.bpmField();
                const double value =
                    typed.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
                if (ok)
                    return value;
                // Text that is empty or not a number falls back to the loop's tempo, then to 120.
                return s.model().loopBPM().value_or(120.0);
            },
            [](SampleEditorSheet &s, double v) { s.setBPMField(QString::asprintf("%.1f", v)); });
    if (id == u"preview.clickVolume")
        return makeKnob(
            sheet, {{0, 1}, 0.05, 0, false, m8Loop, Page::loop, false},
            [](SampleEditorSheet &s) { return s.viewSettings().clickVolume(); },
            [](SampleEditorSheet &s, double v) { s.setClickVolume(v); });
    if (id == u"preview.grid")
        return makeKnob(
            sheet, {{0, 8}, 1, 1, false, m8Loop, Page::loop, false},
            [](SampleEditorSheet &s) { return double(s.viewSettings().loopGridSetting()); },
            [](SampleEditorSheet &s, double v) {
                s.viewSettings().setLoopGridSetting(static_cast<int>(std::trunc(v)));
                // Emitted after the setting is stored, so listeners that read it back get the new
                // grid.
                Q_EMIT s.gridSettingsChanged();
            });
    if (id == u"input.gain")
        return makeKnob(
            sheet, {{-24, 24}, 0.1, 0, true, true, std::nullopt},
            [](SampleEditorSheet &s) { return recipeOf(s).inputGainDB.value_or(0); },
            [](SampleEditorSheet &s, double v) { s.model().dynamics().setInputGainDB(v); });
    return std::nullopt;
}

// Resolves the on/off controls, and is the last stop for an ID that the other builders didn't
// recognise.
std::optional<Target> toggleTarget(const SheetRef &sheet, const QString &id)
{
    SampleEditorViewModel &vm = sheet->model();
    const SampleProcessing &recipe = vm.processing();
    using VM = SampleEditorViewModel;
    // A switch of one recipe flag.
    const auto flag = [&sheet](bool SampleProcessing::*field, std::function<void(VM &, bool)> set,
                               std::optional<Page> reveal, bool enabled = true) {
        return makeToggle(
            sheet, [field](SampleEditorSheet &s) { return recipeOf(s).*field; },
            [set](SampleEditorSheet &s, bool on) { set(s.model(), on); }, enabled, reveal);
    };
    if (id == u"trim.reverse")
        return flag(
            &SampleProcessing::reverse, [](VM &m, bool on) { m.trim().setReverse(on); },
            Page::trim);
    if (id == u"output.normalize")
        return flag(
            &SampleProcessing::normalize, [](VM &m, bool on) { m.dynamics().setNormalize(on); },
            std::nullopt);
    if (id == u"output.limit")
        return flag(
            &SampleProcessing::limit, [](VM &m, bool on) { m.dynamics().setLimit(on); },
            Page::output);
    if (id == u"fx.tail")
        return makeToggle(
            sheet, [](SampleEditorSheet &s) { return recipeOf(s).effectTail; },
            [](SampleEditorSheet &s, bool on) { s.model().inserts().setEffectTail(on); },
            !recipe.effects.empty(), Page::fx);
    if (id == u"snapToZero")
        return makeToggle(
            sheet, [](SampleEditorSheet &s) { return s.viewSettings().snapToZero(); },
            [](SampleEditorSheet &s, bool on) { s.setSnapToZero(on); }, true,
            vm.selection().page() == Page::slice ? std::nullopt : std::optional(Page::trim));
    if (id == u"loop.m8Loop")
        return makeToggle(
            sheet, [](SampleEditorSheet &s) { return recipeOf(s).loopWholeSample; },
            [](SampleEditorSheet &s, bool on) {
                s.model().setLoopWholeSample(on);
                // Turning the loop on also starts loop playback mode; turning it off leaves that
                // mode as it was.
                if (on)
                    s.model().setLoopPlayback(true);
            },
            true, Page::loop);
    if (id == u"preview.click")
        return makeToggle(
            sheet, [](SampleEditorSheet &s) { return s.model().metronome(); },
            [](SampleEditorSheet &s, bool on) { s.model().setMetronome(on); },
            recipe.loopWholeSample, Page::loop);
    if (id == u"preview.loop")
        return makeToggle(
            sheet, [](SampleEditorSheet &s) { return s.model().loopPlayback(); },
            [](SampleEditorSheet &s, bool on) { s.model().setLoopPlayback(on); }, true,
            std::nullopt);
    return std::nullopt;
}

// The catalogue's actions: each runs the editor's action on a press.
std::optional<Target> actionTarget(const SheetRef &sheet, const QString &controlID)
{
    const std::optional<MIDIControlCatalog::Control> control =
        MIDIControlCatalog::control(controlID);
    if (!control || control->kind != MIDIControlCatalog::Control::Kind::action)
        return std::nullopt;
    // The app's own action ID is what follows the "action." prefix.
    const std::optional<AppAction> action =
        AppAction::fromId(QStringView(controlID).mid(QStringLiteral("action.").size()));
    if (!action)
        return std::nullopt;
    return Action{true, [sheet, action = *action] {
                      if (sheet)
                          sheet->performEditorAction(action);
                  }};
}

} // namespace

// Returns a copy, so the result stays usable after the recipe changes. With no compressor in the
// recipe the defaults stand in, which lets the knobs show values while it is off.
CompressorSettings compressorSettings(const SampleProcessing &recipe)
{
    return recipe.compressor.value_or(CompressorSettings::defaults());
}

TapeSettings tapeSettings(const SampleProcessing &recipe)
{
    return recipe.tape.value_or(TapeSettings::defaults());
}

// The selection is kept apart from the slice list and may point past its end; such an index counts
// as no selection, so callers can index the list with the result at once.
std::optional<int> selectedSliceIndex(const SampleEditorSheet &sheet)
{
    const std::optional<int> selected = sheet.model().selection().selectedSlice();
    if (!selected || *selected < 0 ||
        *selected >= static_cast<int>(sheet.model().processing().slices.size()))
        return std::nullopt;
    return selected;
}

// Gathers the limits, present values and setters of one fade, for the whole sample or for a slice.
// The numbers are a snapshot; the setters work on the model as it is when they run.
std::optional<FadeParts> fadeParts(SampleEditorSheet &sheet, const FadeZoneKey &key)
{
    const SheetRef ref(&sheet);
    const SampleProcessing &recipe = recipeOf(sheet);
    const bool in = key.zone == FadeZone::fadeIn;
    FadeParts parts;
    if (!key.slice) {
        // The sample's fades can be as long as the trimmed region; reversed trim bounds count as
        // zero length.
        parts.maximum = std::max(recipe.trim.upper - recipe.trim.lower, 0.0);
        parts.length = in ? recipe.fadeIn : recipe.fadeOut;
        parts.curve = in ? recipe.fadeInCurve : recipe.fadeOutCurve;
        parts.setLength = [ref, zone = key.zone](double v) {
            if (ref)
                ref->trimPage()->setFadeLength(zone, v);
        };
        parts.setCurve = [ref, in](double v) {
            if (!ref)
                return;
            if (in)
                ref->model().trim().setFadeInCurve(v);
            else
                ref->model().trim().setFadeOutCurve(v);
        };
        return parts;
    }
    const int index = *key.slice;
    // From here on the index is known not to be negative, so the setter below only has to check it
    // against the upper end.
    if (index < 0 || index >= static_cast<int>(recipe.slices.size()))
        return std::nullopt;
    // The second part of the span is the slice's duration, which serves as the fade's maximum.
    const std::optional<std::pair<double, double>> span = sheet.model().sliceSpan(index);
    if (!span)
        return std::nullopt;
    const SampleSlice &slice = recipe.slices[static_cast<std::size_t>(index)];
    parts.maximum = span->second;
    parts.length = in ? slice.fadeIn : slice.fadeOut;
    parts.curve = in ? slice.fadeInCurve : slice.fadeOutCurve;
    // The duration is the one from build time, but the slice list and the opposite fade are read
    // anew, since both may change while the knob is in use.
    parts.setLength = [ref, key, in, duration = span->second](double v) {
        if (!ref)
            return;
        SampleEditorViewModel &vm = ref->model();
        const std::vector<SampleSlice> &slices = vm.processing().slices;
        if (*key.slice >= static_cast<int>(slices.size()))
            return;
        const SampleSlice &now = slices[static_cast<std::size_t>(*key.slice)];
        // The room the other fade leaves.
        const double room = std::max(duration - (in ? now.fadeOut : now.fadeIn), 0.0);
        if (in)
            vm.slices().setSliceFadeIn(*key.slice, v, 0, room);
        else
            vm.slices().setSliceFadeOut(*key.slice, v, 0, room);
        // Records this fade as the last thing touched; the curve setter below doesn't.
        vm.selection().setLastTouched(TouchPoint::fadeZone(key));
    };
    parts.setCurve = [ref, index, in](double v) {
        if (!ref)
            return;
        if (in)
            ref->model().slices().setSliceFadeInCurve(index, v);
        else
            ref->model().slices().setSliceFadeOutCurve(index, v);
    };
    return parts;
}

int indexAtPosition(double value, int count)
{
    // NaN and infinities go to the first entry; converting NaN to int would be undefined.
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::clamp(std::round(value), 0.0, double(count - 1)));
}

// The table must not be empty. Values past either end give the first or last entry.
double tableValueAtPosition(std::span<const double> table, double value)
{
    return table[static_cast<std::size_t>(indexAtPosition(value, static_cast<int>(table.size())))];
}

// Entry point. Returns nothing when the ID is unknown or its slice, effect or fade doesn't exist;
// a control that exists but can't be edited comes back disabled.
std::optional<Target> resolve(SampleEditorSheet &sheet, const QString &controlID)
{
    const SheetRef ref(&sheet);
    const QStringView id(controlID);
    if (id.startsWith(u"action."))
        return actionTarget(ref, controlID);
    if (id.startsWith(u"slice."))
        return sliceTarget(ref, id.mid(6));
    // "fx.tail" belongs to no slot; it is let through to toggleTarget at the end.
    if (id.startsWith(u"fx.") && id != u"fx.tail")
        return effectTarget(ref, id);
    if (id == u"trim.start" || id == u"trim.end")
        return trimKnob(ref, id == u"trim.start");
    // The sample's fades use the same knobs as a slice's, with a key that names no slice.
    for (const FadeZone zone : {FadeZone::fadeIn, FadeZone::fadeOut}) {
        const QString name = zone == FadeZone::fadeIn ? QStringLiteral("trim.fadeIn.")
                                                      : QStringLiteral("trim.fadeOut.");
        if (id == name + QStringLiteral("time"))
            return fadeKnob(ref, {std::nullopt, zone}, true);
        if (id == name + QStringLiteral("curve"))
            return fadeKnob(ref, {std::nullopt, zone}, false);
    }
    // Unlike the branches above, a miss here goes on: "output.normalize" and "output.limit" are
    // switches that toggleTarget knows.
    if (id.startsWith(u"output.")) {
        if (std::optional<Target> target = outputTarget(ref, id.mid(7)))
            return target;
    }
    if (std::optional<Target> target = sheetTarget(ref, controlID))
        return target;
    return toggleTarget(ref, controlID);
}

} // namespace quillo::SampleEditorMIDITargets
