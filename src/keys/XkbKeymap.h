#pragma once

#include <QString>

#include <memory>
#include <optional>

struct xkb_keymap;

namespace quillo {

// A compiled keyboard map (libxkbcommon) with its layouts, asked what a key types on one
// layout with or without Shift. Immutable once built; any thread.
class XkbKeymap
{
public:
    // Rules, model, layout, variant and options; an empty name takes the XKB_DEFAULT_*
    // variable, else the library's default.
    struct RuleNames {
        QString rules;
        QString model;
        QString layout;
        QString variant;
        QString options;
    };

    // Nothing when the names do not compile.
    static std::shared_ptr<const XkbKeymap> fromNames(const RuleNames &names);
    // Takes over a reference to `keymap`; nothing for null.
    static std::shared_ptr<const XkbKeymap> adopt(xkb_keymap *keymap);

    ~XkbKeymap();
    XkbKeymap(const XkbKeymap &) = delete;
    XkbKeymap &operator=(const XkbKeymap &) = delete;

    int layoutCount() const;
    QString layoutName(int layout) const;
    // The text the key types on `layout` with only Shift (or nothing) held, Num Lock on; empty
    // for dead keys, keys without text and layouts the map lacks.
    QString text(quint32 xkbKeyCode, int layout, bool shift) const;
    // The layout's letter keys type ASCII letters (and no others).
    bool isAsciiCapable(int layout) const;
    // `active` when it is ASCII-capable, else the first layout that is; nothing when none is.
    std::optional<int> asciiCapableLayout(int active) const;

private:
    explicit XkbKeymap(xkb_keymap *keymap);

    xkb_keymap *m_keymap;
};

// One layout of a keyboard map: where a key's characters are read.
struct XkbLayout {
    std::shared_ptr<const XkbKeymap> keymap;
    int layout = 0;

    // Empty without a map.
    QString text(quint32 xkbKeyCode, bool shift) const
    {
        return keymap ? keymap->text(xkbKeyCode, layout, shift) : QString();
    }
};

} // namespace quillo
