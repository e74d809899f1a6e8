#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The filter behind the shortcuts page's search field: groups of rows (key labels and a
// description) filtered by a query, with the matching stretches of each description, the
// matching key labels, and the one description offered as the inline completion. Pure
// functions; any thread.
namespace quillo::ShortcutSearch {

struct Row {
    QStringList keys;
    QString action;
};

struct Group {
    QString title;
    QList<Row> rows;
};

// A stretch of a string in UTF-16 units.
struct Range {
    qsizetype start = 0;
    qsizetype length = 0;

    qsizetype end() const { return start + length; }
    bool operator==(const Range &) const = default;
};

struct Hit {
    QString group;
    QStringList keys;
    QString action;
    // Every case-insensitive occurrence of the query in `action`, ascending, not overlapping.
    QList<Range> actionRanges;
    // The positions in `keys` whose label contains the query.
    QSet<int> matchedKeys;

    // The group's title, U+001F, the description.
    QString id() const { return group + QChar(0x1F) + action; }
    bool operator==(const Hit &) const = default;
};

struct GroupResult {
    QString title;
    QList<Hit> hits; // never empty

    bool operator==(const GroupResult &) const = default;
};

// The groups and rows matching `query` (trimmed of spaces and tabs), in input order; an empty
// query makes every row a hit without marks.
QList<GroupResult> search(const QList<Group> &groups, const QString &query);
// The description of the best-matching row: a prefix match before a match at a word's start
// before one inside a word, then the shorter description, then the earlier row. Matches in key
// labels do not count; nothing for an empty query.
std::optional<QString> bestMatch(const QList<Group> &groups, const QString &query);
// Every case-insensitive occurrence of `needle` (not empty) in `text`, not overlapping.
QList<Range> matchRanges(const QString &needle, const QString &text);

} // namespace quillo::ShortcutSearch
