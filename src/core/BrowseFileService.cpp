/*
 * Turns the sample references of song and instrument files into files on disk, indexes which songs
 * and instruments use which sample, and copies a song with its samples into a new folder. One
 * reference becomes an ordered list of candidates; findSample asks a CardPathResolver which of
 * them is there, while the index records them whether they exist or not. The folder listing feeds
 * the index, and dragExport runs on findSample. No state is kept between calls. Containment is
 * compared as text, so callers of the lookups must pass a resolvedRoot whose links are already
 * resolved.
 */
#include "core/BrowseFileService.h"

#include "core/BrowseFileError.h"
#include "core/Cancellation.h"
#include "core/CardPathResolver.h"
#include "core/FileOps.h"
#include "core/M8SongParser.h"
#include "core/PathRules.h"
#include "core/UnicodeText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <system_error>

namespace quillo::BrowseFileService {

namespace {

// The key of `candidate` below `resolvedRoot`, or empty when it does not lie there component by
// component.
QString keyBelow(const QString &candidate, const QString &resolvedRoot)
{
    // Empty parts are skipped, so doubled slashes do not shift the comparison.
    // "/mnt/card/Samples/kick.wav" below "/mnt/card" has 4 parts against 2, and the last 2 form
    // the key.
    const QStringList rootParts = resolvedRoot.split(u'/', Qt::SkipEmptyParts);
    const QStringList parts = candidate.split(u'/', Qt::SkipEmptyParts);
    if (parts.size() < rootParts.size())
        return {};
    for (qsizetype i = 0; i < rootParts.size(); ++i) {
        // Composed and decomposed spellings of a name differ in length, so the root is cut off by
        // number of components, not by number of characters.
        if (UnicodeText::precomposed(parts[i]) != UnicodeText::precomposed(rootParts[i]))
            return {};
    }
    return PathRules::normalCardPath(parts.mid(rootParts.size()).join(u'/'));
}

} // namespace

bool isInside(const QString &path, const QString &root)
{
    // An empty root would otherwise become the prefix "/" below and take in every absolute path.
    if (path.isEmpty() || root.isEmpty())
        return false;
    const QString file = UnicodeText::precomposed(QDir::cleanPath(path));
    const QString base = UnicodeText::precomposed(QDir::cleanPath(root));
    if (file == base)
        return true;
    // Adding a slash to "/" would give "//", which no cleaned absolute path below it starts with.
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
    // The slash has done its work in `absolute`; the rest must be relative to be joined to a base.
    while (trimmed.startsWith(u'/'))
        trimmed.remove(0, 1);
    // A reference of nothing but slashes names the root itself, not a file in it.
    if (trimmed.isEmpty())
        throw BrowseFileError::samplePathEscapesVersion(reference);

    QStringList bases;
    if (absolute) {
        bases << root;
    } else {
        const QString folder = QFileInfo(holder).path();
        // For holder "/card/Songs/A/x.m8s" and reference "Samples/k.wav" this tries
        // "/card/Songs/Samples/k.wav", "/card/Songs/A/Samples/k.wav" and "/card/Samples/k.wav".
        // When the holder lies directly in the root, the first base is outside and its candidate
        // falls to the isInside test.
        bases << QDir::cleanPath(folder + QStringLiteral("/..")) << folder << root;
    }

    QList<SampleCandidate> result;
    QSet<QString> seenKeys;
    for (const QString &base : bases) {
        // ".." is collapsed as text first, then links are resolved, so the test below sees where
        // the path really leads.
        const QString url = PathRules::canonicalPath(QDir::cleanPath(base + u'/' + trimmed));
        if (!isInside(url, resolvedRoot))
            continue;
        const QString key = keyBelow(url, resolvedRoot);
        if (key.isEmpty())
            continue;
        // Bases can coincide: for a holder in "/card/Songs" both the parent and the root are
        // "/card". The first occurrence stays, which keeps the order of trial.
        const QString folded = PathRules::cardPathKey(key);
        if (seenKeys.contains(folded))
            continue;
        seenKeys.insert(folded);
        result.append({url, key});
    }
    if (result.isEmpty())
        throw BrowseFileError::samplePathEscapesVersion(reference);
    return result;
}

std::optional<QString> findSample(const QString &reference, const QString &holder,
                                  const QString &root, const QString &resolvedRoot,
                                  CardPathResolver &tree)
{
    for (const SampleCandidate &candidate :
         sampleCandidates(reference, holder, root, resolvedRoot)) {
        const std::optional<QString> actual = tree.resolve(candidate.key);
        if (!actual)
            continue;
        // A folder link met on the way may lead out of the root.
        const QString file = PathRules::canonicalPath(resolvedRoot + u'/' + *actual);
        // A hit that leads out of the root does not end the search; the next candidate gets its
        // turn.
        if (isInside(file, resolvedRoot))
            return file;
    }
    return std::nullopt;
}

} // namespace quillo::BrowseFileService

namespace quillo::BrowseFileService {

namespace {

bool hasSongOrInstrumentSuffix(const QString &name)
{
    // suffix() is what follows the last dot, so "a.bak.M8S" counts and "a.m8s.bak" does not.
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == u"m8s" || suffix == u"m8i";
}

std::system_error systemError(int code, const QString &path)
{
    return std::system_error(code, std::generic_category(), path.toStdString());
}

void makeFolders(const QString &path)
{
    // mkpath also succeeds for a folder that exists already. It gives no error code, so EIO is
    // reported.
    if (!QDir().mkpath(path))
        throw systemError(EIO, path);
}

void copyFile(const QString &from, const QString &to)
{
    makeFolders(QFileInfo(to).path());
    const QFileInfo info(from);
    if (info.isDir()) {
        // The folder is made before its entries are listed, so an empty one is copied too. The
        // recursion then takes each entry with its own name.
        makeFolders(to);
        const QFileInfoList entries =
            QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QFileInfo &entry : entries)
            copyFile(entry.filePath(), to + u'/' + entry.fileName());
        return;
    }
    FileOps::copyFile(from, to);
}

} // namespace

QString relativePath(const QString &source, const QString &root)
{
    PathRules::checkUtf8Names(source);
    const QString resolvedRoot = PathRules::canonicalPath(root);
    const QString resolvedSource = PathRules::canonicalPath(source);
    // isInside accepts the root itself, whose relative path would be empty, hence the second test.
    // Containment comes before existence, so a missing file outside the root is reported as
    // outside.
    if (!isInside(resolvedSource, resolvedRoot) ||
        QDir::cleanPath(resolvedSource) == QDir::cleanPath(resolvedRoot))
        throw BrowseFileError::sourceOutsideVersion();
    if (!QFileInfo::exists(resolvedSource))
        throw BrowseFileError::sourceMissing(source);
    const QString cleanRoot = QDir::cleanPath(resolvedRoot);
    // With root "/mnt/card" the cut is at 9 + 1, leaving "Songs/a.m8s" of "/mnt/card/Songs/a.m8s".
    // The root "/" already ends in its slash, so nothing is added.
    return QDir::cleanPath(resolvedSource).mid(cleanRoot.size() + (cleanRoot == u"/" ? 0 : 1));
}

QList<ReferencingFile> referencingFiles(const QString &folder, const QString &prefix,
                                        std::stop_token stop)
{
    const QByteArray encoded = QFile::encodeName(folder);
    DIR *dir = ::opendir(encoded.constData());
    if (!dir)
        throw systemError(errno, folder);
    QList<ReferencingFile> result;
    // A stop, a failed stat or an error from a nested folder leaves the loop by exception; the
    // handle is closed on that way too.
    try {
        while (const dirent *entry = ::readdir(dir)) {
            throwIfStopped(stop);
            // This also drops "." and "..", which would make the recursion endless.
            if (entry->d_name[0] == '.')
                continue;
            struct stat facts {
            };
            // Links are described as links, so they are neither folder nor regular file below and
            // are passed over; a link to a parent folder cannot cause a loop.
            if (::fstatat(::dirfd(dir), entry->d_name, &facts, AT_SYMLINK_NOFOLLOW) != 0)
                throw systemError(errno, folder + u'/' + QFile::decodeName(entry->d_name));
            const QString name = QFile::decodeName(entry->d_name);
            const QString path = prefix.isEmpty() ? name : prefix + u'/' + name;
            if (S_ISDIR(facts.st_mode))
                result.append(referencingFiles(folder + u'/' + name, path, stop));
            else if (S_ISREG(facts.st_mode) && hasSongOrInstrumentSuffix(name))
                result.append({path, facts.st_size == 0});
        }
    } catch (...) {
        ::closedir(dir);
        throw;
    }
    ::closedir(dir);
    return result;
}

SampleUsageIndex buildSampleIndex(const QString &root, std::stop_token stop)
{
    const QString resolvedRoot = QDir::cleanPath(PathRules::canonicalPath(root));
    return buildSampleIndex(resolvedRoot, referencingFiles(resolvedRoot, {}, stop), stop);
}

namespace {

// buildSampleIndex: each unreadable file goes to `unreadable` when it is given, else is thrown.
SampleUsageIndex sampleIndex(const QString &root, const QList<ReferencingFile> &files,
                             QStringList *unreadable, std::stop_token stop)
{
    const QString resolvedRoot = QDir::cleanPath(PathRules::canonicalPath(root));
    SampleUsageIndex index;
    for (const ReferencingFile &file : files) {
        throwIfStopped(stop);
        const QString url = QDir::cleanPath(resolvedRoot + u'/' + file.relativePath);
        // An empty file is skipped before parsing, so it neither adds uses nor counts as
        // unreadable.
        if (file.isEmpty)
            continue;
        QStringList references;
        bool read = true;
        if (QFileInfo(url).suffix().toLower() == u"m8i") {
            try {
                if (const std::optional<QString> path = M8SongParser::readInstrument(url))
                    references << *path;
            } catch (const M8SongParser::InstrumentError &error) {
                // A file that turns out not to be an instrument counts as read, with no
                // references. Other kinds of error make it unreadable.
                read = error.kind() == M8SongParser::InstrumentError::Kind::notAnInstrument;
            }
        } else if (const std::optional<M8SongMetadata> song = M8SongParser::songMetadata(url)) {
            references = song->samplePaths;
        } else {
            read = false;
        }
        if (!read) {
            if (!unreadable)
                throw BrowseFileError::invalidSong(url);
            unreadable->append(url);
            continue;
        }
        for (const QString &reference : std::as_const(references)) {
            // All candidates are entered, not just the one that exists, so a sample is found as
            // used under any place the reference may mean. An exception from sampleCandidates ends
            // the build even when `unreadable` is given.
            for (const SampleCandidate &candidate :
                 sampleCandidates(reference, url, resolvedRoot, resolvedRoot)) {
                QStringList &users = index[PathRules::cardPathKey(candidate.key)];
                // Files are handled one after another, so a repeat within one song can only be the
                // last entry: a song naming the same sample twice is listed once.
                if (users.isEmpty() || users.last() != url)
                    users.append(url);
            }
        }
    }
    return index;
}

} // namespace

SampleUsageIndex buildSampleIndex(const QString &root, const QList<ReferencingFile> &files,
                                  std::stop_token stop)
{
    return sampleIndex(root, files, nullptr, std::move(stop));
}

SampleUsageIndex buildSampleIndex(const QString &root, const QList<ReferencingFile> &files,
                                  QStringList &unreadable, std::stop_token stop)
{
    return sampleIndex(root, files, &unreadable, std::move(stop));
}

QString dragExport(const QString &song, const QStringList &samplePaths, const QString &root,
                   const QString &parent)
{
    // Done before the folder is made, so a song outside the root leaves nothing to clean up.
    const QString songPath = relativePath(song, root);
    const QString folder = parent + QStringLiteral("/m8drag-") +
                           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // mkdir, unlike mkpath, fails when the folder exists or `parent` is missing. The cleanup below
    // therefore removes just a folder made here.
    if (!QDir().mkdir(folder))
        throw systemError(errno ? errno : EIO, folder);
    try {
        copyFile(song, folder + u'/' + songPath);
        const QString resolvedRoot = QDir::cleanPath(PathRules::canonicalPath(root));
        CardPathResolver tree(resolvedRoot);
        QSet<QString> copied;
        for (const QString &reference : samplePaths) {
            const std::optional<QString> found =
                findSample(reference, song, root, resolvedRoot, tree);
            if (!found)
                throw BrowseFileError::sampleMissing(reference);
            const std::optional<QString> cardPath = PathRules::cardRelativePath(*found, root);
            if (!cardPath)
                throw BrowseFileError::samplePathEscapesVersion(reference);
            QString relative = *cardPath;
            while (relative.startsWith(u'/'))
                relative.remove(0, 1);
            if (relative.isEmpty())
                throw BrowseFileError::samplePathEscapesVersion(reference);
            // The key comes from the file found, not from the reference, so two spellings that
            // lead to the same file cause one copy.
            if (copied.contains(PathRules::cardPathKey(*cardPath)))
                continue;
            copied.insert(PathRules::cardPathKey(*cardPath));
            copyFile(*found, folder + u'/' + relative);
        }
    } catch (...) {
        // Errors of the cleanup are ignored so that the caller gets the exception that caused it.
        FileOps::removeItemIgnoringErrors(folder);
        throw;
    }
    return folder;
}

} // namespace quillo::BrowseFileService
