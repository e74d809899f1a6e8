/*
 * Wraps a libxkbcommon keymap as a shared, read-only object and answers what a key types on a
 * given layout. Keymaps come from rule names or are adopted from a caller, and either way the
 * wrapper owns one reference until it is destroyed. Every text lookup uses a fresh state, so
 * lookups leave no trace on each other. The test for ASCII-capable layouts is built on those
 * lookups.
 */
#include "keys/XkbKeymap.h"

#include "keys/KeyBinding.h"
#include "keys/XkbKeyCodes.h"

#include <xkbcommon/xkbcommon.h>

namespace quillo {

namespace {

struct ContextDeleter {
    void operator()(xkb_context *context) const { xkb_context_unref(context); }
};
struct StateDeleter {
    void operator()(xkb_state *state) const { xkb_state_unref(state); }
};

xkb_mod_mask_t modMask(xkb_keymap *keymap, const char *name)
{
    // A modifier the keymap lacks gives an empty mask, which also avoids shifting by the invalid
    // index.
    const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
    return index == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t(1) << index;
}

} // namespace

std::shared_ptr<const XkbKeymap> XkbKeymap::fromNames(const RuleNames &names)
{
    const std::unique_ptr<xkb_context, ContextDeleter> context(
        xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!context)
        return nullptr;
    // The encoded names need variables of their own, because ruleNames keeps bare pointers into
    // them until the keymap is compiled.
    const QByteArray rules = names.rules.toUtf8();
    const QByteArray model = names.model.toUtf8();
    const QByteArray layout = names.layout.toUtf8();
    const QByteArray variant = names.variant.toUtf8();
    const QByteArray options = names.options.toUtf8();
    const auto orNull = [](const QByteArray &text) {
        // A null field makes libxkbcommon use its default for that part.
        return text.isEmpty() ? nullptr : text.constData();
    };
    const xkb_rule_names ruleNames{orNull(rules), orNull(model), orNull(layout), orNull(variant),
                                   orNull(options)};
    // The context may go at the end of this function, as the keymap holds its own reference to it.
    return adopt(xkb_keymap_new_from_names(context.get(), &ruleNames, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

// Takes over the caller's reference, so the caller must not release the keymap afterwards. Null
// passes through as null, which covers a failed compilation.
std::shared_ptr<const XkbKeymap> XkbKeymap::adopt(xkb_keymap *keymap)
{
    if (!keymap)
        return nullptr;
    return std::shared_ptr<const XkbKeymap>(new XkbKeymap(keymap));
}

XkbKeymap::XkbKeymap(xkb_keymap *keymap) : m_keymap(keymap)
{}

XkbKeymap::~XkbKeymap()
{
    xkb_keymap_unref(m_keymap);
}

int XkbKeymap::layoutCount() const
{
    return int(xkb_keymap_num_layouts(m_keymap));
}

QString XkbKeymap::layoutName(int layout) const
{
    if (layout < 0 || layout >= layoutCount())
        return {};
    return QString::fromUtf8(xkb_keymap_layout_get_name(m_keymap, xkb_layout_index_t(layout)));
}

QString XkbKeymap::text(quint32 xkbKeyCode, int layout, bool shift) const
{
    if (layout < 0 || layout >= layoutCount())
        return {};
    // A scratch state: nothing but Shift (and Num Lock, so the keypad types its digits).
    const std::unique_ptr<xkb_state, StateDeleter> state(xkb_state_new(m_keymap));
    if (!state)
        return {};
    const xkb_mod_mask_t depressed = shift ? modMask(m_keymap, XKB_MOD_NAME_SHIFT) : 0;
    const xkb_mod_mask_t locked = modMask(m_keymap, XKB_MOD_NAME_NUM);
    // The layout is set as the locked group with no base or latched group, so it alone decides the
    // effective layout.
    xkb_state_update_mask(state.get(), depressed, 0, locked, 0, 0, xkb_layout_index_t(layout));
    char buffer[64];
    const int size = xkb_state_key_get_utf8(state.get(), xkbKeyCode, buffer, sizeof buffer);
    // The size returned is the length the full text needs without its terminator, so 64 or more
    // means it was cut off, and the text is refused.
    if (size <= 0 || size >= int(sizeof buffer))
        return {};
    return QString::fromUtf8(buffer, size);
}

bool XkbKeymap::isAsciiCapable(int layout) const
{
    bool anyLetter = false;
    for (const KeyBinding::PhysicalKey &key : KeyBinding::physicalKeyCodes()) {
        // Only positions whose reference character is a letter are tested, so an accented letter
        // on a digit key does not count against a layout.
        if (!QChar::isLetter(char16_t(key.character)))
            continue;
        // A position without an X code is looked up as 0, which is no X key and types nothing.
        const QString typed = text(xkbKeyCode(key.code).value_or(0), layout, false);
        for (QChar c : typed) {
            if (!c.isLetter())
                continue;
            // One letter beyond ASCII settles it: a Greek or Cyrillic layout fails at its first
            // such key, while punctuation on a letter position is skipped.
            if (c.unicode() >= 0x80)
                return false;
            anyLetter = true;
        }
    }
    // A layout that types no letter at all is not capable either.
    return anyLetter;
}

std::optional<int> XkbKeymap::asciiCapableLayout(int active) const
{
    // The active layout is preferred even when an earlier one would also do. With Russian at 0 and
    // US at 1, active 0 leads to 1.
    if (active >= 0 && active < layoutCount() && isAsciiCapable(active))
        return active;
    for (int layout = 0; layout < layoutCount(); ++layout) {
        if (isAsciiCapable(layout))
            return layout;
    }
    return std::nullopt;
}

} // namespace quillo
