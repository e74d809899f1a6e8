/*
 * Holds the list of what a MIDI controller can be mapped to and looks entries up by id. The
 * editor's controls come from a constant table; the actions are taken from the application's own
 * action list, filtered by a constant selection. Each list is made on first use and then kept
 * until the program ends, so the references handed out stay valid. The test for zoom scaling goes
 * through the same lookup, so an unknown id does not scale.
 */
#include "midi/MIDIControlCatalog.h"

#include "keys/AppAction.h"

#include <array>

namespace quillo::MIDIControlCatalog {

namespace {

using Kind = Control::Kind;

struct Entry {
    const char *id;
    const char *name;
    const char *page;
    Kind kind;
};

// The ids are what bindings store as their control id, so renaming one leaves saved bindings
// pointing at an entry that control() no longer finds. The order is that of controls(). An id
// ending in .time has an effect of its own: scalesWithZoom() reads the suffix.
constexpr Entry kControls[] = {
    {"trim.reverse", "Reverse", "TRIM", Kind::toggle},
    {"snapToZero", "Snap to zero", "TRIM · SLICE", Kind::toggle},
    {"trim.start", "Trim start", "TRIM", Kind::edge},
    {"trim.end", "Trim end", "TRIM", Kind::edge},
    {"trim.fadeIn.time", "Fade in", "TRIM", Kind::knob},
    {"trim.fadeIn.curve", "Fade in curve", "TRIM", Kind::knob},
    {"trim.fadeOut.time", "Fade out", "TRIM", Kind::knob},
    {"trim.fadeOut.curve", "Fade out curve", "TRIM", Kind::knob},
    {"markers.even", "Even", "SLICE", Kind::knob},
    {"markers.threshold", "Threshold", "SLICE", Kind::knob},
    {"slice.gain", "Slice gain", "SLICE", Kind::knob},
    {"slice.fadeIn.time", "Slice fade in", "SLICE", Kind::knob},
    {"slice.fadeIn.curve", "Slice fade in curve", "SLICE", Kind::knob},
    {"slice.fadeOut.time", "Slice fade out", "SLICE", Kind::knob},
    {"slice.fadeOut.curve", "Slice fade out curve", "SLICE", Kind::knob},
    {"slice.reverse", "Slice reverse", "SLICE", Kind::toggle},
    {"slice.normalize", "Slice normalize", "SLICE", Kind::toggle},
    {"loop.m8Loop", "M8 loop", "LOOP", Kind::toggle},
    {"tempo.bars", "Bars", "LOOP", Kind::knob},
    {"tempo.bpm", "BPM", "LOOP", Kind::knob},
    {"preview.click", "Click", "LOOP", Kind::toggle},
    {"preview.clickVolume", "Click volume", "LOOP", Kind::knob},
    {"preview.grid", "Grid", "LOOP", Kind::knob},
    {"fx.1.on", "FX 1 on", "FX", Kind::toggle},
    {"fx.2.on", "FX 2 on", "FX", Kind::toggle},
    {"fx.3.on", "FX 3 on", "FX", Kind::toggle},
    {"fx.4.on", "FX 4 on", "FX", Kind::toggle},
    {"fx.1.in", "FX 1 in", "FX", Kind::knob},
    {"fx.1.out", "FX 1 out", "FX", Kind::knob},
    {"fx.2.in", "FX 2 in", "FX", Kind::knob},
    {"fx.2.out", "FX 2 out", "FX", Kind::knob},
    {"fx.3.in", "FX 3 in", "FX", Kind::knob},
    {"fx.3.out", "FX 3 out", "FX", Kind::knob},
    {"fx.4.in", "FX 4 in", "FX", Kind::knob},
    {"fx.4.out", "FX 4 out", "FX", Kind::knob},
    {"fx.tail", "FX tail", "FX", Kind::toggle},
    {"output.normalize", "Normalize", "EDITOR", Kind::toggle},
    {"output.limit", "Limit", "OUTPUT", Kind::toggle},
    {"output.limitCeiling", "Limit ceiling", "EDITOR", Kind::knob},
    {"output.limitRelease", "Limit release", "EDITOR", Kind::knob},
    {"output.compThreshold", "Comp threshold", "OUTPUT", Kind::knob},
    {"output.compRatio", "Comp ratio", "OUTPUT", Kind::knob},
    {"output.compAttack", "Comp attack", "OUTPUT", Kind::knob},
    {"output.compRelease", "Comp release", "OUTPUT", Kind::knob},
    {"output.compMakeup", "Comp make-up", "OUTPUT", Kind::knob},
    {"output.tapeDrive", "Tape drive", "OUTPUT", Kind::knob},
    {"output.tapeBias", "Tape bias", "OUTPUT", Kind::knob},
    {"output.tapeTone", "Tape tone", "OUTPUT", Kind::knob},
    {"output.tapeMix", "Tape mix", "OUTPUT", Kind::knob},
    {"output.compStyle", "Comp style", "OUTPUT", Kind::knob},
    {"output.compKnee", "Comp knee", "OUTPUT", Kind::knob},
    {"output.compMix", "Comp mix", "OUTPUT", Kind::knob},
    {"output.compSidechainHPF", "Comp SC HPF", "OUTPUT", Kind::knob},
    {"output.compHold", "Comp hold", "OUTPUT", Kind::knob},
    {"output.tapeSpeed", "Tape speed", "OUTPUT", Kind::knob},
    {"output.tapeMode", "Tape mode", "OUTPUT", Kind::knob},
    {"output.tapeWowFlutter", "Tape wow", "OUTPUT", Kind::knob},
    {"output.tapeHiss", "Tape hiss", "OUTPUT", Kind::knob},
    {"output.tapeDropouts", "Tape dropouts", "OUTPUT", Kind::knob},
    {"output.limitStyle", "Limit style", "OUTPUT", Kind::knob},
    {"input.gain", "Input gain", "EDITOR", Kind::knob},
    {"output.gain", "Output gain", "EDITOR", Kind::knob},
    {"preview.loop", "Loop preview", "EDITOR", Kind::toggle},
};

// Membership is all that counts here: actions() walks AppAction::allCases(), so the order of this
// array does not show, and a case listed twice would not appear more often.
constexpr std::array kMIDIActions{
    AppAction::pageTrim,
    AppAction::pageSlice,
    AppAction::pageLoop,
    AppAction::pageFX,
    AppAction::pageOutput,
    AppAction::playStop,
    AppAction::restartSlice,
    AppAction::previousSlice,
    AppAction::nextSlice,
    AppAction::playResult,
    AppAction::zoomIn,
    AppAction::zoomOut,
    AppAction::zoomReset,
    AppAction::undo,
    AppAction::redo,
    AppAction::addMarker,
    AppAction::trimStart,
    AppAction::trimEnd,
    AppAction::zoomToSlice,
    AppAction::zoomToTouched,
    AppAction::selectNextSlice,
    AppAction::selectPreviousSlice,
};

} // namespace

const QList<Control> &controls()
{
    // A function-local static is initialised once even when several threads arrive together; later
    // calls return the same list without building it.
    static const QList<Control> list = [] {
        QList<Control> made;
        // The strings are read as UTF-8 because a page can hold a character outside ASCII, as in
        // "TRIM · SLICE".
        for (const Entry &e : kControls)
            made.append({QString::fromUtf8(e.id), QString::fromUtf8(e.name),
                         QString::fromUtf8(e.page), e.kind});
        return made;
    }();
    return list;
}

const QList<Control> &actions()
{
    static const QList<Control> list = [] {
        QList<Control> made;
        for (const AppAction action : AppAction::allCases()) {
            if (std::find(kMIDIActions.begin(), kMIDIActions.end(), AppAction::Case(action)) ==
                kMIDIActions.end())
                continue;
            // The prefix keeps action ids apart from the editor's control ids, none of which start
            // with "action.", so one lookup can serve both lists.
            made.append({QStringLiteral("action.") + action.id(), action.title(),
                         QStringLiteral("ACTION"), Kind::action});
        }
        return made;
    }();
    return list;
}

// Compares ids one by one through both lists and returns a copy, so the caller's Control does not
// depend on the lists.
std::optional<Control> control(QStringView id)
{
    for (const QList<Control> *list : {&controls(), &actions()}) {
        for (const Control &c : *list) {
            if (c.id == id)
                return c;
        }
    }
    return std::nullopt;
}

// An edge qualifies by its kind, a fade by the end of its id: trim.start and slice.fadeIn.time do,
// slice.fadeIn.curve does not. Going through control() first means that an id such as x.time is
// refused although its suffix fits.
bool scalesWithZoom(QStringView id)
{
    const std::optional<Control> c = control(id);
    return c && (c->kind == Kind::edge || c->id.endsWith(QLatin1String(".time")));
}

} // namespace quillo::MIDIControlCatalog
