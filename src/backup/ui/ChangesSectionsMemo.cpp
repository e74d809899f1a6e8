#include "backup/ui/ChangesSectionsMemo.h"

#include <QCollator>

#include <algorithm>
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

QList<ChangesSection> ChangesSectionsMemo::makeSections(const QList<FileDiff> &diffs)
{
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Under the C locale a Qt without ICU compares code points and keeps letter case apart; the
    // case-folded texts give the case-blind order either way, and twice as fast.
    const bool cLocale = collator.locale().language() == QLocale::C;
    QList<ChangesSection> sections;
    for (const FileDiff::Kind kind :
         {FileDiff::Kind::added, FileDiff::Kind::modified, FileDiff::Kind::deleted}) {
        std::vector<std::pair<QString, qsizetype>> keyed;
        for (qsizetype i = 0; i < diffs.size(); ++i) {
            if (diffs.at(i).kind == kind)
                keyed.emplace_back(cLocale ? diffs.at(i).path.toCaseFolded() : diffs.at(i).path, i);
        }
        if (keyed.empty())
            continue;
        std::stable_sort(keyed.begin(), keyed.end(), [&](const auto &a, const auto &b) {
            return cLocale ? a.first < b.first : collator.compare(a.first, b.first) < 0;
        });
        ChangesSection section{kind, {}};
        section.items.reserve(static_cast<qsizetype>(keyed.size()));
        for (const auto &entry : keyed)
            section.items.append(diffs.at(entry.second));
        sections.append(std::move(section));
    }
    return sections;
}

} // namespace quillo
