/*
 * Unpacks an archive or a disk image into a folder tree, choosing the reader by the source's file
 * extension. Each reader yields entries with a path from the archive, and Writer turns such a path
 * into a cleaned, unique place below its root, creating parent folders on the way. Writer
 * remembers the folders it made and the names it gave out, so one Writer has to serve a whole run.
 * Entries that are passed over come back as a tally by reason, while errors are thrown and leave
 * what was already written in place.
 */
#include "chip/ArchiveFormats.h"

#include "chip/AmigaDisk.h"
#include "chip/ChipTuneService.h"
#include "chip/UnpackHelper.h"
#include "chip/ZipArchive.h"
#include "core/FileOps.h"
#include "core/PathRules.h"
#include "core/RegularFile.h"
#include "core/UnicodeText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <sys/stat.h>

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace quillo::ArchiveService {

namespace {

[[noreturn]] void damaged()
{
    throw Failure(QString::fromLatin1(kDamagedText));
}

[[noreturn]] void throwErrno(int error, const char *what)
{
    throw std::system_error(error, std::generic_category(), what);
}

// The user-perceived characters of `text`.
std::vector<QString> characters(const QString &text)
{
    std::vector<QString> result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        result.push_back(text.mid(start, end - start));
        start = end;
    }
    return result;
}

qsizetype utf8Size(const QString &text)
{
    return text.toUtf8().size();
}

// `text` cut by whole characters from its end to fewer than kNameByteLimit bytes.
QString cutToBound(const QString &text)
{
    // The limit itself is already too long: a text of exactly kNameByteLimit bytes loses its last
    // character.
    if (utf8Size(text) < kNameByteLimit)
        return text;
    std::vector<QString> chars = characters(text);
    qsizetype bytes = utf8Size(text);
    while (!chars.empty() && bytes >= kNameByteLimit) {
        bytes -= utf8Size(chars.back());
        chars.pop_back();
    }
    QString result;
    for (const QString &c : chars)
        result += c;
    return result;
}

// "stem suffix" within the bound: the stem loses characters first, then the end goes.
QString fitted(const QString &stem, const QString &suffix)
{
    // The suffix is kept whole as long as shortening the stem is enough. If the suffix alone
    // reaches the limit, the stem ends up empty and cutToBound() trims the suffix from its end,
    // which leaves the number at its front for last.
    std::vector<QString> chars = characters(stem);
    qsizetype bytes = utf8Size(stem) + utf8Size(suffix);
    while (!chars.empty() && bytes >= kNameByteLimit) {
        bytes -= utf8Size(chars.back());
        chars.pop_back();
    }
    QString result;
    for (const QString &c : chars)
        result += c;
    return cutToBound(result + suffix);
}

// Owns one open descriptor.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The folder at `names` below `root`, opened one level at a time without following a link.
int openFolder(const QString &root, const QStringList &names)
{
    // One descriptor is held at a time, and the last one passes to the caller, who has to close
    // it.
    int fd = ::open(QFile::encodeName(root).constData(), kFolderFlags);
    if (fd < 0)
        throwErrno(errno, "open");
    for (const QString &name : names) {
        const int next = ::openat(fd, QFile::encodeName(name).constData(), kFolderFlags);
        // Saved before close(), which may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (next < 0)
            throwErrno(error, "openat");
        fd = next;
    }
    return fd;
}

void writeNewFile(const QString &path, const QByteArray &contents)
{
    // O_EXCL makes an existing file or link an error instead of overwriting it. If a later write
    // fails, the descriptor is closed but the partial file stays.
    const Descriptor file(::open(QFile::encodeName(path).constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.get() < 0)
        throwErrno(errno, "open");
    const char *data = contents.constData();
    qsizetype left = contents.size();
    while (left > 0) {
        // write() may take fewer bytes than offered, so the loop moves on by what was really
        // written.
        const ssize_t written = ::write(file.get(), data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(errno, "write");
        }
        data += written;
        left -= written;
    }
}

void writeDiskImage(const QByteArray &image, Writer &writer)
{
    // The whole image is decoded before the first file is written, so a damaged one throws with
    // nothing created.
    for (const AmigaDisk::Entry &entry : AmigaDisk::read(image)) {
        if (entry.isDirectory) {
            writer.folder(entry.path);
            continue;
        }
        const QString destination = writer.filePath(entry.path);
        if (!destination.isEmpty())
            writeNewFile(destination, entry.contents);
    }
}

// At most the limit and one byte more, so a file that is larger is seen without reading it all.
QByteArray readDiskFile(const QString &path)
{
    struct stat status {
    };
    const Descriptor file(
        RegularFile::openForReading(QFile::encodeName(path).constData(), 0, status));
    if (file.get() < 0)
        throwErrno(errno, "open");
    // An oversized file is refused before the buffer is allocated; the check after the loop
    // catches one that grew since it was opened.
    if (status.st_size > kDiskImageLimit)
        throw AmigaDisk::Failure::notAnAmigaDiskImage();
    QByteArray data(kDiskImageLimit + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < data.size()) {
        const ssize_t got = ::read(file.get(), data.data() + filled, size_t(data.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(errno, "read");
        }
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > kDiskImageLimit)
        throw AmigaDisk::Failure::notAnAmigaDiskImage();
    data.truncate(filled);
    return data;
}

SkippedTally fillZip(const QString &source, Writer &writer)
{
    const ZipArchive::FileSource archive(source);
    ZipArchive::Directory directory = ZipArchive::readDirectory(archive);
    for (const ZipArchive::Entry &entry : directory.entries) {
        if (entry.isDirectory) {
            writer.folder(entry.path);
            continue;
        }
        const QString destination = writer.filePath(entry.path);
        // The destination is empty when nothing usable is left of the entry's path, such as "..",
        // and the entry is then dropped without being counted.
        if (!destination.isEmpty())
            ZipArchive::extract(entry, archive, destination);
    }
    return std::move(directory.skipped);
}

SkippedTally moveUnpacked(const std::vector<UnpackHelper::Entry> &entries, Writer &writer)
{
    SkippedTally skipped;
    for (const UnpackHelper::Entry &entry : entries) {
        switch (entry.kind) {
        case UnpackHelper::Entry::Kind::file: {
            // The helper wrote a regular file under this number, or the listing is wrong.
            struct stat status {
            };
            if (::lstat(QFile::encodeName(entry.file).constData(), &status) != 0 ||
                !S_ISREG(status.st_mode))
                damaged();
            const QString destination = writer.filePath(entry.path);
            // The unpacked file stays in the scratch folder and is deleted with it.
            if (destination.isEmpty())
                break;
            // A rename cannot cross file systems, so the scratch folder and the writer's root need
            // to share one. An existing destination is an error, not replaced.
            if (const int error = FileOps::renameExclusive(entry.file, destination))
                throwErrno(error, "rename");
            break;
        }
        case UnpackHelper::Entry::Kind::folder:
            writer.folder(entry.path);
            break;
        // Links are counted but not recreated, so none of them can redirect a later path.
        case UnpackHelper::Entry::Kind::link:
            ++skipped[QString::fromLatin1(ZipArchive::kSkippedLink)];
            break;
        case UnpackHelper::Entry::Kind::unsupported:
            ++skipped[QString::fromLatin1(ZipArchive::kSkippedUnsupportedMethod)];
            break;
        }
    }
    return skipped;
}

SkippedTally fillLHA(const QString &source, Writer &writer, const QString &archivesFolder,
                     const ChipTuneService &service)
{
    // The random part of the name keeps simultaneous runs from sharing a scratch folder.
    const QString scratch = QDir(archivesFolder)
                                .filePath(QStringLiteral(".partial-") +
                                          QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (::mkdir(QFile::encodeName(scratch).constData(), 0700) != 0)
        throwErrno(errno, "mkdir");
    try {
        SkippedTally skipped =
            moveUnpacked(UnpackHelper::extractLHA(service, source, scratch), writer);
        FileOps::removeItemIgnoringErrors(scratch);
        return skipped;
    } catch (...) {
        // Runs for any exception, so a failed unpacking leaves no scratch folder behind; the error
        // then reaches the caller unchanged.
        FileOps::removeItemIgnoringErrors(scratch);
        throw;
    }
}

} // namespace

// Parts are dropped, not resolved: "a", "..", "", "b" becomes "a", "b" and not just "b".
QStringList safeComponents(const QStringList &components)
{
    QStringList result;
    for (const QString &component : components) {
        if (!component.isEmpty() && component != u"." && component != u"..")
            result.append(component);
    }
    return result;
}

bool hasControlCharacter(const QString &text)
{
    // Works on whole code points, since a character beyond the 16-bit range would otherwise be
    // judged by its two surrogates.
    for (const char32_t scalar : text.toUcs4()) {
        if (QChar::category(scalar) == QChar::Other_Control || UnicodeText::hidesInName(scalar))
            return true;
    }
    return false;
}

// A character containing a forbidden scalar is replaced as a whole by one underscore, so "AC/DC:
// Live" becomes "AC_DC_ Live". The length is cut last, and a name left empty becomes "_".
QString safeName(const QString &name)
{
    QString cleaned;
    for (const QString &c : characters(name)) {
        if (c == u"/" || c == u":" || hasControlCharacter(c))
            cleaned += u'_';
        else
            cleaned += c;
    }
    cleaned = cutToBound(cleaned);
    return cleaned.isEmpty() ? QStringLiteral("_") : cleaned;
}

Writer::Writer(const QString &root) : m_root(QDir::cleanPath(root))
{
    // The empty path stands for the root; this is the entry where the recursion in folder() ends.
    m_folders.insert(QStringList(), m_root);
    m_taken[m_root].insert(QString::fromLatin1(kSkippedFileName));
}

// Names are compared in lower case, so they stay distinct on a file system that ignores case:
// after "Song.mod", "song.MOD" becomes "song 2.MOD". The name counts as taken from here on, even
// if its file is never written.
QString Writer::uniqueName(const QString &name, const QString &folder)
{
    QSet<QString> &used = m_taken[folder];
    // A leading dot does not start an extension: ".info" is all stem, and its duplicate becomes
    // ".info 2".
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot + 1) : QString();
    QString candidate = name;
    for (int n = 2; used.contains(candidate.toLower()); ++n) {
        QString suffix = u' ' + QString::number(n);
        if (!extension.isEmpty())
            suffix += u'.' + extension;
        candidate = fitted(stem, suffix);
    }
    used.insert(candidate.toLower());
    return candidate;
}

namespace {

// `folder`/`name`, which must name something inside `folder` below `root`.
QString joinInside(const QString &root, const QString &folder, const QString &name)
{
    const QString joined = folder + u'/' + name;
    // A last check behind safeName(): a slash, or a part such as ".." that cleanPath() would
    // resolve, is treated as a damaged archive.
    if (name.contains(u'/') || !PathRules::isAtOrBelow(joined, root) ||
        QDir::cleanPath(joined) != joined)
        damaged();
    return joined;
}

} // namespace

QString Writer::folder(const QStringList &path)
{
    const QStringList components = safeComponents(path);
    // Checked before the recursion below, which is therefore bounded by the same limit.
    if (components.size() > kMaxFolderDepth)
        damaged();
    // The key is the path as the archive spells it, the value the folder on disk. An empty path is
    // found here too, so last() below has a part to read.
    if (const auto known = m_folders.constFind(components); known != m_folders.cend())
        return *known;
    const QString parent = folder(components.first(components.size() - 1));
    const QString name = uniqueName(safeName(components.last()), parent);
    const QString created = joinInside(m_root, parent, name);

    // Taken from the disk path, as its folders may have been renamed: with root "/x/r", the parent
    // "/x/r/a 2/b" gives "a 2" and "b".
    const QStringList parentNames =
        parent == m_root ? QStringList() : parent.mid(m_root.size() + 1).split(u'/');
    // Creating the folder relative to this descriptor means that a link put in place of a parent
    // is not followed.
    const Descriptor parentFolder(openFolder(m_root, parentNames));
    if (::mkdirat(parentFolder.get(), QFile::encodeName(name).constData(), 0777) != 0)
        throwErrno(errno, "mkdirat");
    m_folders.insert(components, created);
    return created;
}

// Creates the parent folders but not the file, and reserves its name. Call it once per entry, as a
// second call for the same path returns a numbered name.
QString Writer::filePath(const QStringList &path)
{
    const QStringList components = safeComponents(path);
    if (components.isEmpty())
        return {};
    const QString parent = folder(components.first(components.size() - 1));
    return joinInside(m_root, parent, uniqueName(safeName(components.last()), parent));
}

SkippedTally fill(const QString &source, Writer &writer, const QString &archivesFolder,
                  const ChipTuneService &service)
{
    const QString extension = QFileInfo(source).suffix().toLower();
    if (extension == u"zip")
        return fillZip(source, writer);
    if (extension == u"lha" || extension == u"lzh")
        return fillLHA(source, writer, archivesFolder, service);
    QByteArray image;
    if (extension == u"dms") {
        image = UnpackHelper::run(service, {QStringLiteral("dms"), source},
                                  UnpackHelper::kDMSTimeout, UnpackHelper::kDMSOutputCap);
    } else {
        // Any other extension is read as a plain disk image, whose exact size AmigaDisk::read()
        // checks. For "adz" the limit applies twice, to the compressed file and to what it expands
        // to.
        image = readDiskFile(source);
        if (extension == u"adz")
            image = ZipArchive::gunzip(image, kDiskImageLimit);
    }
    writeDiskImage(image, writer);
    // Disk images have no skipped entries to report.
    return {};
}

} // namespace quillo::ArchiveService
