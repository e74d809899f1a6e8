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

// A line seen as user-perceived characters. Plain ASCII lines (the usual case)
// index by code unit; others go through grapheme boundaries.
class Characters
{
public:
    explicit Characters(QStringView line) : m_line(line)
    {
        bool simple = true;
        for (QChar c : line) {
            if (c.unicode() >= 0x80 || c == u'\r') {
                simple = false;
                break;
            }
        }
        if (simple)
            return;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line.data(),
                                   static_cast<int>(line.size()));
        for (qsizetype at = 0; at >= 0 && at < line.size(); at = finder.toNextBoundary())
            m_starts.append(at);
        m_starts.append(line.size());
    }

    qsizetype size() const { return m_starts.isEmpty() ? m_line.size() : m_starts.size() - 1; }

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
        return ch.size() == 1 && set.contains(ch.front());
    }

    bool isSpaceOrTab(qsizetype i) const { return is(i, u' ') || is(i, u'\t'); }

    // Everything after character `i`.
    QStringView after(qsizetype i) const { return m_line.sliced(start(i + 1)); }

    // The index of the first TAB character, or -1.
    qsizetype indexOfTab() const
    {
        for (qsizetype i = 0; i < size(); ++i) {
            if (is(i, u'\t'))
                return i;
        }
        return -1;
    }

private:
    qsizetype start(qsizetype i) const { return m_starts.isEmpty() ? i : m_starts[i]; }

    QStringView at(qsizetype i) const
    {
        if (i < 0 || i >= size())
            return {};
        return m_line.sliced(start(i), start(i + 1) - start(i));
    }

    QStringView m_line;
    QList<qsizetype> m_starts; // character starts plus the end; empty for plain ASCII
};

std::optional<FileDiff> deletion(const Characters &line, bool includeDirectories)
{
    qsizetype separator = line.indexOfTab();
    if (separator < 0) {
        separator = 9;
        for (int width : kItemizeWidths) {
            bool fits = line.size() > width;
            for (int i = 9; fits && i <= width; ++i)
                fits = line.is(i, u' ');
            if (fits) {
                separator = width;
                break;
            }
        }
    }
    if (line.size() <= separator + 1 || !line.isSpaceOrTab(separator))
        return std::nullopt;
    const QStringView path = line.after(separator);
    if (path.isEmpty() || (!includeDirectories && path.endsWith(u'/')))
        return std::nullopt;
    return FileDiff(path.toString(), FileDiff::Kind::deleted);
}

std::optional<FileDiff> change(const Characters &line, bool includeDirectories)
{
    if (line.size() < 11 || !line.isOneOf(0, kUpdateTypes) || !line.isOneOf(1, kFileTypes))
        return std::nullopt;

    int width = -1;
    for (int w : kItemizeWidths) {
        bool fits = line.size() > w && line.isSpaceOrTab(w);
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
    return line.size() >= 11 && line.isOneOf(0, kSkipLineStarts) &&
           (line.is(12, u'\t') || line.is(11, u'\t') || line.is(9, u'\t'));
}

} // namespace

QList<FileDiff> parse(const QStringList &lines, bool includeDirectories)
{
    QList<FileDiff> diffs;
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
