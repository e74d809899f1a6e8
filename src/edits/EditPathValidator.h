#pragma once

#include "core/UserFacingError.h"

#include <QString>

#include <exception>
#include <optional>
#include <stop_token>
#include <string>

namespace quillo {

// The edit manifest's checks with their own errors: which card paths ("/Samples/kick.wav") and
// names an edit may hold (the rules are PathRules'), and whether a copy holds the source's
// bytes. Stateless; any thread.
namespace EditPathValidator {

class Error : public UserFacingError
{
public:
    enum class Kind {
        notRooted,
        containsTraversal,
        emptyComponent,
        nullByte,
        driveLetter,
        invalidComponent,
        contentsDiffer,
    };

    Error(Kind kind, QString payload);

    Kind kind() const { return m_kind; }
    // The whole path, or the refused component for invalidComponent; empty for contentsDiffer.
    const QString &payload() const { return m_payload; }

    friend bool operator==(const Error &a, const Error &b)
    {
        return a.m_kind == b.m_kind && a.m_payload == b.m_payload;
    }

private:
    Kind m_kind;
    QString m_payload;
};

// Throws the first failing rule: NUL, not rooted, then what follows the leading "/" checked by
// PathRules::relativePathFault() with Strictness::manifest.
void validate(const QString &path);
// Throws invalidComponent for what PathRules::isPlainName() refuses.
void validateComponent(const QString &component);

// Returns when both files hold the same bytes; throws contentsDiffer when not, std::system_error
// when either cannot be opened or read, Cancelled when `stop` fired. Reads 1 MiB at a time.
void verifySameContents(const QString &first, const QString &second, std::stop_token stop = {});
// The same for a copy just written: `copy` is compared as its drive holds it
// (FileOps::verifyContents). Throws contentsDiffer, std::system_error, Cancelled.
void verifyCopiedContents(const QString &original, const QString &copy, std::stop_token stop = {});

} // namespace EditPathValidator

} // namespace quillo
