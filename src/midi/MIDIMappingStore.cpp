/*
 * Loads the learned bindings and the knob defaults from the settings once, at construction, then
 * serves them from memory and writes each back whole as JSON. An edit builds a changed copy of the
 * list and hands it to setBindings(), which compares, stores and signals; the editing method then
 * calls saveBindings(). Listeners of bindingsChanged() therefore run before the settings hold the
 * new list. The lookups return the first match, because setBindings() and the stored data may
 * bring in several bindings of one control or source.
 */
#include "midi/MIDIMappingStore.h"

#include "midi/Log.h"
#include "midi/MIDIControlCatalog.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include <memory>

namespace quillo {

namespace {

// All or nothing: one bad entry also discards the good ones read before it, so a partly read list
// is never returned. A missing key is not an error and gives an empty list without the warning.
QList<MIDIBinding> readBindings(const QSettings &defaults)
{
    const QVariant stored = defaults.value(MIDIMappingStore::kMappingsKey);
    if (!stored.isValid())
        return {};
    const auto unreadable = [](const char *why) {
        qCWarning(lcMidi) << "The saved MIDI mappings are unreadable and left out:" << why;
        return QList<MIDIBinding>{};
    };
    // Bytes that are not JSON parse to a null document, which is no array either, so they end in
    // the same "not a list" branch.
    const QJsonDocument document = QJsonDocument::fromJson(stored.toByteArray());
    if (!document.isArray())
        return unreadable("not a list");
    QList<MIDIBinding> bindings;
    try {
        for (const QJsonValue element : document.array()) {
            if (!element.isObject())
                return unreadable("an entry is not an object");
            bindings.append(MIDIBinding::fromJson(element.toObject()));
        }
    } catch (const MIDIDecodingError &error) {
        return unreadable(error.what());
    }
    return bindings;
}

// Absent, malformed and non-object values all end in the default options: a missing key gives
// empty bytes, and those parse to a null document. Unlike the bindings, this logs nothing.
MIDIKnobDefaults readKnobDefaults(const QSettings &defaults)
{
    const QJsonDocument document =
        QJsonDocument::fromJson(defaults.value(MIDIMappingStore::kKnobDefaultsKey).toByteArray());
    return document.isObject() ? MIDIKnobDefaults::fromJson(document.object()) : MIDIKnobDefaults{};
}

} // namespace

MIDIMappingStore::MIDIMappingStore(QSettings &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_bindings(readBindings(defaults)),
      m_knobDefaults(readKnobDefaults(defaults))
{}

MIDIMappingStore &MIDIMappingStore::shared()
{
    // Member order matters: the store keeps a reference to the settings, so they are built before
    // it and destroyed after it.
    struct Shared {
        QSettings defaults;
        MIDIMappingStore store{defaults};
    };
    // Runs once, on the first call, and needs the application object to exist by then, since its
    // destruction deletes the pair. References from shared() are valid no longer than that object.
    static Shared *instance = [] {
        auto *made = new Shared;
        // Goes with the application, like the other shared objects.
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed,
                         [made] { delete made; });
        return made;
    }();
    return instance->store;
}

void MIDIMappingStore::setBindings(const QList<MIDIBinding> &bindings)
{
    // The comparison goes element by element, so the same bindings in another order count as a
    // change.
    if (bindings == m_bindings)
        return;
    m_bindings = bindings;
    Q_EMIT bindingsChanged();
}

void MIDIMappingStore::setKnobDefaults(const MIDIKnobDefaults &defaults)
{
    if (defaults == m_knobDefaults)
        return;
    m_knobDefaults = defaults;
    // Saved before the signal, so a listener that reads the settings finds the new value. For
    // bindings the order is the reverse.
    saveKnobDefaults();
    Q_EMIT knobDefaultsChanged();
}

void MIDIMappingStore::saveBindings()
{
    QJsonArray array;
    for (const MIDIBinding &binding : std::as_const(m_bindings))
        array.append(binding.toJson());
    // An emptied list is stored as "[]", which reads back as a valid empty list.
    m_defaults.setValue(kMappingsKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void MIDIMappingStore::saveKnobDefaults()
{
    m_defaults.setValue(kKnobDefaultsKey,
                        QJsonDocument(m_knobDefaults.toJson()).toJson(QJsonDocument::Compact));
}

std::optional<MIDIBinding> MIDIMappingStore::binding(const QString &controlID) const
{
    for (const MIDIBinding &b : m_bindings) {
        if (b.controlID == controlID)
            return b;
    }
    return std::nullopt;
}

std::optional<MIDIBinding> MIDIMappingStore::binding(const MIDISource &source) const
{
    for (const MIDIBinding &b : m_bindings) {
        if (b.source == source)
            return b;
    }
    return std::nullopt;
}

void MIDIMappingStore::learn(const MIDISource &source, const QString &controlID,
                             MIDIBinding::ToggleMode toggleMode)
{
    MIDIBinding made;
    made.source = source;
    made.controlID = controlID;
    // Looked up by control, not by source: a control moved to another controller keeps its range
    // and options, while a source taken over from another control brings none of that control's
    // options along.
    if (const std::optional<MIDIBinding> earlier = binding(controlID)) {
        made.invert = earlier->invert;
        made.rangeLow = earlier->rangeLow;
        made.rangeHigh = earlier->rangeHigh;
        made.takeover = earlier->takeover;
        made.encoding = earlier->encoding;
        made.scale = earlier->scale;
    } else if (source.kind == MIDISource::Kind::cc) {
        using Kind = MIDIControlCatalog::Control::Kind;
        const auto control = MIDIControlCatalog::control(controlID);
        if (control && (control->kind == Kind::knob || control->kind == Kind::edge)) {
            made.encoding = m_knobDefaults.encoding;
            made.invert = m_knobDefaults.invert;
            made.scale = m_knobDefaults.scale;
            made.takeover = m_knobDefaults.takeover;
        }
    }
    // The caller's mode wins over the earlier binding's, which is why the branch above does not
    // copy it.
    made.toggleMode = toggleMode;

    QList<MIDIBinding> next = m_bindings;
    // Can remove two bindings, the source's and the control's. With CC 7 on A and CC 8 on B,
    // learning CC 7 for B drops both and appends CC 7 on B, leaving A unbound.
    next.removeIf(
        [&](const MIDIBinding &b) { return b.source == source || b.controlID == controlID; });
    next.append(made);
    // Equal only when the same binding was already last; one further up moves to the end and is
    // saved.
    if (next == m_bindings)
        return;
    setBindings(next);
    saveBindings();
}

void MIDIMappingStore::forget(const QString &controlID)
{
    QList<MIDIBinding> kept = m_bindings;
    if (kept.removeIf([&](const MIDIBinding &b) { return b.controlID == controlID; }) == 0)
        return;
    setBindings(kept);
    saveBindings();
}

void MIDIMappingStore::removeAll()
{
    if (m_bindings.isEmpty())
        return;
    setBindings({});
    saveBindings();
}

void MIDIMappingStore::setRange(const QString &controlID, RangeEnd end, double value)
{
    // The value goes in as given; update() sanitises both ends together before it stores them.
    update(controlID,
           [&](MIDIBinding &b) { (end == RangeEnd::low ? b.rangeLow : b.rangeHigh) = value; });
}

void MIDIMappingStore::setEncoding(const QString &controlID, MIDIBinding::Encoding encoding,
                                   bool invert)
{
    // Both options change in one update(), so listeners get a single signal.
    update(controlID, [&](MIDIBinding &b) {
        b.encoding = encoding;
        b.invert = invert;
    });
}

void MIDIMappingStore::update(const QString &controlID,
                              const std::function<void(MIDIBinding &)> &change)
{
    for (qsizetype i = 0; i < m_bindings.size(); ++i) {
        if (m_bindings.at(i).controlID != controlID)
            continue;
        // The change is made on a copy because setBindings() signals only when the new list
        // differs from m_bindings; an edit in place would compare equal and go unannounced.
        MIDIBinding copy = m_bindings.at(i);
        change(copy);
        // Runs after every change, not just those from setRange(), so no edit made through here
        // stores an unsanitised range.
        std::tie(copy.rangeLow, copy.rangeHigh) =
            MIDIBinding::sanitizedRange(copy.rangeLow, copy.rangeHigh);
        if (copy == m_bindings.at(i))
            return;
        QList<MIDIBinding> next = m_bindings;
        next[i] = copy;
        setBindings(next);
        saveBindings();
        return;
    }
}

} // namespace quillo
