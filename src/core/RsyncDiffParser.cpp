#include "core/RsyncDiffParser.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace quillo {

RsyncParseError::RsyncParseError(Kind kind, QString raw)
    : m_kind(kind), m_raw(std::move(raw)), m_what(description().toUtf8())
{}

RsyncParseError RsyncParseError::unsupportedVersion(const QString &raw)
{
    return RsyncParseError(Kind::unsupportedVersion, raw);
}

QString RsyncParseError::description() const
{
    return QStringLiteral("unsupportedVersion(raw: \"") + m_raw + QStringLiteral("\")");
}

namespace RsyncDiffParser {

namespace {

// Itemize lines: "%i" is 11 characters in rsync 3.x ("YXcstpoguax"), 12 with a
// crtime column, 9 in old versions; then a space or TAB and the path.
constexpr int kItemizeWidths[] = {12, 11, 9};
constexpr QStringView kUpdateTypes = u"<>ch";
constexpr QStringView kFileTypes = u"fdLDS";
constexpr QStringView kAttributeFlags = u".+?cstTpoguaxnbf";
constexpr QStringView kSkipLineStarts = u"<>ch.*";
constexpr QStringView kDeletingPrefix = u"*deleting";
constexpr QStringView kNewerSuffix = u" is newer";
constexpr QStringView kRegularFilesPrefix = u"Number of regular files transferred: ";

// A line seen as user-perceived characters. A code unit below U+0300 other than CR
// (ASCII, Latin-1, precomposed Latin letters) is a character of its own when the unit
// after it is one too, so such a run is indexed by code unit; the grapheme boundaries
// of the whole line are found only when a question reaches past it.
class Characters
{
public:
    explicit Characters(QStringView line) : m_line(line) {}

    // True when character `i` exists.
    bool exists(qsizetype i) const
    {
        if (i < 0)
            return false;
        if (single(i))
            return true;
        if (m_plain == m_line.size())
            return false; // all single units, and `i` is past the end
        graphemes();
        return i < m_starts.size() - 1;
    }

    // True when character `i` exists and is the single code unit `c`.
    bool is(qsizetype i, QChar c) const
    {
        const QStringView ch = at(i);
        return ch.size() == 1 && ch.front() == c;
    }

    // True when character `i` exists and is one of the single code units in `set`.
    bool isOneOf(qsizetype i, QStringView set) const
    {
        const QStringView ch = at(i);
        return ch.size() == 1 && std::find(set.begin(), set.end(), ch.front()) != set.end();
    }

    bool isSpaceOrTab(qsizetype i) const { return is(i, u' ') || is(i, u'\t'); }

    // Everything after character `i`, which exists.
    QStringView after(qsizetype i) const
    {
        if (single(i))
            return m_line.sliced(i + 1);
        graphemes();
        return m_line.sliced(m_starts[i + 1]);
    }

    // The index of the first TAB character, or -1. A TAB is always a character of its own.
    qsizetype indexOfTab() const
    {
        const qsizetype unit = m_line.indexOf(u'\t');
        if (unit <= 0 || single(unit - 1))
            return unit;
        graphemes();
        return std::lower_bound(m_starts.cbegin(), m_starts.cend(), unit) - m_starts.cbegin();
    }

private:
    static bool standsAlone(QChar c) { return c.unicode() < 0x300 && c != u'\r'; }

    // True when characters 0 to `i` are the code units 0 to `i`.
    bool single(qsizetype i) const
    {
        const qsizetype end = std::min(i + 2, m_line.size());
        while (m_plain < end && standsAlone(m_line[m_plain]))
            ++m_plain;
        return i < m_plain - 1 || (m_plain == m_line.size() && i < m_plain);
    }

    void graphemes() const
    {
        if (!m_starts.isEmpty())
            return;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_line.data(),
                                   static_cast<int>(m_line.size()));
        for (qsizetype at = 0; at >= 0 && at < m_line.size(); at = finder.toNextBoundary())
            m_starts.append(at);
        m_starts.append(m_line.size());
    }

    QStringView at(qsizetype i) const
    {
        if (i < 0)
            return {};
        if (single(i))
            return m_line.sliced(i, 1);
        if (!exists(i))
            return {};
        return m_line.sliced(m_starts[i], m_starts[i + 1] - m_starts[i]);
    }

    QStringView m_line;
    mutable qsizetype m_plain = 0;     // length of the leading run of units below U+0300
    mutable QList<qsizetype> m_starts; // character starts plus the end, once needed
};

std::optional<FileDiff> deletion(const Characters &line, bool includeDirectories)
{
    qsizetype separator = line.indexOfTab();
    if (separator < 0) {
        separator = 9;
        for (int width : kItemizeWidths) {
            bool fits = line.exists(width);
            for (int i = 9; fits && i <= width; ++i)
                fits = line.is(i, u' ');
            if (fits) {
                separator = width;
                break;
            }
        }
    }
    if (!line.exists(separator + 1) || !line.isSpaceOrTab(separator))
        return std::nullopt;
    const QStringView path = line.after(separator);
    if (path.isEmpty() || (!includeDirectories && path.endsWith(u'/')))
        return std::nullopt;
    return FileDiff(path.toString(), FileDiff::Kind::deleted);
}

std::optional<FileDiff> change(const Characters &line, bool includeDirectories)
{
    if (!line.exists(10) || !line.isOneOf(0, kUpdateTypes) || !line.isOneOf(1, kFileTypes))
        return std::nullopt;

    int width = -1;
    for (int w : kItemizeWidths) {
        bool fits = line.exists(w) && line.isSpaceOrTab(w);
        for (int i = 2; fits && i < w; ++i)
            fits = line.isOneOf(i, kAttributeFlags);
        if (fits) {
            width = w;
            break;
        }
    }
    if (width < 0)
        return std::nullopt;

    const QStringView path = line.after(width);
    if (path.isEmpty() || (!includeDirectories && line.is(1, u'd')))
        return std::nullopt;

    bool added = false;
    bool changed = false;
    for (int i = 2; i < width; ++i) {
        added = added || line.is(i, u'+');
        changed = changed || !line.is(i, u'.');
    }
    if (added)
        return FileDiff(path.toString(), FileDiff::Kind::added);
    if (changed)
        return FileDiff(path.toString(), FileDiff::Kind::modified);
    return std::nullopt;
}

bool looksItemized(const Characters &line)
{
    return line.exists(10) && line.isOneOf(0, kSkipLineStarts) &&
           (line.is(12, u'\t') || line.is(11, u'\t') || line.is(9, u'\t'));
}

} // namespace

QList<FileDiff> parse(const QStringList &lines, bool includeDirectories)
{
    QList<FileDiff> diffs;
    diffs.reserve(lines.size());
    for (const QString &text : lines) {
        const Characters line(text);
        std::optional<FileDiff> diff = text.startsWith(kDeletingPrefix)
                                           ? deletion(line, includeDirectories)
                                           : change(line, includeDirectories);
        if (diff)
            diffs.append(std::move(*diff));
    }
    return diffs;
}

QList<FileDiff> parse(const QStringList &lines, const RsyncVersion &version,
                      bool includeDirectories)
{
    if (version.kind() == RsyncVersion::Kind::unsupported)
        throw RsyncParseError::unsupportedVersion(version.raw());
    return parse(lines, includeDirectories);
}

QStringList relevantLines(const QStringList &lines)
{
    QStringList paths;
    for (const QString &text : lines) {
        if (!text.endsWith(kNewerSuffix) || text.startsWith(QLatin1String("rsync:")))
            continue;
        if (looksItemized(Characters(text)))
            continue;
        const QString path = text.chopped(kNewerSuffix.size());
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

std::optional<qint64> regularFilesTransferred(const QStringList &lines)
{
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (!it->startsWith(kRegularFilesPrefix))
            continue;
        QString digits;
        for (char32_t c : QStringView(*it).sliced(kRegularFilesPrefix.size()).toUcs4()) {
            if (QChar::isNumber(c))
                digits += QString::fromUcs4(&c, 1);
        }
        bool ok = false;
        const qint64 value = digits.toLongLong(&ok);
        // Only plain ASCII digits spell a number; other numerals make the line unreadable.
        const bool ascii = std::all_of(digits.cbegin(), digits.cend(),
                                       [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (digits.isEmpty() || !ok || !ascii)
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

} // namespace RsyncDiffParser

} // namespace quillo
