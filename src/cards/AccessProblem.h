#pragma once

#include "core/UserFacingError.h"

#include <QString>

#include <cstddef>
#include <exception>
#include <optional>
#include <string>

namespace quillo {

// The side of a card operation that the user's file permissions keep rsync out of: the card
// or the backup folder. Used by backup, restore and the applying of pending edits alike.
// A plain value that compares and hashes like its enumerator.
class AccessProblem
{
public:
    enum Value { card, backupFolder };

    constexpr AccessProblem(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // The short upper-case title shown as it is; it begins every AccessDeniedError text.
    QString title() const;

    // The side whose title begins `text` (the card's title is tried first); absent when the
    // text begins with neither. Lets a screen tell an access failure from its text alone.
    static std::optional<AccessProblem> fromMessage(const QString &text);

private:
    Value m_value;
};

std::size_t qHash(AccessProblem problem, std::size_t seed = 0);

// A step failed because the user may not read the card or write the backup folder. Its text
// is the problem's title, ". " and one sentence on what to check. There is no settings pane
// to send the user to: on Linux this is a plain file-permission problem.
class AccessDeniedError : public UserFacingError
{
public:
    explicit AccessDeniedError(AccessProblem problem);

    AccessProblem problem() const { return m_problem; }

    friend bool operator==(const AccessDeniedError &a, const AccessDeniedError &b)
    {
        return a.m_problem == b.m_problem;
    }

private:
    AccessProblem m_problem;
};

} // namespace quillo
