/*
 * Makes the short texts of a browse row: its badge in several lengths, its size and its numeric
 * date. nameAndDate() prepares a long and a short form and passes them to make(); formFitting()
 * later picks one for a room counted in characters. Lengths are counted in grapheme clusters, so a
 * cut never splits an accented letter or an emoji.
 */
#include "browse/ui/BrowseRowBadge.h"

#include "core/CountText.h"
#include "core/FileSizeText.h"

#include <QLocale>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace quillo {

namespace {

constexpr int kNameLimit = 16;
const QString kDateSeparator = QStringLiteral(" · ");

// The badge dates are fixed patterns in the C locale, whatever the user's locale.
QString dateText(const QDateTime &date, const QTimeZone &zone, const QString &pattern)
{
    return QLocale::c().toString(date.toTimeZone(zone), pattern);
}

// Offsets in `text` where its grapheme clusters begin, and its length at the end.
std::vector<qsizetype> graphemeBounds(const QString &text)
{
    // Holds one entry more than there are clusters: "AB" gives 0, 1, 2 and an empty text just 0.
    // Callers subtract one to count.
    std::vector<qsizetype> bounds{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary())
        bounds.push_back(at);
    if (bounds.empty() || bounds.back() != text.size())
        bounds.push_back(text.size());
    return bounds;
}

QString trimmedOfBlanks(QString piece)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype start = 0;
    qsizetype end = piece.size();
    while (start < end && blank(piece[start]))
        ++start;
    while (end > start && blank(piece[end - 1]))
        --end;
    return piece.mid(start, end - start);
}

} // namespace

BrowseBadge BrowseBadge::make(const QStringList &forms, M8Tone tone,
                              const std::optional<QString> &tooltip)
{
    BrowseBadge badge;
    for (const QString &form : forms)
        badge.forms.append(form.toUpper());
    badge.tone = tone;
    // Taken from the forms as passed in, so it keeps their upper and lower case. A tooltip given
    // as an empty string stays empty.
    badge.tooltip = tooltip ? *tooltip : (forms.isEmpty() ? QString() : forms.first());
    return badge;
}

BrowseBadge BrowseBadge::nameAndDate(const std::optional<QString> &name, const QString &fallback,
                                     const std::optional<QDateTime> &date, const QDateTime &now,
                                     const QTimeZone &zone)
{
    const QString label = name ? *name : fallback;
    // Upper-cased before the cut because that can lengthen a text: "ß" becomes "SS".
    const QString shortForm = middleTruncated(label.toUpper(), kNameLimit);
    if (!date)
        return make({shortForm}, M8Tone::neutral, label);
    // Both years are read in the zone: 23:30 UTC on 31 December is already next year at UTC+1.
    const bool sameYear =
        date->toTimeZone(zone).date().year() == now.toTimeZone(zone).date().year();
    const QString day =
        dateText(*date, zone, sameYear ? QStringLiteral("MM-dd") : QStringLiteral("yyyy-MM-dd"));
    return make({shortForm + kDateSeparator + day, shortForm}, M8Tone::neutral,
                label + kDateSeparator + dateText(*date, zone, QStringLiteral("yyyy-MM-dd HH:mm")));
}

std::optional<QString> BrowseBadge::formFitting(int room) const
{
    for (const QString &form : forms)
        if (graphemeBounds(form).size() - 1 <= size_t(std::max(room, 0)))
            return form;
    // Three is the least room that keeps a character on both sides of the "…".
    if (forms.isEmpty() || room < 3)
        return std::nullopt;
    return middleTruncated(forms.last(), room);
}

QString middleTruncated(const QString &text, int limit)
{
    const std::vector<qsizetype> bounds = graphemeBounds(text);
    const qsizetype count = qsizetype(bounds.size()) - 1;
    limit = std::max(limit, 1);
    if (count <= limit)
        return text;
    // A limit of 16 keeps 8 characters, the "…" and 7 more; a limit of 1 leaves the "…" alone.
    // Trimming can make the result shorter still.
    const qsizetype headCount = limit / 2;
    const qsizetype tailCount = limit - headCount - 1;
    const QString head = text.left(bounds[size_t(headCount)]);
    const QString tail = text.mid(bounds[size_t(count - tailCount)]);
    return trimmedOfBlanks(head) + QStringLiteral("…") + trimmedOfBlanks(tail);
}

QString browseSizeText(const FileNode &node)
{
    if (!node.isDirectory)
        return fileSizeText(node.fileSize);
    // Children that are absent mean not read yet; a folder read and found empty goes on to the
    // count.
    if (!node.children)
        return QStringLiteral("…");
    return countText(node.children->size(), QStringLiteral("item"));
}

QString browseNumericDateText(const QDate &date)
{
    // modifiedSamples() measures this text for the column width, so a longer format here widens
    // the column too.
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

} // namespace quillo
