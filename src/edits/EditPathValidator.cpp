/*
 * Checks card paths, single names and copied bytes, and reports each refusal as one Error type
 * that carries a kind, the refused text and a message for the user. The path and byte rules live
 * in PathRules and FileOps; the code here picks the strictness and translates their answers.
 * Nothing is kept between calls, and exceptions from the file comparison pass through unchanged.
 */
#include "edits/EditPathValidator.h"

#include "core/FileOps.h"
#include "core/PathRules.h"

namespace quillo::EditPathValidator {

namespace {

QString textFor(Error::Kind kind, const QString &payload)
{
    switch (kind) {
    case Error::Kind::notRooted:
        return QStringLiteral("Path must start with '/': ") + payload;
    case Error::Kind::containsTraversal:
        return QStringLiteral("Path contains '..': ") + payload;
    case Error::Kind::emptyComponent:
        return QStringLiteral("Path has empty component (e.g. //): ") + payload;
    case Error::Kind::nullByte:
        return QStringLiteral("Path contains null byte: ") + payload;
    case Error::Kind::driveLetter:
        return QStringLiteral("Path has Windows drive letter: ") + payload;
    case Error::Kind::invalidComponent:
        return QStringLiteral("Invalid path component: ") + payload;
    case Error::Kind::contentsDiffer:
        return QStringLiteral("Copied content does not match the source file.");
    }
    return {};
}

} // namespace

// The base class is initialised before the members, so the message is built from `payload` before
// it is moved into m_payload.
Error::Error(Kind kind, QString payload)
    : UserFacingError(textFor(kind, payload)), m_kind(kind), m_payload(std::move(payload))
{}

void validate(const QString &path)
{
    // NUL is tested first, so a path that is also unrooted reports nullByte.
    if (path.contains(QChar(0)))
        throw Error(Error::Kind::nullByte, path);
    if (!path.startsWith(u'/'))
        throw Error(Error::Kind::notRooted, path);
    // Slicing off one character needs a non-empty path, which the "/" test above guarantees.
    const std::optional<PathRules::PathFault> fault =
        PathRules::relativePathFault(QStringView(path).sliced(1), PathRules::Strictness::manifest);
    if (!fault)
        return;
    switch (*fault) {
    case PathRules::PathFault::nullByte:
        throw Error(Error::Kind::nullByte, path);
    // The leading "/" is already gone here, so a rooted remainder means the path began with two:
    // "//kick.wav" leaves "/kick.wav", which counts as an empty component.
    case PathRules::PathFault::rooted:
    case PathRules::PathFault::emptyComponent:
        throw Error(Error::Kind::emptyComponent, path);
    case PathRules::PathFault::traversal:
        throw Error(Error::Kind::containsTraversal, path);
    case PathRules::PathFault::driveLetter:
        throw Error(Error::Kind::driveLetter, path);
    }
}

void validateComponent(const QString &component)
{
    if (!PathRules::isPlainName(component))
        throw Error(Error::Kind::invalidComponent, component);
}

void verifySameContents(const QString &first, const QString &second, std::stop_token stop)
{
    // Only a completed comparison that finds a difference becomes contentsDiffer; a failed read or
    // a stop surfaces as its own exception.
    if (!FileOps::sameContents(first, second, std::move(stop)))
        throw Error(Error::Kind::contentsDiffer, {});
}

void verifyCopiedContents(const QString &original, const QString &copy, std::stop_token stop)
{
    if (!FileOps::verifyContents(original, copy, std::move(stop)))
        throw Error(Error::Kind::contentsDiffer, {});
}

} // namespace quillo::EditPathValidator
