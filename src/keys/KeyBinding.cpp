/*
 * Converts key bindings between their forms: a Qt key event, a menu shortcut, stored JSON and a
 * label on screen. A binding is a physical key, a special key or a character, plus modifiers, and
 * the static tables here tie the numeric key codes to characters, names and Qt keys. Plain and
 * Shift presses of letters and digits become physical bindings, while those with Ctrl, Alt or
 * Super become character bindings; `captured`, `fromMenuItem` and `isSupported` hold to that
 * split. JSON reading checks the shape only, so its result still needs `isSupported`.
 */
#include "keys/KeyBinding.h"

#include "keys/KeyLabels.h"
#include "keys/KeyMapStore.h"
#include "keys/KeyboardLayoutLabels.h"

#include <QJsonValue>
#include <QKeyEvent>
#include <QTextBoundaryFinder>

#include <cmath>

namespace quillo {

namespace {

// Lower-case letters and digits with their key codes. The codes have gaps, 10 and 24 among them,
// so a code cannot serve as an index; both directions are searched.
constexpr std::array<KeyBinding::PhysicalKey, 36> kPhysicalKeys{{
    {'a', 0},  {'s', 1},  {'d', 2},  {'f', 3},  {'h', 4},  {'g', 5},  {'z', 6},  {'x', 7},
    {'c', 8},  {'v', 9},  {'b', 11}, {'q', 12}, {'w', 13}, {'e', 14}, {'r', 15}, {'y', 16},
    {'t', 17}, {'1', 18}, {'2', 19}, {'3', 20}, {'4', 21}, {'6', 22}, {'5', 23}, {'9', 25},
    {'7', 26}, {'8', 28}, {'0', 29}, {'o', 31}, {'u', 32}, {'i', 34}, {'p', 35}, {'l', 37},
    {'j', 38}, {'k', 40}, {'n', 45}, {'m', 46},
}};

struct SpecialKey {
    quint16 code;
    const char16_t *name;
    Qt::Key qtKey;
};

// The only codes a supported special binding may hold. Each has one Qt key here; `menuKeyCodes`
// also takes the variants, such as Enter beside Return.
constexpr std::array<SpecialKey, 11> kSpecialKeys{{
    {36, u"Return", Qt::Key_Return},
    {48, u"⇥", Qt::Key_Tab},
    {49, u"Space", Qt::Key_Space},
    {51, u"⌫", Qt::Key_Backspace},
    {53, u"Esc", Qt::Key_Escape},
    {115, u"Home", Qt::Key_Home},
    {119, u"End", Qt::Key_End},
    {123, u"←", Qt::Key_Left},
    {124, u"→", Qt::Key_Right},
    {125, u"↓", Qt::Key_Down},
    {126, u"↑", Qt::Key_Up},
}};

const SpecialKey *specialKey(quint16 code)
{
    for (const SpecialKey &key : kSpecialKeys) {
        if (key.code == code)
            return &key;
    }
    return nullptr;
}

constexpr KeyModifiers kNonShift =
    KeyModifiers::control | KeyModifiers::option | KeyModifiers(KeyModifiers::command);

// A whole JSON number in [0, max]; nothing otherwise.
std::optional<int> wholeNumber(const QJsonValue &value, int max)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // 36 and 36.0 pass; 36.5, -1 and anything above `max` do not. The limits used here fit an int,
    // so the cast keeps the value.
    if (std::floor(number) != number || number < 0 || number > max)
        return std::nullopt;
    return int(number);
}

std::optional<KeyBinding> failed(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return std::nullopt;
}

char32_t firstScalar(const QString &text)
{
    // A character outside the basic plane takes two UTF-16 units and is joined here. A lone
    // surrogate comes back as it stands, and empty text as 0.
    if (text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(text.at(0), text.at(1));
    return text.isEmpty() ? 0 : text.at(0).unicode();
}

} // namespace

// ---- modifiers ---------------------------------------------------------------------------

KeyModifiers KeyModifiers::fromQt(Qt::KeyboardModifiers modifiers)
{
    // Only these four modifiers are carried over. Others, such as Qt's keypad flag, are dropped,
    // so they cannot make two presses differ.
    quint8 raw = 0;
    if (modifiers & Qt::MetaModifier)
        raw |= control;
    if (modifiers & Qt::AltModifier)
        raw |= option;
    if (modifiers & Qt::ShiftModifier)
        raw |= shift;
    if (modifiers & Qt::ControlModifier)
        raw |= command;
    return fromRawValue(raw);
}

// Has to mirror `fromQt`, where Qt's Meta is `control` and Qt's Control is `command`; otherwise a
// shortcut would come back with the two swapped.
Qt::KeyboardModifiers KeyModifiers::toQt() const
{
    Qt::KeyboardModifiers modifiers;
    if (contains(control))
        modifiers |= Qt::MetaModifier;
    if (contains(option))
        modifiers |= Qt::AltModifier;
    if (contains(shift))
        modifiers |= Qt::ShiftModifier;
    if (contains(command))
        modifiers |= Qt::ControlModifier;
    return modifiers;
}

QString KeyModifiers::symbols() const
{
    // Each name brings its own plus sign, so `label` can append the key directly: `command` and
    // `shift` with "s" read "Ctrl+Shift+S".
    QString text;
    if (contains(control))
        text += u"Super+";
    if (contains(command))
        text += u"Ctrl+";
    if (contains(option))
        text += u"Alt+";
    if (contains(shift))
        text += u"Shift+";
    return text;
}

bool KeyStroke::isModifierKey(const QKeyEvent &event)
{
    // A modifier pressed alone is not yet a key to bind, so `captured` ignores these rather than
    // calling them unsupported.
    switch (event.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

// ---- tables ------------------------------------------------------------------------------

const std::array<KeyBinding::PhysicalKey, 36> &KeyBinding::physicalKeyCodes()
{
    return kPhysicalKeys;
}

// The table is lower case, so "A" finds nothing; the caller has to lower the character first.
std::optional<quint16> KeyBinding::physicalKeyCode(QChar character)
{
    for (const PhysicalKey &key : kPhysicalKeys) {
        if (character == QLatin1Char(key.character))
            return key.code;
    }
    return std::nullopt;
}

std::optional<QChar> KeyBinding::physicalKeyCharacter(quint16 code)
{
    for (const PhysicalKey &key : kPhysicalKeys) {
        if (key.code == code)
            return QLatin1Char(key.character);
    }
    return std::nullopt;
}

const QList<quint16> &KeyBinding::specialKeyCodes()
{
    static const QList<quint16> codes = [] {
        QList<quint16> list;
        for (const SpecialKey &key : kSpecialKeys)
            list.append(key.code);
        return list;
    }();
    return codes;
}

QString KeyBinding::specialKeyName(quint16 code)
{
    const SpecialKey *key = specialKey(code);
    return key ? QString::fromUtf16(key->name) : QStringLiteral("?");
}

const QList<quint16> &KeyBinding::navigationKeyCodes()
{
    static const QList<quint16> codes{123, 124, 125, 126, 36, 48};
    return codes;
}

const QHash<quint16, quint16> &KeyBinding::keypadDigitCodes()
{
    // Leads keypad digit codes to the main row's codes: 83 becomes 18, which is "1" in
    // `kPhysicalKeys`.
    static const QHash<quint16, quint16> codes{{82, 29}, {83, 18}, {84, 19}, {85, 20}, {86, 21},
                                               {87, 23}, {88, 22}, {89, 26}, {91, 28}, {92, 25}};
    return codes;
}

const QHash<int, quint16> &KeyBinding::menuKeyCodes()
{
    // Several Qt keys share one code: Return and Enter give 36, Tab and Backtab 48, Backspace and
    // Delete 51. The Shift implied by Backtab is put back in `fromMenuItem`.
    static const QHash<int, quint16> codes{
        {Qt::Key_Space, 49}, {Qt::Key_Return, 36},  {Qt::Key_Enter, 36},     {Qt::Key_Escape, 53},
        {Qt::Key_Tab, 48},   {Qt::Key_Backtab, 48}, {Qt::Key_Backspace, 51}, {Qt::Key_Delete, 51},
        {Qt::Key_Up, 126},   {Qt::Key_Down, 125},   {Qt::Key_Left, 123},     {Qt::Key_Right, 124},
        {Qt::Key_Home, 115}, {Qt::Key_End, 119},
    };
    return codes;
}

quint16 KeyBinding::canonicalKeyCode(quint16 code)
{
    // Folds keys that count as the same onto one code: 117 joins 51 and 76 joins 36, then the
    // keypad digits follow. Any other code comes back unchanged.
    if (code == 117)
        return 51;
    if (code == 76)
        return 36;
    return keypadDigitCodes().value(code, code);
}

// ---- JSON --------------------------------------------------------------------------------

QJsonObject KeyBinding::toJson() const
{
    QJsonObject payload;
    QString name;
    switch (m_key.kind()) {
    case Key::Kind::physical:
        name = QStringLiteral("physical");
        payload.insert(u"_0", int(m_key.code()));
        break;
    case Key::Kind::special:
        name = QStringLiteral("special");
        payload.insert(u"_0", int(m_key.code()));
        break;
    case Key::Kind::character:
        name = QStringLiteral("character");
        payload.insert(u"_0", m_key.string());
        break;
    }
    return QJsonObject{{QStringLiteral("key"), QJsonObject{{name, payload}}},
                       {QStringLiteral("modifiers"), int(m_modifiers.rawValue())}};
}

std::optional<KeyBinding> KeyBinding::fromJson(const QJsonValue &value, QString *error)
{
    if (!value.isObject())
        return failed(error, QStringLiteral("A key binding is an object."));
    const QJsonObject object = value.toObject();
    if (!object.contains(u"key") || !object.contains(u"modifiers"))
        return failed(error, QStringLiteral("A key binding needs \"key\" and \"modifiers\"."));
    const QJsonValue keyValue = object.value(u"key");
    if (!keyValue.isObject())
        return failed(error, QStringLiteral("\"key\" is an object."));
    const QJsonObject keyObject = keyValue.toObject();
    // The one member's name is the kind, so an empty object or two kinds at once cannot be read.
    if (keyObject.size() != 1)
        return failed(error, QStringLiteral("Invalid number of keys found, expected one."));
    const QString name = keyObject.begin().key();
    const QJsonValue payload = keyObject.begin().value();
    if (!payload.isObject() || !payload.toObject().contains(u"_0"))
        return failed(error, QStringLiteral("The key's value is {\"_0\": value}."));
    const QJsonValue inner = payload.toObject().value(u"_0");

    std::optional<Key> key;
    if (name == u"physical" || name == u"special") {
        // Any 16-bit code is accepted, even one in neither table; `isSupported` turns it down
        // later.
        const std::optional<int> code = wholeNumber(inner, 0xFFFF);
        if (!code)
            return failed(error, QStringLiteral("A key code is a 16-bit number."));
        key = name == u"physical" ? Key::physical(quint16(*code)) : Key::special(quint16(*code));
    } else if (name == u"character") {
        if (!inner.isString())
            return failed(error, QStringLiteral("A character is a string."));
        key = Key::character(inner.toString());
    } else {
        return failed(error, QStringLiteral("Unknown key kind \"%1\".").arg(name));
    }
    const std::optional<int> modifiers = wholeNumber(object.value(u"modifiers"), 0xFF);
    if (!modifiers)
        return failed(error, QStringLiteral("\"modifiers\" is an 8-bit number."));
    return KeyBinding(*key, KeyModifiers::fromRawValue(quint8(*modifiers)));
}

// ---- rules -------------------------------------------------------------------------------

bool KeyBinding::isSupported() const
{
    switch (m_key.kind()) {
    case Key::Kind::physical:
        // A physical key with Ctrl, Alt or Super is refused; such combinations are held as
        // characters.
        return physicalKeyCharacter(m_key.code()).has_value() &&
               m_modifiers.removing(KeyModifiers::shift).isEmpty();
    case Key::Kind::special:
        return specialKey(m_key.code()) != nullptr;
    case Key::Kind::character:
        // Counts what a reader sees as characters, so "e" plus a combining accent is one, while
        // empty text or "ab" is refused.
        return characterCount(m_key.string()) == 1;
    }
    return false;
}

QString KeyBinding::label(const QHash<quint16, QString> &layoutKeys) const
{
    QString text = m_modifiers.symbols();
    switch (m_key.kind()) {
    case Key::Kind::physical: {
        const auto found = layoutKeys.constFind(m_key.code());
        if (found != layoutKeys.constEnd()) {
            text += *found;
        } else {
            text += KeyLabels::fallback().keys.value(m_key.code(), QStringLiteral("?"));
        }
        break;
    }
    case Key::Kind::special:
        text += specialKeyName(m_key.code());
        break;
    case Key::Kind::character:
        text += m_key.string() == u"-" ? QStringLiteral("−") : m_key.string().toUpper();
        break;
    }
    return text;
}

QKeySequence KeyBinding::keyboardShortcut() const
{
    // Only Ctrl or Super makes a menu shortcut; a plain key, or one with just Shift or Alt, gives
    // an empty sequence.
    if (!m_modifiers.intersects(KeyModifiers::command | KeyModifiers::control))
        return {};
    int key = 0;
    switch (m_key.kind()) {
    case Key::Kind::physical:
        // Qt numbers letter keys by their upper-case character, so "a" has to become 0x41.
        if (const std::optional<QChar> character = physicalKeyCharacter(m_key.code()))
            key = character->toUpper().unicode();
        break;
    case Key::Kind::special:
        if (const SpecialKey *special = specialKey(m_key.code()))
            key = special->qtKey;
        break;
    case Key::Kind::character:
        if (!m_key.string().isEmpty())
            key = int(QChar::toUpper(firstScalar(m_key.string())));
        break;
    }
    if (key == 0)
        return {};
    return QKeySequence(QKeyCombination(m_modifiers.toQt(), Qt::Key(key)));
}

std::optional<KeyBinding> KeyBinding::fromMenuItem(const QKeySequence &shortcut)
{
    if (shortcut.isEmpty())
        return std::nullopt;
    // A sequence can hold several chords; only the first is read.
    const QKeyCombination combination = shortcut[0];
    KeyModifiers modifiers = KeyModifiers::fromQt(combination.keyboardModifiers());
    const int key = combination.key();
    if (key == Qt::Key_Backtab)
        modifiers = modifiers | KeyModifiers::shift;
    // This lookup has to come before the range check, because keys such as Return and the arrows
    // are numbered from 0x01000000 up and would be turned away there.
    const auto special = menuKeyCodes().constFind(key);
    if (special != menuKeyCodes().constEnd())
        return KeyBinding(Key::special(*special), modifiers);
    // Keys outside Unicode (function keys, media keys …) have no binding form.
    if (key < 0x20 || key >= 0x01000000)
        return std::nullopt;
    QString character = QString::fromUcs4(std::u32string(1, char32_t(key)).c_str(), 1).toLower();
    // Qt's `Key_S` is now "s". Without modifiers it gives physical code 1; with Ctrl it stays the
    // character "s".
    if ((modifiers.isEmpty() || modifiers == KeyModifiers::shift)) {
        if (const std::optional<quint16> code = physicalKeyCode(character.at(0)))
            return KeyBinding(Key::physical(*code), modifiers);
    }
    if (character == u"=")
        character = QStringLiteral("+");
    // For anything but a letter, Shift counts as part of typing the character, so Ctrl+Shift++ is
    // stored as "+" with Ctrl. A letter keeps it: Ctrl+Shift+S differs from Ctrl+S.
    if (!startsWithLetter(character))
        modifiers = modifiers.removing(KeyModifiers::shift);
    return KeyBinding(Key::character(character), modifiers);
}

KeyBinding::Captured KeyBinding::captured(const QKeyEvent &event)
{
    // The other overload tests this too; here it spares reading the current layout for a lone
    // modifier.
    if (KeyStroke::isModifierKey(event))
        return {Captured::ignored, std::nullopt};
    return captured(event, KeyboardLayoutLabels::shared().current());
}

KeyBinding::Captured KeyBinding::captured(const QKeyEvent &event, const XkbLayout &layout)
{
    if (KeyStroke::isModifierKey(event))
        return {Captured::ignored, std::nullopt};
    const KeyStroke stroke = KeyMapStore::keyPress(event, layout);
    // The order of the tests matters: 51 and 53 are also special keys and would be bound if that
    // test came first. Backspace removes only without modifiers, so Ctrl+Backspace can be bound,
    // while Esc cancels with any.
    if (stroke.keyCode == 51 && stroke.modifiers.isEmpty())
        return {Captured::remove, std::nullopt};
    if (stroke.keyCode == 53)
        return {Captured::cancel, std::nullopt};
    if (specialKey(stroke.keyCode))
        return {Captured::binding, KeyBinding(Key::special(stroke.keyCode), stroke.modifiers)};
    // Shift+A gives physical code 0 with Shift; Ctrl+A skips this and is bound by its character
    // below.
    if (!stroke.modifiers.intersects(kNonShift) && physicalKeyCharacter(stroke.keyCode))
        return {Captured::binding, KeyBinding(Key::physical(stroke.keyCode), stroke.modifiers)};
    if (characterCount(stroke.characters) == 1) {
        const char32_t scalar = firstScalar(stroke.characters);
        const bool functionKey = scalar >= 0xF700 && scalar <= 0xF8FF;
        if (!functionKey && !QChar::isSpace(scalar) &&
            QChar::category(scalar) != QChar::Other_Control) {
            // A plain or Shift press with no text types nothing by itself. With Ctrl, Alt or Super
            // held, empty text is no reason to refuse.
            if (!stroke.modifiers.intersects(kNonShift) && event.text().isEmpty())
                return {Captured::unsupported, std::nullopt};
            KeyModifiers modifiers = stroke.modifiers;
            // The same rule as in `fromMenuItem`, so that a captured key and a menu shortcut for
            // the same character can compare equal.
            if (!startsWithLetter(stroke.characters))
                modifiers = modifiers.removing(KeyModifiers::shift);
            return {Captured::binding, KeyBinding(Key::character(stroke.characters), modifiers)};
        }
    }
    return {Captured::unsupported, std::nullopt};
}

size_t qHash(const KeyBinding &binding, size_t seed)
{
    // The kind goes in as well, since a physical and a special key can carry the same number.
    return qHashMulti(seed, int(binding.key().kind()), binding.key().code(), binding.key().string(),
                      binding.modifiers().rawValue());
}

bool startsWithLetter(const QString &text)
{
    return !text.isEmpty() && QChar::isLetter(firstScalar(text));
}

int characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // The finder starts at 0 and each step lands on the end of one character, so empty text counts
    // 0.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace quillo
