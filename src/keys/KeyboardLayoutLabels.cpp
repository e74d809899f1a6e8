/*
 * Turns the active keyboard layout into the labels shown for key positions. A keyboard comes from
 * the X server through the watcher, from the default keymap or from the caller, and read() picks
 * an ASCII-capable layout in it and has labelsFromLayout() name the keys, with the fallback labels
 * covering every failure. After construction, changes arrive through setKeyboard(), which signals
 * only when the labels really differ. label() is the lookup that display code ends with, going
 * from layout labels to fixed names.
 */
#include "keys/KeyboardLayoutLabels.h"

#include "keys/KeyBinding.h"
#include "keys/Log.h"
#include "keys/X11KeyboardWatcher.h"
#include "keys/XkbKeyCodes.h"

#include <QGuiApplication>

namespace quillo {

namespace {

bool isLettersAndNumbers(const QString &text)
{
    // Half of a surrogate pair can't be classified by itself, so surrogates pass. Empty text
    // passes too, but translate() never hands any over.
    for (QChar c : text) {
        if (!c.isLetterOrNumber() && !c.isSurrogate())
            return false;
    }
    return true;
}

bool isBlank(const QString &text)
{
    for (QChar c : text) {
        if (!c.isSpace() && c.category() != QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace

KeyboardLayoutLabels &KeyboardLayoutLabels::shared()
{
    // The application object becomes the parent and deletes the labels with itself, so it must
    // exist before the first call, and no call may follow its destruction.
    static KeyboardLayoutLabels *const labels = new KeyboardLayoutLabels(qApp);
    return *labels;
}

KeyboardLayoutLabels::KeyboardLayoutLabels(QObject *parent) : QObject(parent)
{
    if (QGuiApplication::platformName() == u"xcb") {
        // The handler can run before open() returns, because setting up the watcher ends with
        // reading waiting events. setKeyboard() must therefore work while m_watcher is still null.
        m_watcher =
            X11KeyboardWatcher::open([this](const XkbLayout &keyboard) { setKeyboard(keyboard); });
        if (m_watcher)
            m_keyboard = m_watcher->current();
        else
            qCWarning(lcKeys) << "Could not read the keyboard from the X server";
    }
    // Reached on other platforms and when the X server could not be read. Empty names select the
    // library's defaults; if even that yields no keymap, read() gives the fallback labels.
    if (!m_keyboard.keymap)
        m_keyboard = XkbLayout{XkbKeymap::fromNames({}), 0};
    m_labels = read(m_keyboard);
}

KeyboardLayoutLabels::KeyboardLayoutLabels(const XkbLayout &keyboard, QObject *parent)
    : QObject(parent), m_keyboard(keyboard), m_labels(read(keyboard))
{}

KeyboardLayoutLabels::~KeyboardLayoutLabels() = default;

void KeyboardLayoutLabels::setKeyboard(const XkbLayout &keyboard)
{
    // Stored before the labels are compared, since key presses take their characters from
    // current() and need the new layout even when no label changes.
    m_keyboard = keyboard;
    KeyLabels labels = read(keyboard);
    if (labels == m_labels)
        return;
    m_labels = std::move(labels);
    Q_EMIT changed();
}

KeyLabels KeyboardLayoutLabels::read(const XkbLayout &keyboard)
{
    if (!keyboard.keymap)
        return KeyLabels::fallback();
    // With a Russian layout active and a US one second, this picks the US layout, so the labels
    // stay Latin letters.
    const std::optional<int> layout = keyboard.keymap->asciiCapableLayout(keyboard.layout);
    if (!layout)
        return KeyLabels::fallback();
    return labelsFromLayout(*keyboard.keymap, *layout).value_or(KeyLabels::fallback());
}

std::optional<QString> KeyboardLayoutLabels::translate(quint16 code, bool shift,
                                                       const XkbKeymap &keymap, int layout)
{
    // A code missing from the table stops here; dead keys produce no text and stop at the check
    // below.
    const std::optional<quint32> xkbCode = xkbKeyCode(code);
    if (!xkbCode)
        return std::nullopt;
    const QString text = keymap.text(*xkbCode, layout, shift);
    if (text.isEmpty() || isBlank(text))
        return std::nullopt;
    return text;
}

std::optional<KeyLabels> KeyboardLayoutLabels::labelsFromLayout(const XkbKeymap &keymap, int layout)
{
    KeyLabels labels;
    for (const KeyBinding::PhysicalKey &key : KeyBinding::physicalKeyCodes()) {
        const std::optional<QString> plain = translate(key.code, false, keymap, layout);
        // An unshifted letter or digit wins, then a shifted one, then the unshifted text whatever
        // it is. On a French layout code 18 types "&" plain and "1" with Shift, so it is labelled
        // "1".
        if (plain && isLettersAndNumbers(*plain)) {
            labels.keys.insert(key.code, plain->toUpper());
            continue;
        }
        const std::optional<QString> shifted = translate(key.code, true, keymap, layout);
        if (shifted && isLettersAndNumbers(*shifted)) {
            labels.keys.insert(key.code, shifted->toUpper());
        } else if (plain) {
            labels.keys.insert(key.code, plain->toUpper());
        }
    }
    // Must come before the fallback labels are merged in, or the map would no longer show that the
    // layout itself labelled nothing.
    if (labels.keys.isEmpty())
        return std::nullopt;
    for (const quint16 code : {quint16(24), quint16(27), quint16(30), quint16(33)}) {
        const std::optional<QString> plain = translate(code, false, keymap, layout);
        if (!plain)
            continue;
        // The hyphen is stored as the typographic minus sign, so code comparing labels must not
        // expect "-".
        if (*plain == u"-") {
            labels.punctuation.insert(code, QStringLiteral("−"));
        } else {
            const QString upper = plain->toUpper();
            // Upper case is used only when it keeps the length. On a German layout "ü" becomes
            // "Ü", while "ß" would grow to "SS" and stays as it is.
            labels.punctuation.insert(code, upper.size() == plain->size() ? upper : *plain);
        }
    }
    const KeyLabels &fallback = KeyLabels::fallback();
    // Looks up the layout's own label with the fallback as default, so existing labels are written
    // back unchanged and only gaps are filled.
    for (auto it = fallback.keys.cbegin(); it != fallback.keys.cend(); ++it)
        labels.keys.insert(it.key(), labels.keys.value(it.key(), it.value()));
    for (auto it = fallback.punctuation.cbegin(); it != fallback.punctuation.cend(); ++it)
        labels.punctuation.insert(it.key(), labels.punctuation.value(it.key(), it.value()));
    return labels;
}

QString KeyboardLayoutLabels::label(quint16 code, const KeyLabels &labels)
{
    if (const auto found = labels.keys.constFind(code); found != labels.keys.constEnd())
        return *found;
    if (const auto found = labels.punctuation.constFind(code);
        found != labels.punctuation.constEnd())
        return *found;
    if (const auto found = KeyLabels::extraNames().constFind(code);
        found != KeyLabels::extraNames().constEnd())
        return *found;
    return KeyBinding::specialKeyName(code);
}

} // namespace quillo
