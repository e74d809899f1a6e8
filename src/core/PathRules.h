#pragma once

#include "core/UserFacingError.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>

namespace quillo::PathRules {

// True when `path` is `root` or lies below it, compared by text after QDir::cleanPath (so "."
// and ".." are resolved lexically and a trailing "/" does not count; links are not followed).
// The root "/" holds every absolute path; a relative path is never below it. False when
// either is empty.
bool isAtOrBelow(const QString &path, const QString &root);

// How strict relativePathFault() is.
enum class Strictness {
    // A path joined below a root that must stay inside it: "\" counts as a separator too, and
    // empty components (doubled or trailing separators) and names such as "C:" stay inside.
    container,
    // A card path kept in the edit manifest, one name per component: in addition no empty
    // component, no "\" at all, no leading separator and no component that starts with a
    // letter and ":" (a drive letter).
    manifest,
};

// Why a relative path is refused.
enum class PathFault {
    nullByte,       // NUL anywhere
    rooted,         // a leading "/" or "\" (container; for manifest it is an empty component)
    emptyComponent, // the empty path, or (manifest) a doubled, leading or trailing "/"
    traversal,      // a component that is "." or ".." once spaces around it are trimmed;
                    // (manifest) one that holds a "\"
    driveLetter,    // (manifest) a component that starts with a letter and ":"
};

// The first rule `path` breaks, checked in the order of PathFault, then component by component
// from the left; absent when it is acceptable. Strict enough that a caller that turns
// backslashes into slashes or trims components cannot leave the root either.
std::optional<PathFault> relativePathFault(QStringView path, Strictness strictness);

// Whether `path` breaks no rule of relativePathFault().
bool isContainedRelativePath(QStringView path, Strictness strictness = Strictness::container);

// `path` as a path below a root, with one leading "/" standing for the root itself (as songs
// and card paths write it). Absent when what remains breaks isContainedRelativePath().
std::optional<QString> rootRelative(QStringView path);

// A card path ("/Samples/kick.wav") in its normal form: "\" to "/", precomposed (NFC), one
// leading "/", no doubled "/", no trailing "/" but for "/" itself; the empty text is "/". Case
// kept; never refuses.
QString normalCardPath(const QString &path);
// The key under which two card paths name one file: UnicodeText::comparisonKey() of the normal
// form.
QString cardPathKey(const QString &path);
// Whether two card paths name one file: their keys are equal.
bool sameCardPath(const QString &a, const QString &b);

// `file`'s card path below `root`, both with links resolved (canonicalPath()), in its normal
// form; "/" for the root itself; absent when the file lies outside.
std::optional<QString> cardRelativePath(const QString &file, const QString &root);

// A single path component such as a set or version folder name or a file name: not empty,
// not "." or "..", and no "/", "\" or NUL in it.
bool isPlainName(QStringView name);

// The absolute form of `path` with its symbolic links resolved as far as it exists; the
// missing tail is appended with "." and ".." removed lexically. Relative paths are taken from
// the current folder; no trailing "/". Empty for an empty path. Never throws; any thread.
QString canonicalPath(const QString &path);

// `path` made absolute (from the current folder) without "." and ".."; links are not resolved.
// Any thread.
QString standardized(const QString &path);

// File names are bytes, and a name need not be UTF-8. In a path made by pathComponent() each
// byte that does not decode stands as the lone surrogate U+DC00 + byte (bytes 0x80 … 0xFF), so
// the path finds the entry again and two such names stay apart. The rest of the app takes
// paths as UTF-8 text and refuses one that holds such a byte (checkUtf8Names()).

// The path component of the entry named by the `length` bytes at `raw`.
QString pathComponent(const char *raw, std::size_t length);

// The bytes of `path` for the C file calls, each byte pathComponent() kept restored.
QByteArray pathBytes(const QString &path);

// The refusal of a path whose name holds bytes that are not UTF-8. Any thread.
class NameNotUtf8Error : public UserFacingError
{
public:
    // `name` is the component shown, U+FFFD in place of each such byte.
    explicit NameNotUtf8Error(const QString &name);
    const QString &name() const { return m_name; }

private:
    QString m_name;
};

// The first component of `path` that holds a byte that is not UTF-8 (as pathComponent() keeps
// it), shown with U+FFFD for each such byte; none when every name is UTF-8.
std::optional<QString> nameNotUtf8(QStringView path);

// Throws NameNotUtf8Error for the component nameNotUtf8() finds in `path`.
void checkUtf8Names(QStringView path);

} // namespace quillo::PathRules
