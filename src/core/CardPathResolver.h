#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace quillo {

// Song sample references sorted by what a tree holds for them. Each list is distinct and
// ascending by code point.
struct ResolvedReferences {
    QStringList found;   // tree-relative paths in the tree's own spelling
    QStringList missing; // safe references the tree does not hold, one leading "/" dropped
    QStringList unsafe;  // references that could lead outside the tree, as the songs store them

    friend bool operator==(const ResolvedReferences &, const ResolvedReferences &) = default;
};

// Finds the spelling that a folder tree actually holds for a relative path. A card's FAT or
// exFAT file system answers for a name in any letter case, and songs may store a name in
// another Unicode composition than the card, while the backup drive is usually
// case-sensitive: a path is copied, compared and cleared under the card's own spelling.
//
// Each folder on the way is listed once per resolver, so one resolver serves one pass over a
// tree and is then dropped. Not thread-safe.
class CardPathResolver
{
public:
    explicit CardPathResolver(QString root);

    // `relative` with components separated by "/", empty components ignored; callers validate
    // it first ("." and ".." name no entry and so never match). Component by component, an
    // entry of exactly that name is taken, else the one whose precomposed, case-folded name
    // equals the component's (the lowest by code point when several do). Every component but
    // the last must be a folder (links followed). Absent when some component has no entry or
    // a folder on the way cannot be listed.
    std::optional<QString> resolve(QStringView relative);

    // UnicodeText::comparisonKey() of `name`.
    static QString matchKey(const QString &name);

    // Sorts sample references as songs store them: PathRules::rootRelative() first, then
    // resolve().
    // `refused` are references the song reader already refused; they count as unsafe.
    ResolvedReferences resolveReferences(const QStringList &references,
                                         const QStringList &refused = {});

private:
    struct Folder {
        QSet<QString> names;
        QHash<QString, QString> byKey; // precomposed, case-folded name → entry name
    };

    // The listing of the folder at `relative` (already in the tree's spelling); absent when
    // it cannot be listed.
    const std::optional<Folder> &folder(const QString &relative);

    QString m_root;
    QHash<QString, std::optional<Folder>> m_folders;
};

// A log line for sample references a run leaves out: "Skipped " + their count + " " + `what`
// + ": " + the first five joined with ", ", and "…" when there are more.
QString skippedReferencesLine(const QString &what, const QStringList &references);
// The line for references that could lead outside the card ("… unsafe sample reference(s) …").
QString unsafeReferencesLine(const QStringList &references);

} // namespace quillo
