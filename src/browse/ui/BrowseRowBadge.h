#pragma once

#include "browse/FileNode.h"
#include "core/M8ThemeTypes.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace quillo {

// A short coloured tag after a browse row's name: one text at several lengths, longest first,
// the row shows the longest that fits its room. A value; any thread.
struct BrowseBadge {
    QStringList forms; // upper case, longest first
    M8Tone tone = M8Tone::neutral;
    QString tooltip;

    // The forms upper-cased in the given order; the tooltip as given, else the first form as
    // passed in, else empty.
    static BrowseBadge make(const QStringList &forms, M8Tone tone,
                            const std::optional<QString> &tooltip = std::nullopt);
    // A neutral badge naming `name` (or `fallback` when there is none; an empty name is a
    // name), cut to 16 characters, with the date as "MM-dd" in `now`'s year or "yyyy-MM-dd"
    // otherwise, seen in `zone`; the tooltip carries the name as given and "yyyy-MM-dd HH:mm".
    static BrowseBadge nameAndDate(const std::optional<QString> &name, const QString &fallback,
                                   const std::optional<QDateTime> &date, const QDateTime &now,
                                   const QTimeZone &zone = QTimeZone::systemTimeZone());

    // The form a room of `room` characters shows: the first form that fits, else the last form
    // cut in the middle to the room when it is 3 or more, else none.
    std::optional<QString> formFitting(int room) const;

    bool operator==(const BrowseBadge &) const = default;
};

// `text` when it has at most `limit` user-perceived characters, else its first ⌊limit/2⌋ and last
// limit − ⌊limit/2⌋ − 1 characters, each trimmed of spaces and tabs, around "…". `limit` ≥ 1.
QString middleTruncated(const QString &text, int limit);

// The size column of a browse row: a file's size ("12 KB"), a read folder's child count
// ("3 items", always plural), "…" for a folder not read yet.
QString browseSizeText(const FileNode &node);

// A date as folder rows show it: the numeric short form of the user's locale.
QString browseNumericDateText(const QDate &date);

} // namespace quillo

Q_DECLARE_METATYPE(quillo::BrowseBadge)
