/*
 * Makes, finds and clears the folders under "<set>/Replaced" that hold replaced card files. make()
 * and foldersOf() share one name format, stamp plus the first eight digits of the id, so a change
 * to one must be made in the other. State lives only on the disk, and links are checked with lstat
 * or left out of listings, so that nothing outside the set is removed through one.
 */
#include "edits/ReplacedFolder.h"

#include "core/FileOps.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include <sys/stat.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace quillo::ReplacedFolder {

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

[[noreturn]] void throwErrno(int error, const QString &path)
{
    throw std::system_error(error, std::generic_category(), path.toStdString());
}

// Removes the empty folders at and below `folder` (links are left alone, and count as
// content); true when `folder` itself went.
bool pruneEmpty(const QString &folder)
{
    // A folder that cannot be opened counts as not empty, which keeps it and each folder above it.
    DIR *dir = ::opendir(encoded(folder).constData());
    if (!dir)
        return false;
    bool empty = true;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat info;
        // The order matters: only a real folder is descended into, and it stops counting as
        // content once the recursive call has removed it. The loop goes on after content is found,
        // so empty siblings are pruned too.
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(info.st_mode) || !pruneEmpty(folder + u'/' + QFile::decodeName(name)))
            empty = false;
    }
    ::closedir(dir);
    // rmdir refuses a folder with content, so a file that arrives after the listing keeps its
    // folder.
    return empty && ::rmdir(encoded(folder).constData()) == 0;
}

} // namespace

Error::Error(Kind kind, QString payload)
    : UserFacingError(kind == Kind::linked
                          ? QStringLiteral("symlink in target path: ") + payload
                          : QStringLiteral("invalid path: no free folder name in ") + payload),
      m_kind(kind), m_payload(std::move(payload))
{}

QString make(const QString &setFolderURL, const QUuid &id, const QDateTime &date)
{
    const QString replaced = QDir::cleanPath(setFolderURL) + QStringLiteral("/Replaced");
    FileOps::makePath(replaced);
    struct stat info;
    // lstat looks at the name itself; stat would follow a link and let the kept copies land
    // wherever it points.
    if (::lstat(encoded(replaced).constData(), &info) != 0)
        throwErrno(errno, replaced);
    if (S_ISLNK(info.st_mode))
        throw Error(Error::Kind::linked, QStringLiteral("Replaced"));
    if (!S_ISDIR(info.st_mode))
        throwErrno(ENOTDIR, replaced);
    // An id starting 1A2B3C4D at 10:05 on 1 January 2024 gives "2024-01-01 10.05 1a2b3c4d", and a
    // second folder in that minute gets " 2" at the end. The C locale keeps the digits plain, as
    // the pattern in foldersOf() expects.
    const QString base = QLocale::c().toString(date, QStringLiteral("yyyy-MM-dd HH.mm")) + u' ' +
                         id.toString(QUuid::WithoutBraces).left(8).toLower();
    for (int n = 1; n <= 99; ++n) {
        const QString folder = replaced + u'/' + (n == 1 ? base : base + u' ' + QString::number(n));
        // mkdir both tests and claims the name in one step, so two runs cannot be given the same
        // folder. Only EEXIST moves on to the next number; other errors end the search.
        if (::mkdir(encoded(folder).constData(), 0755) == 0)
            return folder;
        if (errno != EEXIST)
            throwErrno(errno, folder);
    }
    throw Error(Error::Kind::noFreeName, replaced);
}

bool removeIfEmpty(const QString &folder)
{
    struct stat info;
    if (::lstat(encoded(folder).constData(), &info) != 0)
        return errno == ENOENT;
    return S_ISDIR(info.st_mode) && pruneEmpty(folder);
}

QStringList foldersOf(const QString &setFolderURL, const QUuid &id)
{
    const QRegularExpression name(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d\.\d\d %1( \d{1,2})?$)")
                                      .arg(id.toString(QUuid::WithoutBraces).left(8).toLower()));
    const QDir replaced(QDir::cleanPath(setFolderURL) + QStringLiteral("/Replaced"));
    QStringList folders;
    // A missing "Replaced" gives an empty list. Sorting is by text, so stamps come oldest first,
    // but within one minute " 10" comes before " 2".
    for (const QString &entry :
         replaced.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name)) {
        if (name.match(entry).hasMatch())
            folders.append(replaced.filePath(entry));
    }
    return folders;
}

void removeLeftovers(const QString &setFolderURL)
{
    const QString replaced = QDir::cleanPath(setFolderURL) + QStringLiteral("/Replaced");
    struct stat info;
    if (::lstat(encoded(replaced).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    // Linked folders are not entered, as FollowSymlinks is not set. Hidden files are listed too,
    // so a temporary with a leading dot is found.
    QDirIterator files(replaced, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        if (FileOps::isCopyTemporary(files.fileName()) && !files.fileInfo().isSymLink())
            ::unlink(encoded(file).constData());
    }
    // Runs after the temporaries are gone, since a folder that held nothing else is empty only
    // now. "Replaced" itself stays, even when nothing is left in it.
    for (const QString &folder : QDir(replaced).entryList(QDir::Dirs | QDir::Hidden |
                                                          QDir::NoDotAndDotDot | QDir::NoSymLinks))
        removeIfEmpty(replaced + u'/' + folder);
}

} // namespace quillo::ReplacedFolder
