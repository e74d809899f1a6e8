/*
 * Keeps the active key set and the custom keys in memory, loads both from the settings once at
 * construction and writes them back on change. Lookups are static and take the keys as an
 * argument, so callers pass effectiveKeys() or any other set. A key event is first reduced to a
 * stroke, which is then matched against the editor actions in their listed order. Changes end in
 * the changed signal, sent after the new state is in place.
 */
#include "keys/KeyMapStore.h"

#include "keys/KeyboardLayoutLabels.h"
#include "keys/Log.h"
#include "keys/XkbKeyCodes.h"
#include "keys/XkbKeymap.h"

#include <QKeyEvent>
#include <QSettings>

namespace quillo {

namespace {

// A missing key gives an invalid variant, which lands in the default case like any other type.
std::optional<QByteArray> storedData(const QSettings &defaults, QAnyStringView key)
{
    const QVariant value = defaults.value(key);
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().toUtf8();
    case QMetaType::QByteArray:
        return value.toByteArray();
    default:
        return std::nullopt;
    }
}

// The modifiers come separately from the stroke, so a retry can drop some without altering it.
// Physical and named keys are both compared by code alone here.
bool matches(const KeyBinding &binding, const KeyStroke &stroke, KeyModifiers modifiers)
{
    const KeyBinding::Key &key = binding.key();
    if (key.kind() != KeyBinding::Key::Kind::character)
        return stroke.keyCode == key.code() && modifiers == binding.modifiers();
    if (stroke.characters != key.string())
        return false;
    if (startsWithLetter(key.string()))
        return modifiers == binding.modifiers();
    return modifiers.removing(KeyModifiers::shift) ==
           binding.modifiers().removing(KeyModifiers::shift);
}

} // namespace

KeyMapStore::KeyMapStore(QSettings &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults)
{
    const QVariant preset = defaults.value(kPresetKey);
    // A value of another type or an unknown name leaves the key set at its default from the class.
    if (preset.typeId() == QMetaType::QString) {
        const QString raw = preset.toString();
        if (raw == u"custom") {
            m_keySet = KeySet::custom();
        } else if (const std::optional<KeyPreset> named = KeyPreset::fromRawValue(raw)) {
            m_keySet = KeySet::preset(*named);
        }
    }
    m_custom = CustomKeys::decode(storedData(defaults, kCustomKey));
}

void KeyMapStore::setKeySet(const KeySet &keySet)
{
    if (keySet == m_keySet)
        return;
    const KeySet previous = m_keySet;
    m_keySet = keySet;
    // Custom keys with overrides keep their own base. Otherwise they start from the preset just
    // left, so the switch itself changes no key. The previous set is not Custom here, which is why
    // its preset can be dereferenced.
    if (keySet.isCustom() && !previous.isCustom() && m_custom.overrides.isEmpty()) {
        m_custom = CustomKeys{*previous.presetValue(), {}};
        saveCustom();
    }
    m_defaults.setValue(kPresetKey, keySet.rawValue());
    Q_EMIT changed();
}

void KeyMapStore::setCustom(const CustomKeys &custom)
{
    // The new keys take effect and are announced even when saving them fails.
    m_custom = custom;
    saveCustom();
    Q_EMIT changed();
}

void KeyMapStore::saveCustom()
{
    const std::optional<QByteArray> data = CustomKeys::encode(m_custom);
    if (!data) {
        qCWarning(lcKeys) << "Could not encode the custom keys; the stored ones stay";
        return;
    }
    m_defaults.setValue(kCustomKey, QString::fromUtf8(*data));
}

CustomKeys KeyMapStore::effectiveKeys() const
{
    if (const std::optional<KeyPreset> preset = m_keySet.presetValue())
        return CustomKeys{*preset, {}};
    return m_custom;
}

std::optional<KeyBinding> KeyMapStore::binding(AppAction action, const CustomKeys &keys)
{
    const auto found = keys.overrides.constFind(action);
    // An entry that holds no binding means the action was unbound on purpose; it is returned as it
    // is and must not fall through to the preset's key.
    if (found != keys.overrides.constEnd())
        return *found;
    return keys.base.binding(action);
}

std::optional<AppAction> KeyMapStore::actionForKey(const KeyStroke &stroke, KeyModifiers modifiers,
                                                   const CustomKeys &keys)
{
    // When two actions share a key, the one listed first wins.
    for (AppAction action : AppAction::editorKeyActions()) {
        const std::optional<KeyBinding> key = binding(action, keys);
        if (key && matches(*key, stroke, modifiers))
            return action;
    }
    return std::nullopt;
}

std::optional<AppAction> KeyMapStore::editorActionForKey(const KeyStroke &stroke,
                                                         const CustomKeys &keys)
{
    if (const std::optional<AppAction> action = actionForKey(stroke, stroke.modifiers, keys))
        return action;
    // Alt+Shift+Left is tried as it is, then as Shift+Left, then as Left, so the most exact
    // binding wins. This branch always returns, so named keys never reach the Shift retry below.
    if (KeyBinding::specialKeyCodes().contains(stroke.keyCode)) {
        const KeyModifiers withoutOption = stroke.modifiers.removing(KeyModifiers::option);
        if (const std::optional<AppAction> action = actionForKey(stroke, withoutOption, keys))
            return action;
        return actionForKey(stroke, withoutOption.removing(KeyModifiers::shift), keys);
    }
    // The stroke's characters are lower-case even with Shift, so Shift+B can find an action bound
    // to plain "b". A hit outside the list is dropped.
    if (stroke.modifiers == KeyModifiers::shift) {
        static const QList<AppAction> plainLetterKeys{
            AppAction::addMarker,       AppAction::trimStart,         AppAction::trimEnd,
            AppAction::toggleNormalize, AppAction::toggleLoopPreview, AppAction::zoomToSlice,
            AppAction::zoomToTouched};
        const std::optional<AppAction> action = actionForKey(stroke, {}, keys);
        if (action && plainLetterKeys.contains(*action))
            return action;
    }
    return std::nullopt;
}

std::optional<AppAction> KeyMapStore::pluginWindowActionForKey(const KeyStroke &stroke,
                                                               const CustomKeys &keys)
{
    const std::optional<AppAction> action = actionForKey(stroke, stroke.modifiers, keys);
    if (!action || (stroke.isRepeat && !action->isUndoRedo()))
        return std::nullopt;
    if (*action != AppAction::playStop && *action != AppAction::playResult)
        return std::nullopt;
    return action;
}

void KeyMapStore::setBinding(AppAction action, const std::optional<KeyBinding> &binding)
{
    if (!action.isCustomizable())
        return;
    // This must come before the copy below, because the switch may replace the custom keys with
    // ones based on the preset just left. It also sends changed once more.
    if (!m_keySet.isCustom())
        setKeySet(KeySet::custom());
    CustomKeys custom = m_custom;
    // The comparison includes "no key": clearing an action whose base has a key stores an empty
    // override, while clearing one whose base has none just drops its override.
    if (binding == custom.base.binding(action)) {
        custom.overrides.remove(action);
    } else {
        custom.overrides.insert(action, binding);
    }
    setCustom(custom);
}

void KeyMapStore::resetBindings(const QList<AppAction> &actions)
{
    for (AppAction action : actions) {
        // The copy is taken anew in each pass so that it holds the removals already made. Three
        // actions mean three saves and three signals.
        CustomKeys custom = m_custom;
        custom.overrides.remove(action);
        setCustom(custom);
    }
}

KeyStroke KeyMapStore::keyPress(const QKeyEvent &event)
{
    return keyPress(event, KeyboardLayoutLabels::shared().current());
}

KeyStroke KeyMapStore::keyPress(const QKeyEvent &event, const XkbLayout &layout)
{
    KeyStroke stroke;
    const quint32 nativeCode = event.nativeScanCode();
    // An unknown key keeps kNoKeyCode but still gets its characters, so a character binding can
    // match it.
    if (const std::optional<quint16> code = macKeyCode(nativeCode))
        stroke.keyCode = KeyBinding::canonicalKeyCode(*code);
    stroke.modifiers = KeyModifiers::fromQt(event.modifiers());
    // Only Shift is passed on, so Ctrl+C yields "c" and not a control character.
    stroke.characters =
        layout.text(nativeCode, stroke.modifiers.contains(KeyModifiers::shift)).toLower();
    // Where "=" and "+" share a key, it gives "+" with or without Shift, so a character binding
    // has to hold "+" to be found.
    stroke.characters.replace(u'=', u'+');
    stroke.isRepeat = event.isAutoRepeat();
    return stroke;
}

} // namespace quillo
