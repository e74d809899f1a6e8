#pragma once

#include <QString>

#include <stdexcept>
#include <stop_token>

namespace quillo {

// A failure of the edit path rules; what() is the text for the user.
class EditPathError : public std::runtime_error
{
public:
    enum class Kind { contentsDiffer };

    explicit EditPathError(Kind kind);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// The rules for paths of pending edits and the check that two files hold the same bytes.
namespace EditPathValidator {

// Returns when both files hold the same bytes. Throws EditPathError(contentsDiffer) when they
// differ, std::system_error when either cannot be opened or read, Cancelled when stopped.
// Blocking reads on the calling thread, 1 MiB at a time; neither file is changed.
void verifySameContents(const QString &first, const QString &second, std::stop_token stop = {});

} // namespace EditPathValidator
} // namespace quillo
