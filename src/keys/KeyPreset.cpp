/*
 * Keeps two static tables from actions to key bindings and answers lookups for a preset from them.
 * The logic preset is held just as its differences from the default table: bindings() merges the
 * two into a fresh table, while binding() asks them in turn without building one, so both must
 * give the overrides precedence. The raw values are the stored form of a preset, and fromJson()
 * goes through fromRawValue(), so an unknown name and a value of the wrong type both end as
 * nothing. KeySet wraps an optional preset, with the empty optional standing for the custom keys.
 */
#include "keys/KeyPreset.h"

namespace quillo {

namespace {

using Key = KeyBinding::Key;
using M = KeyModifiers;

// The text is read as Latin-1, one character per byte, so a literal with characters beyond that
// range would come out as several wrong ones.
KeyBinding character(const char *text, KeyModifiers modifiers = {})
{
    return KeyBinding(Key::character(QString::fromLatin1(text)), modifiers);
}
// The code is a macOS virtual key code as paired in XkbKeyCodes.cpp, for example 36 for Return, 49
// for Space and 126 for the up arrow.
KeyBinding special(quint16 code, KeyModifiers modifiers = {})
{
    return KeyBinding(Key::special(code), modifiers);
}
// Binds a key position rather than a typed character: 18 is the key that types 1 on the ANSI
// layout, whatever another layout puts there.
KeyBinding physical(quint16 code, KeyModifiers modifiers = {})
{
    return KeyBinding(Key::physical(code), modifiers);
}

} // namespace

const QList<KeyPreset> &KeyPreset::allCases()
{
    // Built on the first call, and C++ makes that initialisation happen once even when threads
    // race for it.
    static const QList<KeyPreset> cases{quillo, logic};
    return cases;
}

QString KeyPreset::rawValue() const
{
    // The second name covers whatever is not quillo, so a further case needs a branch of its own
    // here and in fromRawValue().
    return m_case == quillo ? QStringLiteral("quillo") : QStringLiteral("logic");
}

std::optional<KeyPreset> KeyPreset::fromRawValue(QStringView raw)
{
    // The comparison is case-sensitive and trims nothing, so "Logic" or "logic " is not accepted.
    if (raw == u"quillo")
        return KeyPreset(quillo);
    if (raw == u"logic")
        return KeyPreset(logic);
    return std::nullopt;
}

std::optional<KeyPreset> KeyPreset::fromJson(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    // The view points into a temporary string that lives until the call has returned; the result
    // keeps no part of it.
    return fromRawValue(value.toString());
}

const QHash<AppAction, KeyBinding> &KeyPreset::defaultBindings()
{
    // One key may serve several actions: the up arrow (126) stands for browseUp, pendingPrevious,
    // restartSlice and listPrevious. The table therefore can't be turned round into one action per
    // key; the caller has to know which actions apply at the moment.
    static const QHash<AppAction, KeyBinding> table{
        {AppAction::backUpCard, character("b", M::command)},
        {AppAction::ejectCards, character("e", M::command)},
        {AppAction::refreshCards, character("r", M::command)},
        {AppAction::showBackup, character("1", M::command)},
        {AppAction::showRestore, character("2", M::command)},
        {AppAction::showBrowse, character("3", M::command)},
        {AppAction::showRemote, character("4", M::command)},
        {AppAction::showSettings, character("5", M::command)},
        {AppAction::openSettings, character(",", M::command)},
        {AppAction::setupNext, special(36)},
        {AppAction::remoteConnect, character("k", M::command)},
        {AppAction::browseSearch, character("f", M::command)},
        {AppAction::browseUp, special(126)},
        {AppAction::browseDown, special(125)},
        {AppAction::browseLeave, special(123)},
        {AppAction::browseEnter, special(124)},
        {AppAction::browseOpen, special(36)},
        {AppAction::browsePlay, special(49)},
        {AppAction::browseStop, special(53)},
        {AppAction::pendingPrevious, special(126)},
        {AppAction::pendingNext, special(125)},
        {AppAction::restoreClose, special(53)},
        {AppAction::pageTrim, physical(18)},
        {AppAction::pageSlice, physical(19)},
        {AppAction::pageLoop, physical(20)},
        {AppAction::pageFX, physical(21)},
        {AppAction::pageOutput, physical(23)},
        {AppAction::playStop, special(49)},
        {AppAction::restartSlice, special(126)},
        {AppAction::listPrevious, special(126)},
        {AppAction::listNext, special(125)},
        {AppAction::previousSlice, special(123)},
        {AppAction::nextSlice, special(124)},
        {AppAction::playResult, special(36)},
        {AppAction::escape, special(53)},
        {AppAction::deleteSlice, special(51)},
        {AppAction::reverseSlice, physical(15)},
        {AppAction::reverseSample, physical(15, M::shift)},
        {AppAction::zoomIn, character("+", M::command)},
        {AppAction::zoomOut, character("-", M::command)},
        {AppAction::zoomReset, character("0", M::command)},
        {AppAction::undo, character("z", M::command)},
        {AppAction::redo, character("z", M::shift | M::command)},
        {AppAction::addMarker, physical(46)},
        {AppAction::trimStart, physical(34)},
        {AppAction::trimEnd, physical(31)},
        {AppAction::toggleNormalize, physical(45)},
        {AppAction::toggleLoopPreview, physical(37)},
        {AppAction::zoomToSlice, physical(6)},
        {AppAction::zoomToTouched, physical(7)},
        {AppAction::toggleSnap, physical(1)},
        {AppAction::toggleLearn, physical(40)},
        {AppAction::selectNextSlice, special(48)},
        {AppAction::selectPreviousSlice, special(48, M::shift)},
        {AppAction::jumpToStart, special(115)},
        {AppAction::jumpToEnd, special(119)},
        {AppAction::fullScreen, character("f", M::control | M::command)},
        {AppAction::export_, character("e", M::shift | M::command)},
        {AppAction::stage, special(36, M::command)},
        {AppAction::showMainWindow, character("0", M::option | M::command)},
        {AppAction::browseAddToSet, physical(3)},
        {AppAction::browseShowInFinder, character("r", M::shift | M::command)},
    };
    return table;
}

const QHash<AppAction, KeyBinding> &KeyPreset::logicOverrides()
{
    // Entries here depend on each other: toggleLearn moves from position 40 to Command-L, which
    // leaves 40 for toggleClick, the one action without a default key. Taking out the first entry
    // alone would put both actions on the same key.
    static const QHash<AppAction, KeyBinding> table{
        {AppAction::restartSlice, special(49, M::shift)},
        {AppAction::zoomIn, special(124, M::command)},
        {AppAction::zoomOut, special(123, M::command)},
        {AppAction::addMarker, character("t", M::command)},
        {AppAction::toggleLoopPreview, physical(8)},
        {AppAction::toggleLearn, character("l", M::command)},
        {AppAction::toggleClick, physical(40)},
    };
    return table;
}

QHash<AppAction, KeyBinding> KeyPreset::bindings() const
{
    // The copy shares its data with the static table until the first insert detaches it, so the
    // merge never alters the defaults.
    QHash<AppAction, KeyBinding> table = defaultBindings();
    if (m_case == logic) {
        // insert() replaces the value of a key already present. Six overrides replace defaults and
        // toggleClick is added, so 62 entries become 63.
        for (auto it = logicOverrides().cbegin(); it != logicOverrides().cend(); ++it)
            table.insert(it.key(), it.value());
    }
    return table;
}

std::optional<KeyBinding> KeyPreset::binding(AppAction action) const
{
    // Overrides are asked first, and an action without one falls through to the defaults. For
    // logic, zoomIn gives Command with 124 while undo still gives Command-Z; for quillo,
    // toggleClick is in no table consulted and gives nothing.
    if (m_case == logic) {
        const auto found = logicOverrides().constFind(action);
        if (found != logicOverrides().constEnd())
            return *found;
    }
    const auto found = defaultBindings().constFind(action);
    if (found != defaultBindings().constEnd())
        return *found;
    return std::nullopt;
}

const QList<KeySet> &KeySet::allCases()
{
    static const QList<KeySet> cases{preset(KeyPreset::quillo), preset(KeyPreset::logic), custom()};
    return cases;
}

QString KeySet::rawValue() const
{
    // The name "custom" exists just at this level: KeyPreset::fromRawValue() turns it down, so a
    // reader of stored key sets has to handle it separately.
    return m_preset ? m_preset->rawValue() : QStringLiteral("custom");
}

} // namespace quillo
