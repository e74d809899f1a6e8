#pragma once

#include "keys/AppAction.h"
#include "keys/CustomKeys.h"
#include "keys/KeyLabels.h"
#include "keys/ShortcutSearch.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillo {

// One line of the settings screen's shortcut table: the keys or gestures, in display order, and
// what they do. Keys name actions wherever the key can be changed, so the table always shows the
// key map in force. A plain value, any thread.
struct ShortcutRow {
    // One key of a line: an action (whatever key the key map gives it), a pointer gesture shown
    // as written, or one fixed key code.
    class Key
    {
    public:
        enum class Kind { action, gesture, keyCode };

        static Key action(AppAction value) { return Key(Kind::action, value, {}, 0); }
        static Key gesture(const QString &text) { return Key(Kind::gesture, {}, text, 0); }
        static Key keyCode(quint16 code) { return Key(Kind::keyCode, {}, {}, code); }

        Kind kind() const { return m_kind; }
        // The action of `action`.
        std::optional<AppAction> appAction() const { return m_action; }
        // The text of `gesture`.
        const QString &gestureText() const { return m_gesture; }
        // The key code of `keyCode`.
        quint16 code() const { return m_code; }

        bool operator==(const Key &) const = default;

    private:
        Key(Kind kind, std::optional<AppAction> value, const QString &text, quint16 code)
            : m_kind(kind), m_action(value), m_gesture(text), m_code(code)
        {}

        Kind m_kind;
        std::optional<AppAction> m_action;
        QString m_gesture;
        quint16 m_code;
    };

    // A titled group of lines.
    struct Section {
        QString title;
        QList<ShortcutRow> rows;
    };

    QList<Key> keys;
    QString text;

    bool operator==(const ShortcutRow &) const = default;

    // The whole table, built on first use: "App" (7 lines), "Browse" (12), "Restore" (1),
    // "Remote" (the click line, then one line per REMOTE key) and "Sample editor" (34).
    static const QList<Section> &table();

    // The table as the shortcut search sees it: one group per section and one row per line,
    // whose keys are the labels of the line's keys (`keyCap`). Lines without labels stay.
    static QList<ShortcutSearch::Group> searchGroups(const CustomKeys &keys,
                                                     const KeyLabels &labels,
                                                     const std::optional<QString> &placeholder);
    // The same, leaving out the lines whose keys give no label (sections stay, even empty).
    static QList<ShortcutSearch::Group> displaySections(const CustomKeys &keys,
                                                        const KeyLabels &labels,
                                                        const std::optional<QString> &placeholder);
    // The first line of the first section titled `group` whose text is exactly `text`.
    static std::optional<ShortcutRow> find(const QString &group, const QString &text);
    // The actions of the `action` keys, in order.
    static QList<AppAction> actions(const QList<Key> &keys);
    // The line text of a REMOTE key ("M8 UP", "Keyjazz octave down", ...).
    static QString remoteKeyDescription(const QString &function);

    // The text on one key's cap: a gesture as written; a key code as the layout labels it (else
    // its key name, else "?"); an action by its binding under `keys` (KeyBinding::label), else
    // `placeholder`, else nothing.
    static std::optional<QString> keyCap(const Key &key, const CustomKeys &keys,
                                         const KeyLabels &labels,
                                         const std::optional<QString> &placeholder);
};

} // namespace quillo
