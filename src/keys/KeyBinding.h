#pragma once

#include <QHash>
#include <QJsonObject>
#include <QKeySequence>
#include <QList>
#include <QString>

#include <array>
#include <optional>

class QKeyEvent;

namespace quillo {

struct XkbLayout;

// The modifier set of a key binding, an 8-bit option set stored by its raw value. On Linux
// Ctrl stands for `command`, Alt for `option`, Super for `control`, Shift for `shift`.
class KeyModifiers
{
public:
    enum Member : quint8 { control = 1, option = 2, shift = 4, command = 8 };

    constexpr KeyModifiers() = default;
    constexpr KeyModifiers(Member member) : m_raw(member) {}
    static constexpr KeyModifiers fromRawValue(quint8 raw)
    {
        KeyModifiers modifiers;
        modifiers.m_raw = raw;
        return modifiers;
    }
    // Ctrl → command, Alt → option, Super (Meta) → control, Shift → shift; others ignored.
    static KeyModifiers fromQt(Qt::KeyboardModifiers modifiers);
    Qt::KeyboardModifiers toQt() const;

    constexpr quint8 rawValue() const { return m_raw; }
    constexpr bool isEmpty() const { return m_raw == 0; }
    constexpr bool contains(KeyModifiers other) const
    {
        return (m_raw & other.m_raw) == other.m_raw;
    }
    constexpr bool intersects(KeyModifiers other) const { return (m_raw & other.m_raw) != 0; }
    constexpr KeyModifiers operator|(KeyModifiers other) const
    {
        return fromRawValue(quint8(m_raw | other.m_raw));
    }
    constexpr KeyModifiers removing(KeyModifiers other) const
    {
        return fromRawValue(quint8(m_raw & ~other.m_raw));
    }
    constexpr bool operator==(const KeyModifiers &) const = default;

    // The Linux names of the members present, in the order Super, Ctrl, Alt, Shift, each
    // followed by "+" ("Ctrl+Shift+"); empty for none.
    QString symbols() const;

private:
    quint8 m_raw = 0;
};

constexpr KeyModifiers operator|(KeyModifiers::Member a, KeyModifiers::Member b)
{
    return KeyModifiers(a) | KeyModifiers(b);
}

// A key-down event reduced to what every key lookup matches: the canonical key code, the
// characters the key types with only Shift applied (lower-cased, "=" read as "+"), the
// modifiers and the repeat flag.
struct KeyStroke {
    // The key code of a key the code table does not know; it matches no binding.
    static constexpr quint16 kNoKeyCode = 0xFFFF;

    quint16 keyCode = kNoKeyCode;
    QString characters;
    KeyModifiers modifiers;
    bool isRepeat = false;

    bool operator==(const KeyStroke &) const = default;

    // A press of a modifier key alone (Shift, Ctrl, Alt, Super, AltGr, the locks), which key
    // captures and lookups skip.
    static bool isModifierKey(const QKeyEvent &event);
};

struct CapturedKey;

// One key with its modifiers, as stored for an action. A plain value.
class KeyBinding
{
public:
    // The key: a physical position (one of `physicalKeyCodes`), a named key (one of
    // `specialKeyCodes`) or the character a key types.
    class Key
    {
    public:
        enum class Kind { physical, special, character };

        static Key physical(quint16 code) { return Key(Kind::physical, code, {}); }
        static Key special(quint16 code) { return Key(Kind::special, code, {}); }
        static Key character(const QString &text) { return Key(Kind::character, 0, text); }

        Kind kind() const { return m_kind; }
        // The key code of `physical` and `special`; 0 for `character`.
        quint16 code() const { return m_code; }
        // The string of `character`; empty otherwise.
        const QString &string() const { return m_string; }

        bool operator==(const Key &) const = default;

    private:
        Key(Kind kind, quint16 code, const QString &text)
            : m_kind(kind), m_code(code), m_string(text)
        {}

        Kind m_kind;
        quint16 m_code;
        QString m_string;
    };

    // What a key pressed during a key capture means.
    using Captured = CapturedKey;

    struct PhysicalKey {
        char character;
        quint16 code;
    };

    KeyBinding(const Key &key, KeyModifiers modifiers) : m_key(key), m_modifiers(modifiers) {}

    const Key &key() const { return m_key; }
    KeyModifiers modifiers() const { return m_modifiers; }
    void setModifiers(KeyModifiers modifiers) { m_modifiers = modifiers; }

    bool operator==(const KeyBinding &) const = default;

    // {"key":{"physical":{"_0":15}},"modifiers":4}; {"key":{"character":{"_0":"b"}},"modifiers":8}
    QJsonObject toJson() const;
    // Both members required; "key" holds exactly one of "physical", "special" (a 16-bit code)
    // or "character" (a string) as {"_0": value}; "modifiers" an 8-bit number. Nothing, with
    // the reason in `error`, otherwise.
    static std::optional<KeyBinding> fromJson(const QJsonValue &value, QString *error = nullptr);

    // A physical key with nothing but Shift, a named key, or exactly one character.
    bool isSupported() const;

    // The modifiers' names, then the key: a physical key as `layoutKeys` (else the fallback
    // labels) print it, a named key by its name, a character upper-cased ("-" as "−").
    QString label(const QHash<quint16, QString> &layoutKeys) const;

    // The menu shortcut; empty unless the modifiers hold `command` or `control`.
    QKeySequence keyboardShortcut() const;
    // The binding of a menu item's shortcut (its first key); nothing when it has none or its
    // key has no binding form.
    static std::optional<KeyBinding> fromMenuItem(const QKeySequence &shortcut);

    // Reads a key-down event during a key capture, its characters from the current layout.
    static Captured captured(const QKeyEvent &event);
    static Captured captured(const QKeyEvent &event, const XkbLayout &layout);

    // The letters and digits of the ANSI layout with their key codes (36, in table order).
    static const std::array<PhysicalKey, 36> &physicalKeyCodes();
    static std::optional<quint16> physicalKeyCode(QChar character);
    static std::optional<QChar> physicalKeyCharacter(quint16 code);
    // Return, Tab, Space, Delete, Esc, Home, End and the arrows (11).
    static const QList<quint16> &specialKeyCodes();
    // "Return", "⇥", "Space", "⌫", "Esc", "Home", "End", "←", "→", "↓", "↑"; "?" for others.
    static QString specialKeyName(quint16 code);
    // The arrows, Return and Tab.
    static const QList<quint16> &navigationKeyCodes();
    // Keypad digit → top-row digit.
    static const QHash<quint16, quint16> &keypadDigitCodes();
    // Qt's keys of menu shortcuts → key code: Return/Enter, Escape, Tab/Backtab,
    // Backspace/Delete, the arrows, Home, End, Space.
    static const QHash<int, quint16> &menuKeyCodes();
    // Forward delete → Delete, keypad Enter → Return, keypad digit → digit; others unchanged.
    static quint16 canonicalKeyCode(quint16 code);

private:
    Key m_key;
    KeyModifiers m_modifiers;
};

// What a key pressed during a key capture means.
struct CapturedKey {
    // `ignored`: a modifier key alone; the capture keeps waiting.
    enum Kind { binding, remove, cancel, unsupported, ignored };
    Kind kind = unsupported;
    std::optional<KeyBinding> value; // set for `binding`

    bool operator==(const CapturedKey &) const = default;
};

size_t qHash(const KeyBinding &binding, size_t seed = 0);

// The first character of `text` is a letter.
bool startsWithLetter(const QString &text);
// The number of user-perceived characters (grapheme clusters) of `text`.
int characterCount(const QString &text);

} // namespace quillo
