/*
 * Turns file changes into words, one at a time or as totals per kind, with changeKindWord()
 * supplying the wording for both.
 */
#include "cardui/ChangeKindWord.h"

#include "core/CountText.h"

#include <algorithm>

namespace quillo {

QString changeKindWord(FileDiff::Kind kind)
{
    switch (kind) {
    case FileDiff::Kind::added:
        return QStringLiteral("added");
    case FileDiff::Kind::modified:
        return QStringLiteral("modified");
    case FileDiff::Kind::deleted:
        return QStringLiteral("deleted");
    }
    // Reached only by a value outside the three kinds; the word is then empty, which is why
    // spokenChange() checks before it raises the first letter.
    return {};
}

QString spokenChange(const FileDiff &diff)
{
    QString kind = changeKindWord(diff.kind);
    if (!kind.isEmpty())
        kind[0] = kind[0].toUpper();
    return kind + QStringLiteral(", ") + diff.path;
}

QString spokenChangeCounts(const QList<FileDiff> &diffs)
{
    QStringList counts;
    for (const FileDiff::Kind kind :
         {FileDiff::Kind::added, FileDiff::Kind::modified, FileDiff::Kind::deleted}) {
        const auto count = std::count_if(
            diffs.begin(), diffs.end(), [kind](const FileDiff &diff) { return diff.kind == kind; });
        // A kind without changes is still listed, as "0 modified", so the parts keep their number
        // and order.
        counts << QString::number(count) + QLatin1Char(' ') + changeKindWord(kind);
    }
    return countText(diffs.size(), QStringLiteral("file"), QStringLiteral("files")) +
           QStringLiteral(": ") + counts.join(QStringLiteral(", "));
}

} // namespace quillo
