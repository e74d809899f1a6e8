#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace quillo {

// The editor's MIDI learn state as the controls see it. The sample editor hands it to its
// controls; a control that was given none sees the default: learning off, nothing selected, no
// bindings. Controls only read it and call select().
struct M8MIDILearnContext {
    // A control's part in learn mode.
    enum class Role { normal, inert, mappable, selected };

    bool learning = false;
    // The control id chosen as learn target.
    std::optional<QString> selected;
    // Short display text of each bound control's MIDI source, by control id.
    QHash<QString, QString> bindings;
    // Where a hardware knob that has not taken over points, in the control's units, by id.
    QHash<QString, double> ghosts;
    // Makes the control with this id the learn target.
    std::function<void(const QString &controlID)> select;
    // The label of the key that turns learning on and off, when one is bound.
    std::optional<QString> learnKey;

    // normal while not learning; inert without an id; selected when the id is the selected one;
    // mappable otherwise.
    Role role(const std::optional<QString> &controlID) const;
    // The binding text for `controlID`: none without an id or without a binding.
    std::optional<QString> bindingText(const std::optional<QString> &controlID) const;
    // Where the hardware points for `controlID`: none while learning, without an id or without
    // a ghost.
    std::optional<double> ghost(const std::optional<QString> &controlID) const;
    // A click on a control with this id goes to select() instead of the control's own action.
    bool isLearnTarget(const std::optional<QString> &controlID) const
    {
        return learning && controlID.has_value();
    }
};

} // namespace quillo
