#include "core/PathRules.h"

#include "core/UnicodeText.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <system_error>

namespace quillo::PathRules {

bool isAtOrBelow(const QString &path, const QString &root)
{
    if (path.isEmpty() || root.isEmpty())
        return false;
    const QString cleanPath = QDir::cleanPath(path);
    const QString cleanRoot = QDir::cleanPath(root);
    if (cleanPath == cleanRoot)
        return true;
    if (cleanRoot == u"/")
        return cleanPath.startsWith(u'/');
    return cleanPath.size() > cleanRoot.size() && cleanPath.startsWith(cleanRoot) &&
           cleanPath[cleanRoot.size()] == u'/';
}

namespace {

// Whether `part` is "." or ".." once the spaces around it are trimmed, as
// QStringView::trimmed() trims them; decided without trimming the names that start or end
// with anything else, which is nearly all.
bool isDotComponent(QStringView part)
{
    qsizetype begin = 0;
    qsizetype end = part.size();
    while (begin < end && part[begin].isSpace())
        ++begin;
    while (end > begin && part[end - 1].isSpace())
        --end;
    const qsizetype size = end - begin;
    return (size == 1 || size == 2) && part[begin] == u'.' && part[end - 1] == u'.';
}

} // namespace

std::optional<PathFault> relativePathFault(QStringView path, Strictness strictness)
{
    const bool manifest = strictness == Strictness::manifest;
    if (path.contains(QChar(0)))
        return PathFault::nullByte;
    if (path.isEmpty())
        return PathFault::emptyComponent;
    if (!manifest && (path.startsWith(u'/') || path.startsWith(u'\\')))
        return PathFault::rooted;
    const auto isSeparator = [manifest](QChar c) { return c == u'/' || (!manifest && c == u'\\'); };
    qsizetype start = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !isSeparator(path[i]))
            continue;
        const QStringView part = path.sliced(start, i - start);
        start = i + 1;
        if (manifest && part.isEmpty())
            return PathFault::emptyComponent;
        // Only a manifest component can hold a "\"; elsewhere it separates.
        if (isDotComponent(part) || (manifest && part.contains(u'\\')))
            return PathFault::traversal;
        if (manifest && part.size() >= 2 && part[1] == u':' && part[0].isLetter())
            return PathFault::driveLetter;
    }
    return std::nullopt;
}

bool isContainedRelativePath(QStringView path, Strictness strictness)
{
    return !relativePathFault(path, strictness);
}

std::optional<QString> rootRelative(QStringView path)
{
    const QStringView relative = path.startsWith(u'/') ? path.sliced(1) : path;
    if (!isContainedRelativePath(relative))
        return std::nullopt;
    return relative.toString();
}

QString normalCardPath(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("/");
    QString text = path;
    text.replace(u'\\', u'/');
    text = UnicodeText::precomposed(text);
    if (!text.startsWith(u'/'))
        text.prepend(u'/');
    while (text.contains(QStringLiteral("//")))
        text.replace(QStringLiteral("//"), QStringLiteral("/"));
    if (text.size() > 1 && text.endsWith(u'/'))
        text.chop(1);
    return text;
}

QString cardPathKey(const QString &path)
{
    return UnicodeText::comparisonKey(normalCardPath(path));
}

bool sameCardPath(const QString &a, const QString &b)
{
    return cardPathKey(a) == cardPathKey(b);
}

std::optional<QString> cardRelativePath(const QString &file, const QString &root)
{
    const QString filePath = canonicalPath(file);
    const QString rootPath = canonicalPath(root);
    if (filePath.isEmpty() || rootPath.isEmpty())
        return std::nullopt;
    if (filePath == rootPath)
        return QStringLiteral("/");
    const QString prefix = rootPath == u"/" ? rootPath : rootPath + u'/';
    if (!filePath.startsWith(prefix))
        return std::nullopt;
    return normalCardPath(filePath.mid(rootPath == u"/" ? 0 : rootPath.size()));
}

bool isPlainName(QStringView name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(0));
}

QString canonicalPath(const QString &path)
{
    if (path.isEmpty())
        return {};
    namespace fs = std::filesystem;
    const fs::path given(QFile::encodeName(path).toStdString());
    std::error_code error;
    fs::path absolute = fs::absolute(given, error);
    if (error)
        return QDir::cleanPath(QDir::current().absoluteFilePath(path));
    const fs::path resolved = fs::weakly_canonical(absolute, error);
    if (!error)
        absolute = resolved;
    // weakly_canonical keeps a trailing "/" of a missing tail.
    return QDir::cleanPath(QFile::decodeName(absolute.native().c_str()));
}

QString standardized(const QString &path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

} // namespace quillo::PathRules
