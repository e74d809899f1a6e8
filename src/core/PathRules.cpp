/*
 * Checks, normalises and compares paths, and carries file names that are not valid UTF-8 through
 * QString without loss. The checks for relative paths work on text alone, while canonicalPath
 * follows links on disk and cardRelativePath builds on it to express a file relative to its card.
 * Card paths share one form, made by normalCardPath, from which cardPathKey derives the key for
 * comparisons. pathComponent stores each undecodable byte as a lone low surrogate, and pathBytes
 * turns it back; nameNotUtf8 and checkUtf8Names look for the same marks, so these functions must
 * change together.
 */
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
    // The root "/" already ends in the separator, so the test below would look one character too
    // far and refuse "/media".
    if (cleanRoot == u"/")
        return cleanPath.startsWith(u'/');
    // The character after the root must be a slash: "/media/card2" starts with "/media/card" but
    // has "2" there, so it is not below it.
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
    // " .. " trims to size 2 and matches, while "..." has size 3 and is an ordinary name. For a
    // part of nothing but spaces the size is 0, and the test stops before it indexes.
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
    // A manifest path with a leading "/" is refused as well, but as emptyComponent, because its
    // first component is empty.
    if (!manifest && (path.startsWith(u'/') || path.startsWith(u'\\')))
        return PathFault::rooted;
    const auto isSeparator = [manifest](QChar c) { return c == u'/' || (!manifest && c == u'\\'); };
    qsizetype start = 0;
    // Runs one step past the end so that the last component is checked too: in "DCIM/..", the
    // slash at 4 closes "DCIM" and i = 7 closes "..", which is a traversal. Outside a manifest
    // empty components pass, so "a//b" has no fault.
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
    // Takes off one slash and no more: "//a" leaves "/a", which is refused, and "/" leaves an
    // empty path, which is refused too.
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
    // Backslashes go first, so the steps below treat them like any slash: "DCIM\100\" becomes
    // "DCIM/100/", then "/DCIM/100/" and finally "/DCIM/100". Components "." and ".." are left as
    // they are.
    text.replace(u'\\', u'/');
    text = UnicodeText::precomposed(text);
    if (!text.startsWith(u'/'))
        text.prepend(u'/');
    // One pass is not enough for longer runs: "////" becomes "//" and then "/".
    while (text.contains(QStringLiteral("//")))
        text.replace(QStringLiteral("//"), QStringLiteral("/"));
    // The size test keeps the root "/" from becoming empty.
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
    // Both sides are resolved, so a link in one of the two paths does not spoil the prefix test.
    const QString filePath = canonicalPath(file);
    const QString rootPath = canonicalPath(root);
    if (filePath.isEmpty() || rootPath.isEmpty())
        return std::nullopt;
    if (filePath == rootPath)
        return QStringLiteral("/");
    // The added slash keeps "/media/ann/CARD2/x" from counting as inside "/media/ann/CARD".
    const QString prefix = rootPath == u"/" ? rootPath : rootPath + u'/';
    if (!filePath.startsWith(prefix))
        return std::nullopt;
    // Cutting at the root's length leaves the slash in place: "/media/ann/CARD/DCIM/a.jpg" gives
    // "/DCIM/a.jpg". For the root "/" the whole path already has that form.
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
    // Without an absolute path there is nothing to resolve on disk, so the answer is made from the
    // text, with links not followed.
    if (error)
        return QDir::cleanPath(QDir::current().absoluteFilePath(path));
    // Follows links in the part that exists and keeps a missing tail, so a file not yet created
    // has a path too. If resolving fails, the plain absolute path is used.
    const fs::path resolved = fs::weakly_canonical(absolute, error);
    if (!error)
        absolute = resolved;
    // weakly_canonical keeps a trailing "/" of a missing tail.
    return QDir::cleanPath(QFile::decodeName(absolute.native().c_str()));
}

QString standardized(const QString &path)
{
    // Works on the text and the current folder; unlike canonicalPath it does not follow links.
    return QDir::cleanPath(QDir(path).absolutePath());
}

namespace {

// The length of the UTF-8 sequence at `at` of the `left` bytes there; 0 when none starts there.
std::size_t utf8Sequence(const unsigned char *at, std::size_t left)
{
    const unsigned char lead = at[0];
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;  // the bounds of the second byte, which exclude overlong forms,
    unsigned char high = 0xbf; // surrogates and code points above U+10FFFF
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        // The bytes ED B2 80 would decode to U+DC80, the mark of a kept byte. Refusing them here
        // makes pathComponent keep each of the three bytes separately, so a mark stands for one
        // raw byte.
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        // Lead bytes 0x80 to 0xc1 and above 0xf4 start no valid sequence.
        return 0;
    }
    // The length is tested first, so a sequence cut off at the end is refused without reading past
    // the input.
    if (left < length || at[1] < low || at[1] > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (at[i] < 0x80 || at[i] > 0xbf)
            return 0;
    }
    return length;
}

// Whether position `i` of `path` holds a byte pathComponent() kept: a lone low surrogate of
// U+DC80 … U+DCFF (one after a high surrogate is the second half of a character).
bool isKeptByte(QStringView path, qsizetype i)
{
    const char16_t c = path[i].unicode();
    return c >= 0xdc80 && c <= 0xdcff && !(i > 0 && path[i - 1].isHighSurrogate());
}

} // namespace

QString pathComponent(const char *raw, std::size_t length)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(raw);
    QString component;
    std::size_t run = 0; // start of the decodable bytes not yet added
    for (std::size_t at = 0; at < length;) {
        if (const std::size_t sequence = utf8Sequence(bytes + at, length - at)) {
            at += sequence;
            continue;
        }
        // The bytes "a", FF, "b" add "a", then U+DCFF, and the rest "b" follows after the loop. A
        // failure moves on by a single byte, so decoding resumes at the earliest possible place.
        component += QString::fromUtf8(raw + run, static_cast<qsizetype>(at - run));
        component += QChar(char16_t(0xdc00 + bytes[at]));
        run = ++at;
    }
    component += QString::fromUtf8(raw + run, static_cast<qsizetype>(length - run));
    return component;
}

QByteArray pathBytes(const QString &path)
{
    QByteArray bytes;
    qsizetype run = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (!isKeptByte(path, i))
            continue;
        bytes += QStringView(path).sliced(run, i - run).toUtf8();
        // The reverse of pathComponent: U+DCFF minus 0xdc00 is the byte FF.
        bytes += char(path[i].unicode() - 0xdc00);
        run = i + 1;
    }
    // A kept byte sets `run` to at least 1, so 0 means there was none and the path is encoded as
    // usual.
    if (run == 0)
        return QFile::encodeName(path);
    bytes += QStringView(path).sliced(run).toUtf8();
    return bytes;
}

NameNotUtf8Error::NameNotUtf8Error(const QString &name)
    : UserFacingError(name + QStringLiteral(": the name is not valid UTF-8")), m_name(name)
{}

std::optional<QString> nameNotUtf8(QStringView path)
{
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (!isKeptByte(path, i))
            continue;
        // Cuts out the component around the first kept byte. In "DCIM/a?/b" with the kept byte at
        // 6, start is 5 and end is 7. Without a slash before it, lastIndexOf gives -1 and start
        // becomes 0.
        const qsizetype start = path.lastIndexOf(u'/', i) + 1;
        qsizetype end = path.indexOf(u'/', i);
        if (end < 0)
            end = path.size();
        // Shown as the browser shows it: the bytes decoded, U+FFFD where they do not.
        return QString::fromUtf8(pathBytes(path.sliced(start, end - start).toString()));
    }
    return std::nullopt;
}

void checkUtf8Names(QStringView path)
{
    // Reports the first such name in the path; a path without one passes silently.
    if (std::optional<QString> name = nameNotUtf8(path))
        throw NameNotUtf8Error(*name);
}

} // namespace quillo::PathRules
