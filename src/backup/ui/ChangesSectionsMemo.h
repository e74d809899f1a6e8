#pragma once

#include "core/FileDiff.h"

#include <QList>

#include <optional>

namespace quillo {

// The changes of one kind, sorted by path.
struct ChangesSection {
    FileDiff::Kind kind = FileDiff::Kind::added;
    QList<FileDiff> items;

    friend bool operator==(const ChangesSection &, const ChangesSection &) = default;
};

// The changes list grouped by kind and sorted, kept between redraws: grouping and sorting run
// again only when the list differs (ids included) from the one last grouped. GUI thread.
class ChangesSectionsMemo
{
public:
    // The sections of `diffs`, from the memo when `diffs` equals the list last grouped.
    const QList<ChangesSection> &sections(const QList<FileDiff> &diffs);

    // Added, modified, deleted, each sorted ascending by path, case-insensitively in the
    // user's locale (equal paths keep their input order); a kind without items has no section.
    static QList<ChangesSection> makeSections(const QList<FileDiff> &diffs);

    const std::optional<QList<FileDiff>> &diffs() const { return m_diffs; }
    const QList<ChangesSection> &value() const { return m_value; }

private:
    std::optional<QList<FileDiff>> m_diffs;
    QList<ChangesSection> m_value;
};

} // namespace quillo
