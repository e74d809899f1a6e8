/*
 * Translates relative paths into the spelling a folder tree on disk uses, and sorts song
 * references by the outcome. resolveReferences() sends each reference through PathRules and then
 * resolve(), which walks down one component at a time and asks folder() for the listing at each
 * step. folder() reads a directory on first request and keeps the result in m_folders, failures
 * included, so later changes on disk go unnoticed by the same resolver. The two functions at the
 * end build log lines and use no resolver state.
 */
#include "core/CardPathResolver.h"

#include "core/PathRules.h"
#include "core/UnicodeText.h"

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

namespace quillo {

namespace {

constexpr qsizetype kReferencesNamed = 5;

using PathSet = std::set<QString, UnicodeText::ScalarOrder>;

QStringList listOf(const PathSet &paths)
{
    return QStringList(paths.begin(), paths.end());
}

} // namespace

QString CardPathResolver::matchKey(const QString &name)
{
    return UnicodeText::comparisonKey(name);
}

CardPathResolver::CardPathResolver(QString root) : m_root(std::move(root))
{}

// The reference points into m_folders, and a later call may insert and move the entries. Use it
// before asking for another folder, as resolve() does.
const std::optional<CardPathResolver::Folder> &CardPathResolver::folder(const QString &relative)
{
    const auto found = m_folders.constFind(relative);
    if (found != m_folders.constEnd())
        return *found;

    const QString path = relative.isEmpty() ? m_root : m_root + u'/' + relative;
    std::error_code error;
    std::filesystem::directory_iterator it(QFile::encodeName(path).toStdString(), error);
    Folder listing;
    // A read error ends the loop with `error` set, and the partial listing is then discarded: a
    // folder is either listed completely or absent.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const QString name = QFile::decodeName(it->path().filename().native().c_str());
        listing.names.insert(name);
        const QString key = matchKey(name);
        // On a case-sensitive tree "Kick.wav" and "kick.wav" share one key. Directory order is
        // arbitrary, so the lower name, "Kick.wav", is kept to make the answer repeatable.
        const auto known = listing.byKey.find(key);
        if (known == listing.byKey.end())
            listing.byKey.insert(key, name);
        else if (UnicodeText::scalarLess(name, *known))
            *known = name;
    }
    std::optional<Folder> result;
    if (!error)
        result = std::move(listing);
    return *m_folders.insert(relative, result);
}

std::optional<QString> CardPathResolver::resolve(QStringView relative)
{
    const QList<QStringView> components = relative.split(u'/', Qt::SkipEmptyParts);
    if (components.isEmpty())
        return std::nullopt;
    // Grows in the tree's spelling, which is also the cache key. With "SAMPLES/kick.wav" on disk,
    // "samples/KICK.wav" first becomes "SAMPLES", then folder("SAMPLES") yields
    // "SAMPLES/kick.wav".
    QString resolved;
    for (const QStringView component : components) {
        const std::optional<Folder> &listing = folder(resolved);
        if (!listing)
            return std::nullopt;
        const QString wanted = component.toString();
        QString actual;
        if (listing->names.contains(wanted))
            actual = wanted;
        else
            actual = listing->byKey.value(matchKey(wanted));
        // value() returns an empty string for an unknown key, and no directory entry has an empty
        // name, so empty means no match.
        if (actual.isEmpty())
            return std::nullopt;
        resolved = resolved.isEmpty() ? actual : resolved + u'/' + actual;
    }
    return resolved;
}

ResolvedReferences CardPathResolver::resolveReferences(const QStringList &references,
                                                       const QStringList &refused)
{
    // Sets make the lists distinct and sorted: two references that differ only in case can end as
    // one found path.
    PathSet found;
    PathSet missing;
    PathSet unsafe(refused.begin(), refused.end());
    for (const QString &reference : references) {
        const std::optional<QString> relative = PathRules::rootRelative(reference);
        if (!relative)
            unsafe.insert(reference);
        else if (std::optional<QString> actual = resolve(*relative))
            found.insert(std::move(*actual));
        else
            missing.insert(*relative);
    }
    return {listOf(found), listOf(missing), listOf(unsafe)};
}

QString skippedReferencesLine(const QString &what, const QStringList &references)
{
    QString line =
        QStringLiteral("Skipped %1 ").arg(references.size()) + what + QStringLiteral(": ") +
        references.first(std::min(references.size(), kReferencesNamed)).join(QStringLiteral(", "));
    // Five references are listed in full; with six, the first five are followed by "…".
    if (references.size() > kReferencesNamed)
        line += u'…';
    return line;
}

QString unsafeReferencesLine(const QStringList &references)
{
    return skippedReferencesLine(
        QStringLiteral("unsafe sample reference(s) that could lead outside the card"), references);
}

} // namespace quillo
