#pragma once

#include "keys/AppAction.h"
#include "keys/CustomKeys.h"
#include "keys/KeyBinding.h"
#include "keys/KeyPreset.h"

#include <QLatin1String>
#include <QList>
#include <QMap>
#include <QObject>

#include <optional>

class QKeyEvent;
class QSettings;

namespace quillo {

struct XkbLayout;

// Which keys are active (a preset or the user's custom keys), kept in the settings, and the two
// questions the app asks: the key of an action (menus, labels, the shortcuts page) and the
// action of a key press (the sample editor). One store for the whole run, owned by the
// application and used on the GUI thread; the QSettings must outlive it.
class KeyMapStore : public QObject
{
    Q_OBJECT

public:
    // "quillo", "logic" or "custom".
    static constexpr QLatin1String kPresetKey{"m8ShortcutPreset"};
    // The custom keys as one compact JSON string (CustomKeys::encode).
    static constexpr QLatin1String kCustomKey{"m8ShortcutCustom"};

    // Reads both settings (forgivingly: anything unreadable gives Standard and empty custom
    // keys); writes nothing.
    explicit KeyMapStore(QSettings &defaults, QObject *parent = nullptr);

    KeySet keySet() const { return m_keySet; }
    // Switching from a preset to Custom while the custom keys hold no override bases them on
    // that preset (and saves them). Writes "m8ShortcutPreset".
    void setKeySet(const KeySet &keySet);
    // Kept even while a preset is active.
    const CustomKeys &custom() const { return m_custom; }
    // Writes "m8ShortcutCustom"; when the keys cannot be encoded the stored value stays as it
    // was and the failure is logged.
    void setCustom(const CustomKeys &custom);

    // The custom keys while Custom is active, else the active preset without overrides.
    CustomKeys effectiveKeys() const;

    // The key of `action` under `keys`: its override (none when unbound), else the base
    // preset's key.
    static std::optional<KeyBinding> binding(AppAction action, const CustomKeys &keys);
    // The key of `action` under the effective keys.
    std::optional<KeyBinding> binding(AppAction action) const
    {
        return binding(action, effectiveKeys());
    }

    // The first editor key action whose key matches `stroke` with `modifiers` in place of its
    // own: physical and named keys by code and exact modifiers; characters by string, with
    // exact modifiers for letters and Shift ignored for anything else. Never retries.
    static std::optional<AppAction> actionForKey(const KeyStroke &stroke, KeyModifiers modifiers,
                                                 const CustomKeys &keys);
    // The sample editor's lookup with its retries: with the stroke's modifiers; then, for a
    // named key, without Alt and then without Alt and Shift; else, for Shift alone, without
    // modifiers when that finds one of the seven plain-letter editing keys.
    static std::optional<AppAction> editorActionForKey(const KeyStroke &stroke,
                                                       const CustomKeys &keys);
    // The plug-in windows' lookup: only play/stop and play-result, never for a repeated
    // stroke (other than undo and redo, which the lookup never gives).
    static std::optional<AppAction> pluginWindowActionForKey(const KeyStroke &stroke,
                                                             const CustomKeys &keys);

    // Gives a customizable action a key (none removes it), switching to Custom first. An
    // override is kept only where the key differs from the base preset's. Other actions are
    // ignored. Conflicts are the caller's business.
    void setBinding(AppAction action, const std::optional<KeyBinding> &binding);
    // Drops the overrides of `actions`, saving after each; the key set does not change.
    void resetBindings(const QList<AppAction> &actions);

    // Editor actions whose key equals the menu shortcut of an app command (cases 0-10 bound
    // with Ctrl), each with the first such command. Empty with either preset.
    static QMap<AppAction, AppAction> menuCommandClashes(const CustomKeys &keys);

    // A key-down event as a stroke: the canonical code of its X key code, the characters it
    // types on the current layout with only Shift applied, its modifiers and repeat flag.
    static KeyStroke keyPress(const QKeyEvent &event);
    static KeyStroke keyPress(const QKeyEvent &event, const XkbLayout &layout);

Q_SIGNALS:
    // After the key set or the custom keys changed.
    void changed();

private:
    void saveCustom();

    QSettings &m_defaults;
    KeySet m_keySet = KeySet::preset(KeyPreset::quillo);
    CustomKeys m_custom;
};

} // namespace quillo
