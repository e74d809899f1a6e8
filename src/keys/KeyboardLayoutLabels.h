#pragma once

#include "keys/KeyLabels.h"
#include "keys/XkbKeymap.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace quillo {

class X11KeyboardWatcher;

// The labels of the key positions as the user's keyboard layout prints them (AZERTY shows Q
// where US shows A), read through libxkbcommon. On X11 the keymap and the active layout come
// from the server and the labels follow every switch; elsewhere the default keymap
// (XKB_DEFAULT_* or the library's default) is read once. One object for the whole run, used
// on the GUI thread.
class KeyboardLayoutLabels : public QObject
{
    Q_OBJECT

public:
    // Created on first use; lives for the whole run.
    static KeyboardLayoutLabels &shared();

    // Reads the keyboard of the running platform.
    explicit KeyboardLayoutLabels(QObject *parent = nullptr);
    // A fixed keyboard, not followed.
    explicit KeyboardLayoutLabels(const XkbLayout &keyboard, QObject *parent = nullptr);
    ~KeyboardLayoutLabels() override;

    const KeyLabels &labels() const { return m_labels; }
    // The active layout: where key presses take their characters.
    const XkbLayout &current() const { return m_keyboard; }
    // Takes a new keyboard; `changed` when the labels differ.
    void setKeyboard(const XkbLayout &keyboard);

    // The labels of the ASCII-capable layout (the active one when it is, else the first of the
    // map that is); the fallback labels when there is none or it labels nothing.
    static KeyLabels read(const XkbLayout &keyboard);
    // The labels of one layout; nothing when no letter or digit key got a label.
    static std::optional<KeyLabels> labelsFromLayout(const XkbKeymap &keymap, int layout);
    // What the key of `code` types on `layout` with or without Shift; nothing for a key the
    // code table lacks, a dead key, or text that is only white space or control characters.
    static std::optional<QString> translate(quint16 code, bool shift, const XkbKeymap &keymap,
                                            int layout);
    // The code's label in `labels.keys`, else in `labels.punctuation`, else its extra name,
    // else its special-key name ("?" for any other code).
    static QString label(quint16 code, const KeyLabels &labels);

Q_SIGNALS:
    // After the labels changed.
    void changed();

private:
    std::unique_ptr<X11KeyboardWatcher> m_watcher;
    XkbLayout m_keyboard;
    KeyLabels m_labels;
};

} // namespace quillo
