/*
 * Fills and prunes a folder of audio files, claiming names only through operations that refuse an
 * existing target, so a stored file is not overwritten. The two ways in create the folder,
 * sanitize the wanted name and walk numbered candidates until one can be claimed or, for copies,
 * reused. Pruning goes by modification time, which a reused copy has renewed so that it counts as
 * recent.
 */
#include "samples/GeneratedAudioStore.h"

#include "core/FileOps.h"
#include "edits/EditNames.h"
#include "platform/FileSystem.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace quillo {
namespace {

[[noreturn]] void throwErrno(int code, const QString &what, const QString &path)
{
    throw std::system_error(code, std::generic_category(),
                            (what + QLatin1Char(' ') + path).toStdString());
}

void makeFolder(const QString &folder)
{
    // mkpath tells only success or failure, so EACCES is reported whatever the cause.
    if (!QDir().mkpath(folder))
        throwErrno(EACCES, QStringLiteral("Could not create the folder"), folder);
}

// `safe` split at its extension: the last "." that does not begin the name.
std::pair<QString, QString> stemAndExtension(const QString &safe)
{
    // "take.1.wav" gives "take.1" and "wav"; ".wav" and "take." stay whole with an empty
    // extension.
    const qsizetype dot = safe.lastIndexOf(u'.');
    if (dot <= 0 || dot == safe.size() - 1)
        return {safe, QString()};
    return {safe.left(dot), safe.mid(dot + 1)};
}

// Creates `path` only when nothing is there, as a copy of `source`. False when something
// exists at `path`; other failures throw and leave nothing at `path`.
bool copyExclusive(const QString &source, const QString &path)
{
    try {
        FileOps::copyFile(source, path);
    } catch (const std::filesystem::filesystem_error &error) {
        // Only an occupied name is an expected outcome that lets the caller try the next one.
        if (error.code() == std::errc::file_exists)
            return false;
        throw;
    }
    return true;
}

bool sameContents(const QString &a, const QString &b)
{
    try {
        return FileOps::sameContents(a, b);
    } catch (const std::system_error &) {
        // A failed comparison counts as different, so importCopy moves on to another name instead
        // of reusing a file it could not check.
        return false;
    }
}

// Renames `from` to the first free candidate; returns it. Throws the rename's error.
template <typename Candidate>
QString renameIntoFirstFree(const QString &from, const Candidate &candidate, int &error)
{
    // Only EEXIST advances the number. Another failure returns an empty string with its code in
    // `error`, which lets adopt tell EXDEV from the rest.
    for (int n = 1;; ++n) {
        const QString to = candidate(n);
        error = FileSystem::renameExclusive(from, to);
        if (error == 0)
            return to;
        if (error != EEXIST)
            return QString();
    }
}

} // namespace

const GeneratedAudioStore &GeneratedAudioStore::shared()
{
    static const GeneratedAudioStore store(defaultDirectory());
    return store;
}

QString GeneratedAudioStore::defaultDirectory()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(dataHome) + QStringLiteral("/Quillo/Generated");
}

const QUuid &GeneratedAudioStore::folderID()
{
    static const QUuid id(QStringLiteral("3F9A61C2-75D0-4B8E-9E14-A27C58D0B6F3"));
    return id;
}

QString GeneratedAudioStore::adopt(const QString &path, const QString &name) const
{
    makeFolder(m_directory);
    const auto [stem, found] = stemAndExtension(sanitizedFileName(name));
    const QString ext = found.isEmpty() ? QStringLiteral("wav") : found;
    // For "kick.wav" this yields "kick.wav", "kick_2.wav", "kick_3.wav" and so on.
    const auto candidate = [&, stem = stem](int n) {
        return m_directory + u'/' + stem + (n == 1 ? QString() : u'_' + QString::number(n)) + u'.' +
               ext;
    };
    int error = 0;
    QString moved = renameIntoFirstFree(path, candidate, error);
    if (error == 0)
        return moved;
    if (error != EXDEV)
        throwErrno(error, QStringLiteral("Could not move"), path);

    // Another file system: a hidden copy in the folder, renamed into place, then the original
    // removed.
    const QString hidden = m_directory + QStringLiteral("/.adopting-") +
                           QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!copyExclusive(path, hidden))
        throwErrno(EEXIST, QStringLiteral("Could not create"), hidden);
    // The hidden copy lies in the target folder, so this rename stays within one file system and
    // the file appears under its final name complete. Numbering starts again at 1.
    moved = renameIntoFirstFree(hidden, candidate, error);
    if (error != 0) {
        FileOps::removeItemIgnoringErrors(hidden);
        throwErrno(error, QStringLiteral("Could not move"), path);
    }
    // An original that has already vanished counts as removed. On another failure the new copy is
    // withdrawn, leaving the audio only at `path`; errno is saved first because the cleanup may
    // change it.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
        const int code = errno;
        FileOps::removeItemIgnoringErrors(moved);
        throwErrno(code, QStringLiteral("Could not remove"), path);
    }
    return moved;
}

QString GeneratedAudioStore::importCopy(const QString &path, const QString &name) const
{
    makeFolder(m_directory);
    const QString safe = sanitizedFileName(name);
    const auto [stem, ext] = stemAndExtension(safe);
    for (int n = 1;; ++n) {
        const QString candidate =
            m_directory + u'/' +
            (n == 1 ? safe
                    : stem + u'_' + QString::number(n) + (ext.isEmpty() ? QString() : u'.' + ext));
        if (copyExclusive(path, candidate))
            return candidate;
        // If "kick.wav" holds other bytes but "kick_2.wav" holds these, "kick_2.wav" is returned.
        // A date that cannot be renewed does not prevent the reuse.
        if (sameContents(path, candidate)) {
            QFile file(candidate);
            if (file.open(QIODevice::ReadWrite))
                file.setFileTime(QDateTime::currentDateTimeUtc(),
                                 QFileDevice::FileModificationTime);
            return candidate;
        }
    }
}

int GeneratedAudioStore::pruneOlderThan(double ageSeconds, const QSet<QString> &keep) const
{
    const QDir folder(m_directory);
    if (!folder.exists())
        return 0;
    const QDateTime cutoff =
        QDateTime::currentDateTimeUtc().addMSecs(-static_cast<qint64>(ageSeconds * 1000));
    int deleted = 0;
    // Without QDir::Hidden, names starting with a dot are not listed, so a copy that adopt is
    // still making is left alone.
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo &entry : entries) {
        struct stat facts {
        };
        // lstat does not follow links, so a symbolic link is not taken for a regular file and
        // stays, as do folders.
        if (::lstat(QFile::encodeName(entry.filePath()).constData(), &facts) != 0 ||
            !S_ISREG(facts.st_mode))
            continue;
        // The match is textual: entries of `keep` must be absolute paths cleaned the same way.
        const QString cleaned = QDir::cleanPath(entry.absoluteFilePath());
        if (keep.contains(cleaned))
            continue;
        const QDateTime modified = QDateTime::fromMSecsSinceEpoch(
            static_cast<qint64>(facts.st_mtim.tv_sec) * 1000 + facts.st_mtim.tv_nsec / 1000000,
            Qt::UTC);
        // A file dated exactly at the cutoff stays, and a failed unlink is not counted.
        if (modified < cutoff && ::unlink(QFile::encodeName(entry.filePath()).constData()) == 0)
            ++deleted;
    }
    return deleted;
}

} // namespace quillo
