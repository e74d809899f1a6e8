#include "backup/ui/ChangesSectionsMemo.h"

#include <QCollator>
#include <QCollatorSortKey>

#include <algorithm>
#include <functional>
#include <vector>

namespace quillo {

const QList<ChangesSection> &ChangesSectionsMemo::sections(const QList<FileDiff> &diffs)
{
    if (m_diffs && *m_diffs == diffs)
        return m_value;
    m_value = makeSections(diffs);
    m_diffs = diffs;
    return m_value;
}

namespace {

// The items of one kind in `diffs`, sorted by their keys (equal keys keep their order).
template <typename Key>
QList<FileDiff> sortedByKey(const QList<FileDiff> &diffs, FileDiff::Kind kind,
                            const std::function<Key(const QString &)> &makeKey)
{
    std::vector<std::pair<Key, qsizetype>> keyed;
    for (qsizetype i = 0; i < diffs.size(); ++i) {
        if (diffs.at(i).kind == kind)
            keyed.emplace_back(makeKey(diffs.at(i).path), i);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
    QList<FileDiff> items;
    items.reserve(static_cast<qsizetype>(keyed.size()));
    for (const auto &entry : keyed)
        items.append(diffs.at(entry.second));
    return items;
}

} // namespace

QList<ChangesSection> ChangesSectionsMemo::makeSections(const QList<FileDiff> &diffs)
{
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The C locale's sort keys keep letter case: there the case-folded text is the key.
    const bool cLocale = collator.locale().language() == QLocale::C;
    QList<ChangesSection> sections;
    for (const FileDiff::Kind kind :
         {FileDiff::Kind::added, FileDiff::Kind::modified, FileDiff::Kind::deleted}) {
        // One key per path: comparing keys is far cheaper than collating paths each time.
        QList<FileDiff> items =
            cLocale ? sortedByKey<QString>(diffs, kind,
                                           [](const QString &path) { return path.toCaseFolded(); })
                    : sortedByKey<QCollatorSortKey>(diffs, kind, [&collator](const QString &path) {
                          return collator.sortKey(path);
                      });
        if (!items.isEmpty())
            sections.append(ChangesSection{kind, std::move(items)});
    }
    return sections;
}

} // namespace quillo
