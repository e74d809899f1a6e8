#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillo {

// Everything in the sample editor a MIDI controller can drive: the fixed editor controls and the
// application actions offered to MIDI, each with its name, page and kind. Any thread.
namespace MIDIControlCatalog {

struct Control {
    enum class Kind { knob, edge, toggle, action };

    QString id;
    QString name;
    QString page;
    Kind kind = Kind::knob;

    friend bool operator==(const Control &, const Control &) = default;
};

// The editor's controls, in the editor's order.
const QList<Control> &controls();
// The actions, "action." + the action's id, in action case order; the same set whatever keys
// the user has.
const QList<Control> &actions();
// The entry with exactly this id (case-sensitive), controls first; nothing when unknown.
std::optional<Control> control(QStringView id);
// A trim edge or a fade time ("….time") of the catalogue: a control whose step can follow the
// waveform's zoom.
bool scalesWithZoom(QStringView id);

} // namespace MIDIControlCatalog

} // namespace quillo
