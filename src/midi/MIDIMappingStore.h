#pragma once

#include "midi/MIDIBinding.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

class QSettings;

namespace quillo {

// The learned MIDI bindings and the knob defaults of the whole application, kept in the
// settings as compact JSON ("midiMappings": an array of bindings, "midiKnobDefaults": one
// object). Unreadable stored data reads as no bindings and the default knob options, and stays
// stored until the next save replaces it. GUI thread.
class MIDIMappingStore : public QObject
{
    Q_OBJECT

public:
    static constexpr QLatin1String kMappingsKey{"midiMappings"};
    static constexpr QLatin1String kKnobDefaultsKey{"midiKnobDefaults"};

    enum class RangeEnd { low, high };

    // Reads both keys of `defaults`, which must outlive the store.
    explicit MIDIMappingStore(QSettings &defaults, QObject *parent = nullptr);

    // The application's store, over the application's default settings; made on first use.
    static MIDIMappingStore &shared();

    const QList<MIDIBinding> &bindings() const { return m_bindings; }
    // Publishes the list without saving it; a caller that edits bindings saves afterwards.
    void setBindings(const QList<MIDIBinding> &bindings);
    const MIDIKnobDefaults &knobDefaults() const { return m_knobDefaults; }
    // Publishes and saves a changed value; an equal one writes nothing.
    void setKnobDefaults(const MIDIKnobDefaults &defaults);

    void saveBindings();
    void saveKnobDefaults();

    // The first binding of the control, or of the source.
    std::optional<MIDIBinding> binding(const QString &controlID) const;
    std::optional<MIDIBinding> binding(const MIDISource &source) const;

    // Binds the source to the control and saves. The options come from the control's earlier
    // binding, else from the knob defaults for a control change on a knob or edge, else the
    // plain defaults. Any other binding of the source or the control goes; the new one is last.
    void learn(const MIDISource &source, const QString &controlID,
               MIDIBinding::ToggleMode toggleMode);
    // Remove every binding of the control; saves when something went.
    void forget(const QString &controlID);
    // Empties a non-empty list and saves it; the knob defaults stay.
    void removeAll();
    // Applies `change` to the control's first binding, sanitises its range and, when the binding
    // then differs, publishes and saves it; nothing without a binding of the control.
    void update(const QString &controlID, const std::function<void(MIDIBinding &)> &change);
    // Moves one end of the control's range (sanitised); saves when it changed.
    void setRange(const QString &controlID, RangeEnd end, double value);
    // Sets how the control's binding reads its controller; saves when it changed.
    void setEncoding(const QString &controlID, MIDIBinding::Encoding encoding, bool invert);

Q_SIGNALS:
    void bindingsChanged();
    void knobDefaultsChanged();

private:
    QSettings &m_defaults;
    QList<MIDIBinding> m_bindings;
    MIDIKnobDefaults m_knobDefaults;
};

} // namespace quillo
