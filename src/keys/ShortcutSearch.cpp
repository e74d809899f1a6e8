/*
 * Filters the shortcut rows by a query and picks one description as the completion. Both search()
 * and bestMatch() trim the query with normalized() and find matches with matchRanges(), so they
 * agree on what counts as a match in a description; search() also accepts matches in key labels.
 * Nothing is kept between calls.
 */
#include "keys/ShortcutSearch.h"

#include "keys/KeyBinding.h"

namespace quillo::ShortcutSearch {

namespace {

// Spaces and tabs, not line breaks.
bool isBlank(QChar c)
{
    // These line breaks have to be listed before the default case, because isSpace() is true for
    // them as well.
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case 0x0B:
    case 0x0C:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return false;
    default:
        return c.isSpace();
    }
}

QString normalized(const QString &query)
{
    qsizetype start = 0;
    qsizetype end = query.size();
    while (start < end && isBlank(query.at(start)))
        ++start;
    // Stopping at start keeps a query made up of blanks from running past the front; it ends as an
    // empty string.
    while (end > start && isBlank(query.at(end - 1)))
        --end;
    return query.mid(start, end - start);
}

} // namespace

QList<Range> matchRanges(const QString &needle, const QString &text)
{
    QList<Range> ranges;
    // An empty needle would match without moving `from` forward, so the loop below would never
    // end.
    if (text.isEmpty() || needle.isEmpty())
        return ranges;
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype found = text.indexOf(needle, from, Qt::CaseInsensitive);
        if (found < 0)
            break;
        ranges.append(Range{found, needle.size()});
        // Continues after the whole match, so "aa" in "aaaaa" gives starts 0 and 2 and leaves the
        // last letter unmarked.
        from = found + needle.size();
    }
    return ranges;
}

QList<GroupResult> search(const QList<Group> &groups, const QString &query)
{
    const QString needle = normalized(query);
    QList<GroupResult> results;
    for (const Group &group : groups) {
        GroupResult result{group.title, {}};
        for (const Row &row : group.rows) {
            Hit hit{group.title, row.keys, row.action, {}, {}};
            if (!needle.isEmpty()) {
                hit.actionRanges = matchRanges(needle, row.action);
                for (int i = 0; i < row.keys.size(); ++i) {
                    if (row.keys.at(i).contains(needle, Qt::CaseInsensitive))
                        hit.matchedKeys.insert(i);
                }
                // A row is dropped only when neither its description nor a key label matches. With
                // an empty needle this test is not reached and the row goes in without marks.
                if (hit.actionRanges.isEmpty() && hit.matchedKeys.isEmpty())
                    continue;
            }
            result.hits.append(hit);
        }
        if (!result.hits.isEmpty())
            results.append(result);
    }
    return results;
}

std::optional<QString> bestMatch(const QList<Group> &groups, const QString &query)
{
    const QString needle = normalized(query);
    if (needle.isEmpty())
        return std::nullopt;
    std::optional<QString> best;
    int bestRank = 0;
    int bestLength = 0;
    for (const Group &group : groups) {
        for (const Row &row : group.rows) {
            const QList<Range> ranges = matchRanges(needle, row.action);
            if (ranges.isEmpty())
                continue;
            // Lower ranks are better. For "slice", "Slice loop" gets 0, "Next slice" gets 1 and
            // "Reslice" stays at 2.
            int rank = 2;
            if (ranges.first().start == 0) {
                rank = 0;
            } else {
                for (const Range &range : ranges) {
                    // Index start - 1 is valid: the ranges ascend and the first one does not start
                    // at 0 in this branch.
                    if (!row.action.at(range.start - 1).isLetter()) {
                        rank = 1;
                        break;
                    }
                }
            }
            const int length = characterCount(row.action);
            // The strict comparisons let the earlier row keep its place on a full tie.
            if (!best || rank < bestRank || (rank == bestRank && length < bestLength)) {
                best = row.action;
                bestRank = rank;
                bestLength = length;
            }
        }
    }
    return best;
}

} // namespace quillo::ShortcutSearch
