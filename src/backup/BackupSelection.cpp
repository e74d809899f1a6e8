// The selection of a selective backup, its rsync file list and the clearing of selected
// paths from the staging folder.
#include "backup/BackupOperation.h"
#include "core/CardPathResolver.h"
#include "core/FileOps.h"
#include "core/M8SongParser.h"
#include "core/PathRules.h"
#include "core/RsyncArguments.h"
#include "core/UnicodeText.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QUuid>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <system_error>
#include <unistd.h>

namespace quillo {

namespace {

using FileOps::fsPath;

namespace fs = std::filesystem;

const QString kSongsFolder = QStringLiteral("Songs");
const QString kSamplesFolder = QStringLiteral("Samples");

using PathSet = std::set<QString, UnicodeText::ScalarOrder>;

// The set's order carries over, so a list holds each path once and equal sets give equal lists.
QStringList listOf(const PathSet &paths)
{
    return QStringList(paths.begin(), paths.end());
}

// The song files below the card's Songs folder, card-relative. Files that rsync's exclusions
// skip (resource forks "._x.m8s", trashed songs) are left out: they are never copied, and
// reading them would only fail the selection.
QStringList songsOnCard(const QString &root, CardPathResolver &card)
{
    // The card's own spelling of the folder is used when it resolves; otherwise the plain name
    // stays, and a missing folder then fails as the iterator is opened below.
    const QString songsName = card.resolve(kSongsFolder).value_or(kSongsFolder);
    const fs::path songs = fsPath(root + u'/' + songsName);
    std::error_code error;
    fs::recursive_directory_iterator it(songs, error);
    if (error)
        throw BackupOperationError::message(
            QStringLiteral("Could not read selected Songs folder."));

    QStringList found;
    // A failed increment sets the error and turns the iterator into the end iterator, so the loop
    // simply stops. The check after the loop is what keeps a partial walk from passing as a
    // complete list.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path &path = it->path();
        if (QFile::decodeName(path.extension().native().c_str()).toLower() != u".m8s")
            continue;
        // The status is that of the entry itself, so a symbolic link named like a song is not a
        // regular file and is skipped, as is a folder with such a name.
        const fs::file_status status = it->symlink_status(error);
        if (error)
            throw fs::filesystem_error("Cannot read a song in the Songs folder", path, error);
        if (!fs::is_regular_file(status))
            continue;
        // Purely textual: with the root "/mnt/card", "/mnt/card/Songs/Live/a.m8s" becomes
        // "Songs/Live/a.m8s".
        const QString relative =
            songsName + u'/' + QFile::decodeName(path.lexically_relative(songs).native().c_str());
        if (!RsyncArguments::isExcludedFromRsync(relative))
            found.append(relative);
    }
    if (error)
        throw fs::filesystem_error("Cannot read the Songs folder", songs, error);
    return found;
}

} // namespace

// Returns the files to copy, the sample references not found and those judged unsafe, each sorted
// and without duplicates. Missing or unsafe samples are only reported, while an unreadable or
// unparsable song throws and ends the whole selection. With Samples chosen no song is opened: the
// files are just the chosen songs and the other two lists stay empty.
BackupOperation::Selection BackupOperation::computeSelection(const Request &request)
{
    const QString root = QDir::cleanPath(request.card.mountPath);
    CardPathResolver card(root);
    const bool songsChosen = request.selectedFolders.contains(kSongsFolder);
    const bool samplesChosen = request.selectedFolders.contains(kSamplesFolder);

    QStringList songs;
    for (const QString &song : request.selectedSongs) {
        validateRelativePath(song);
        // A song that does not resolve keeps its given path, so the readability check below can
        // name it in its error.
        songs.append(card.resolve(song).value_or(song));
    }
    if (request.card.kind == SDCard::Kind::m8 && songsChosen && !samplesChosen)
        songs += songsOnCard(root, card);

    PathSet files(songs.begin(), songs.end());
    PathSet skipped;
    PathSet unsafe;
    if (!samplesChosen) {
        QSet<QString> read;
        for (const QString &song : songs) {
            if (read.contains(song))
                continue; // chosen and found by the walk: read once
            read.insert(song);
            const QString path = root + u'/' + song;
            // Checked ahead of parsing so that a vanished song gets its own message instead of the
            // one about sample references.
            if (::access(QFile::encodeName(path).constData(), R_OK) != 0)
                throw BackupOperationError::message(
                    QStringLiteral("Selected song is no longer readable: ") + song);
            const std::optional<M8SongMetadata> metadata = M8SongParser::songMetadata(path);
            if (!metadata)
                throw BackupOperationError::message(
                    QStringLiteral("Cannot resolve sample references in ") + song +
                    QStringLiteral(". Use a full backup or include the Samples folder."));

            const ResolvedReferences samples =
                card.resolveReferences(metadata->samplePaths, metadata->rejectedSamplePaths);
            files.insert(samples.found.begin(), samples.found.end());
            skipped.insert(samples.missing.begin(), samples.missing.end());
            unsafe.insert(samples.unsafe.begin(), samples.unsafe.end());
        }
    }
    return {listOf(files), listOf(skipped), listOf(unsafe)};
}

void BackupOperation::validateRelativePath(const QString &path)
{
    if (!PathRules::isContainedRelativePath(path))
        throw BackupOperationError::message(
            QStringLiteral("Invalid relative file path in selection."));
}

// Each path is followed by a NUL, the last one too, so a name may contain a newline: "a" and "b"
// give four bytes. An invalid path throws before any file is created. The file stays on disk after
// the return; the caller gets its path.
QString BackupOperation::writeFileList(const QStringList &paths)
{
    QByteArray content;
    for (const QString &path : paths) {
        validateRelativePath(path);
        content += path.toUtf8();
        content += '\0';
    }
    const QString listPath = FileOps::privateTemporaryFolder() + QStringLiteral("/m8-files-") +
                             QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Nothing appears under the final name until commit succeeds, so a failed write leaves no
    // partial list there.
    QSaveFile file(listPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw BackupOperationError::message(QStringLiteral("Could not write the file list ") +
                                            listPath + QStringLiteral(": ") + file.errorString());
    return listPath;
}

// Deletes one selected path below the root, refusing if a folder on the way is a symbolic link,
// since the removal would then act outside the root. For "Songs/Live/a.m8s" it examines "Songs"
// and "Songs/Live"; the last component is left out because a link there is itself what gets
// removed. The root is not examined.
void BackupOperation::clearSelectedPath(const QString &path, const QString &root)
{
    validateRelativePath(path);
    const QStringList components = path.split(u'/', Qt::SkipEmptyParts);
    QString current = root;
    for (qsizetype i = 0; i + 1 < components.size(); ++i) {
        current += u'/' + components[i];
        struct stat st = {};
        // A folder that cannot be examined (missing, for one) is taken for no link.
        if (::lstat(QFile::encodeName(current).constData(), &st) == 0 && S_ISLNK(st.st_mode))
            throw BackupOperationError::message(
                QStringLiteral("A selected path traverses a symbolic link: ") + path);
    }
    const QString target = root + u'/' + components.join(u'/');
    struct stat st = {};
    // A target that is not there needs no clearing. As lstat looks at the link itself, a dangling
    // link still counts as present and is removed.
    if (::lstat(QFile::encodeName(target).constData(), &st) != 0)
        return;
    fs::remove_all(fsPath(target)); // removes a final link itself, never what it points to
}

} // namespace quillo
