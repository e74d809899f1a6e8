/*
 * Answers what a control asks about learn mode by plain lookups, ruling out a missing id before it
 * is dereferenced.
 */
#include "design/M8MIDILearnContext.h"

namespace quillo {

M8MIDILearnContext::Role M8MIDILearnContext::role(const std::optional<QString> &controlID) const
{
    if (!learning)
        return Role::normal;
    if (!controlID)
        return Role::inert;
    // An empty `selected` matches no id, so each control with an id is then mappable.
    if (selected && *selected == *controlID)
        return Role::selected;
    return Role::mappable;
}

std::optional<QString>
M8MIDILearnContext::bindingText(const std::optional<QString> &controlID) const
{
    if (!controlID)
        return std::nullopt;
    // Searching instead of using value() tells an absent binding from one with empty text.
    const auto found = bindings.constFind(*controlID);
    if (found == bindings.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<double> M8MIDILearnContext::ghost(const std::optional<QString> &controlID) const
{
    if (learning || !controlID)
        return std::nullopt;
    const auto found = ghosts.constFind(*controlID);
    if (found == ghosts.constEnd())
        return std::nullopt;
    return *found;
}

} // namespace quillo
