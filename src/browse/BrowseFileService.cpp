/*
 * Works out which files inside a version a sample reference may name, and tells whether one path
 * lies in another. sampleCandidates joins the reference to one or more base folders, has PathRules
 * resolve each result, lets isInside drop those that leave the root, and uses the key from
 * keyBelow to drop duplicates. Both tests match whole path components after NFC normalization, so
 * a composed and a decomposed accent compare equal. No state is kept between calls.
 */
#include "browse/BrowseFileService.h"

#include "browse/BrowseFileError.h"
#include "core/PathRules.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace quillo::BrowseFileService {

namespace {

QString composed(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

// The key of `candidate` below `resolvedRoot`, or empty when it does not lie there component by
// component.
QString keyBelow(const QString &candidate, const QString &resolvedRoot)
{
    // With the root "/v", the candidate "/v/Songs/A.wav" gives "/Songs/A.wav" and "/v" itself
    // gives "/"; empty is kept for "not below".
    const QStringList rootParts = resolvedRoot.split(u'/', Qt::SkipEmptyParts);
    const QStringList parts = candidate.split(u'/', Qt::SkipEmptyParts);
    if (parts.size() < rootParts.size())
        return {};
    for (qsizetype i = 0; i < rootParts.size(); ++i) {
        if (composed(parts[i]) != composed(rootParts[i]))
            return {};
    }
    QString key = parts.mid(rootParts.size()).join(u'/');
    if (key.isEmpty())
        return QStringLiteral("/");
    // A backslash within a file name turns into a separator here, which can leave doubled or
    // trailing slashes for the steps below to remove.
    key.replace(u'\\', u'/');
    key = composed(key);
    if (!key.startsWith(u'/'))
        key.prepend(u'/');
    while (key.contains(QStringLiteral("//")))
        key.replace(QStringLiteral("//"), QStringLiteral("/"));
    if (key.size() > 1 && key.endsWith(u'/'))
        key.chop(1);
    return key;
}

} // namespace

bool isInside(const QString &path, const QString &root)
{
    if (path.isEmpty() || root.isEmpty())
        return false;
    const QString file = composed(QDir::cleanPath(path));
    const QString base = composed(QDir::cleanPath(root));
    if (file == base)
        return true;
    // For "/" the prefix built below would be "//", which a path such as "/a" does not start with.
    if (base == u"/")
        return file.startsWith(u'/');
    return file.startsWith(base + u'/');
}

QList<SampleCandidate> sampleCandidates(const QString &reference, const QString &holder,
                                        const QString &root, const QString &resolvedRoot)
{
    QString trimmed = reference.trimmed();
    trimmed.replace(u'\\', u'/');
    if (trimmed.isEmpty())
        throw BrowseFileError::sampleMissing(reference);
    const bool absolute = trimmed.startsWith(u'/');
    while (trimmed.startsWith(u'/'))
        trimmed.remove(0, 1);
    if (trimmed.isEmpty())
        throw BrowseFileError::samplePathEscapesVersion(reference);

    QStringList bases;
    if (absolute) {
        bases << root;
    } else {
        const QString folder = QFileInfo(holder).path();
        // For the holder "/v/Songs/a" and the reference "S/k.wav" this gives "/v/S/k.wav", then
        // "/v/Songs/S/k.wav"; the root "/v" repeats the first, and its key drops it.
        bases << QDir::cleanPath(folder + QStringLiteral("/..")) << folder << root;
    }

    QList<SampleCandidate> result;
    QSet<QString> seenKeys;
    for (const QString &base : bases) {
        const QString url = PathRules::canonicalPath(QDir::cleanPath(base + u'/' + trimmed));
        // The links in url are resolved, so it has to be compared with the resolved root; a link
        // or ".." that leads out is caught here.
        if (!isInside(url, resolvedRoot))
            continue;
        const QString key = keyBelow(url, resolvedRoot);
        if (key.isEmpty())
            continue;
        const QString folded = key.toLower();
        if (seenKeys.contains(folded))
            continue;
        seenKeys.insert(folded);
        result.append({url, key});
    }
    if (result.isEmpty())
        throw BrowseFileError::samplePathEscapesVersion(reference);
    return result;
}

} // namespace quillo::BrowseFileService
