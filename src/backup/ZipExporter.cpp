/*
 * Exports a folder as a ZIP archive and reads the result back before the export counts as done.
 * collect() lists the folder into items whose order is also the entry order; writeArchive() and
 * testArchive() both walk that list, so an index means the same entry in both. File data is read
 * only inside zip_close(), through fileSourceCallback(). That callback leaves read failures and
 * handler exceptions in the shared WriteContext, and writeArchive() throws them once libzip has
 * returned.
 */
#include "backup/ZipExporter.h"

#include "backup/Log.h"
#include "core/AtomicFileExport.h"
#include "core/Cancellation.h"
#include "core/PathRules.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace quillo {

namespace ZipExporter {

namespace {

namespace fs = std::filesystem;

QString errnoText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

QString zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // Copied into a QString before zip_error_fini(), which frees the text that the error object
    // holds.
    QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// One entry of the archive, in the order written.
struct Item {
    enum class Type { folder, file, link };
    Type type = Type::file;
    QByteArray path;       // on disk
    QByteArray name;       // in the archive; folders end in "/"
    QByteArray linkTarget; // for links: the stored text, kept alive until the archive is closed
    qint64 size = 0;
    mode_t mode = 0;
    time_t modified = 0;
};

// Lists `folder` depth first with its entries in byte order; links are not followed.
void collect(const QByteArray &folder, const QByteArray &name, std::vector<Item> &items,
             qint64 &fileBytes, const std::stop_token &stop)
{
    std::vector<QByteArray> children;
    std::error_code error;
    // The whole folder is read before any recursion, so just one directory is open at a time
    // however deep the tree is. Errors from opening or advancing end the loop and are thrown
    // below, so a partial listing is not taken for a full one.
    for (fs::directory_iterator it(fs::path(folder.toStdString()), error), end; !error && it != end;
         it.increment(error))
        children.push_back(QByteArray::fromStdString(it->path().filename().native()));
    if (error)
        throw Error::readFailed(QFile::decodeName(name), QString::fromStdString(error.message()));
    // The file system's own order is arbitrary; sorting gives the same entry order for the same
    // names.
    std::sort(children.begin(), children.end());

    for (const QByteArray &child : children) {
        throwIfStopped(stop);
        Item item;
        item.path = folder + '/' + child;
        item.name = name + child;
        struct stat status {
        };
        // lstat describes a link itself, which keeps links from being followed into other folders
        // or into loops.
        if (::lstat(item.path.constData(), &status) != 0)
            throw Error::readFailed(QFile::decodeName(item.name), errnoText(errno));
        item.mode = status.st_mode;
        item.modified = status.st_mtim.tv_sec;
        if (S_ISDIR(status.st_mode)) {
            item.type = Item::Type::folder;
            item.name += '/';
            // Copied because `item` is moved from next, and a reference into `items` would dangle
            // when the recursion grows the vector. The folder is added before its children, so its
            // entry comes first.
            const QByteArray path = item.path;
            const QByteArray folderName = item.name;
            items.push_back(std::move(item));
            collect(path, folderName, items, fileBytes, stop);
        } else if (S_ISREG(status.st_mode)) {
            item.type = Item::Type::file;
            item.size = status.st_size;
            // The sum of the listed file sizes becomes the basis of the progress total; links and
            // folders add nothing.
            fileBytes += status.st_size;
            items.push_back(std::move(item));
        } else if (S_ISLNK(status.st_mode)) {
            item.type = Item::Type::link;
            // readlink adds no terminating zero and returns the length, to which the buffer is
            // cut. A link text "a/b" reports size 3, gets 4 bytes and is cut back to 3. Some file
            // systems report size 0 for links, hence PATH_MAX.
            QByteArray target(status.st_size > 0 ? status.st_size + 1 : PATH_MAX, '\0');
            const ssize_t length = ::readlink(item.path.constData(), target.data(),
                                              static_cast<size_t>(target.size()));
            if (length < 0)
                throw Error::readFailed(QFile::decodeName(item.name), errnoText(errno));
            target.truncate(length);
            item.linkTarget = target;
            items.push_back(std::move(item));
        } else {
            // Sockets, pipes and devices get no entry, and the export goes on without them.
            qCWarning(lcBackup) << "ZIP export skips the special file" << item.path;
        }
    }
}

// Counts processed bytes and reports them at most about a thousand times.
class ProgressCounter
{
public:
    // A total of 5,000,000 bytes gives a step of 5,000; totals below 2,000 give a step of 1, never
    // 0.
    ProgressCounter(const Progress &onProgress, qint64 total)
        : m_onProgress(onProgress), m_total(total), m_step(std::max<qint64>(total / 1000, 1))
    {
        // Tells the handler the total before any byte is processed, and is the only report when
        // the total is 0.
        report(0);
    }

    void advance(qint64 bytes)
    {
        m_done += bytes;
        // Capped because a file that grew after the listing can deliver more bytes than were
        // counted.
        const qint64 shown = std::min(m_done, m_total);
        // The total is reported even when less than a step is left, and no value is reported twice
        // in a row.
        if (shown != m_reported && (shown - m_reported >= m_step || shown == m_total))
            report(shown);
    }

private:
    void report(qint64 done)
    {
        m_reported = done;
        if (m_onProgress)
            m_onProgress(done, m_total);
    }

    // Held by reference, so the handler must outlive the counter.
    const Progress &m_onProgress;
    qint64 m_total;
    qint64 m_step;
    qint64 m_done = 0;
    qint64 m_reported = -1;
};

// What the archive writer shares with the file sources while it closes the archive.
struct WriteContext {
    std::stop_token stop;
    // Must be set before the archive is closed; the read callback uses it without a check.
    ProgressCounter *progress = nullptr;
    std::optional<Error> readFailure;     // the first file that could not be read
    std::exception_ptr progressException; // thrown by the progress handler
};

// A file of the folder as a libzip source: opened only when libzip reads it, never through
// a link, and read in the chunks libzip asks for, so cancellation and progress follow the
// bytes.
struct FileSource {
    const Item *item = nullptr;
    WriteContext *context = nullptr;
    int fd = -1;
    zip_error_t error{};

    FileSource() { zip_error_init(&error); }
    ~FileSource() { zip_error_fini(&error); }
    // libzip keeps the address of this object as its user data, so a copy would share the
    // descriptor without being known to libzip.
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;

    // Sets the error libzip will ask for and keeps the first failure with its file name, which
    // libzip's own error does not carry. The -1 is what the callback returns to signal failure.
    zip_int64_t fail(int zipCode, int systemError)
    {
        zip_error_set(&error, zipCode, systemError);
        if (!context->readFailure)
            context->readFailure =
                Error::readFailed(QFile::decodeName(item->name), errnoText(systemError));
        return -1;
    }

    void closeFile()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// Serves libzip's requests for one file. It is called from C code, so errors leave it as return
// values and stored state, not as exceptions.
zip_int64_t fileSourceCallback(void *userdata, void *data, zip_uint64_t length,
                               zip_source_cmd_t command)
{
    auto *source = static_cast<FileSource *>(userdata);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        // Closes a descriptor still open from an earlier round, so that opening again does not
        // leak it.
        source->closeFile();
        // With O_NOFOLLOW the open fails if a link has taken the file's place since the listing.
        source->fd = ::open(source->item->path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        return source->fd < 0 ? source->fail(ZIP_ER_OPEN, errno) : 0;
    case ZIP_SOURCE_READ: {
        WriteContext &context = *source->context;
        if (context.stop.stop_requested()) {
            zip_error_set(&source->error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        ssize_t count = 0;
        // A read interrupted by a signal before any data arrived is repeated rather than treated
        // as a failure.
        do {
            count = ::read(source->fd, data, std::min<zip_uint64_t>(length, SSIZE_MAX));
        } while (count < 0 && errno == EINTR);
        if (count < 0)
            return source->fail(ZIP_ER_READ, errno);
        // The progress handler may throw. The exception is kept here, the read ends as cancelled,
        // and writeArchive() rethrows it after zip_close() has returned.
        try {
            context.progress->advance(count);
        } catch (...) {
            context.progressException = std::current_exception();
            zip_error_set(&source->error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        return count;
    }
    case ZIP_SOURCE_CLOSE:
        source->closeFile();
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *status = static_cast<zip_stat_t *>(data);
        zip_stat_init(status);
        // Only size and time are marked as known; both come from the listing, not from a new look
        // at the file.
        status->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        status->size = static_cast<zip_uint64_t>(source->item->size);
        status->mtime = source->item->modified;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
        // Only the descriptor is released; the FileSource itself belongs to the `sources` list of
        // writeArchive().
        source->closeFile();
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // The list of commands has variable length and must end in -1.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// A non-zero result makes zip_close() give up, which also covers the time between file reads.
int cancelCallback(zip_t *, void *userdata)
{
    return static_cast<WriteContext *>(userdata)->stop.stop_requested() ? 1 : 0;
}

struct ArchiveCloser {
    // Drops the archive without writing its pending changes, as needed on the paths that leave by
    // an exception.
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

// Bytes that are not valid UTF-8 turn into replacement characters and fail the round trip: a lone
// 0xFF comes back as three bytes. Such a name is not marked as UTF-8.
zip_flags_t nameEncoding(const QByteArray &name)
{
    const bool utf8 = QString::fromUtf8(name).toUtf8() == name;
    return utf8 ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_GUESS;
}

// The Unix mode goes into the upper 16 bits, the DOS attributes into the lower. A folder with mode
// 0755 gives 0x41ED, shifted to 0x41ED0000, and with the directory bit 0x41ED0010.
zip_uint32_t externalAttributes(const Item &item)
{
    constexpr zip_uint32_t kDosDirectory = 0x10;
    switch (item.type) {
    case Item::Type::folder:
        return ((S_IFDIR | (item.mode & 07777)) << 16) | kDosDirectory;
    case Item::Type::file:
        return (S_IFREG | (item.mode & 07777)) << 16;
    case Item::Type::link:
        return (S_IFLNK | 0777) << 16;
    }
    return 0;
}

// Adds the entries first and lets zip_close() do the actual reading and writing. The sources point
// into `items` and `context`, so neither may change or go away before that call is over.
void writeArchive(const QString &temporary, const std::vector<Item> &items, WriteContext &context)
{
    // Declared before the archive: discarding the archive frees the sources, which still
    // use their states.
    std::vector<std::unique_ptr<FileSource>> sources;
    int openError = 0;
    // ZIP_EXCL makes this fail when the file already exists, so nothing may have been created at
    // the temporary path.
    Archive archive(
        zip_open(QFile::encodeName(temporary).constData(), ZIP_CREATE | ZIP_EXCL, &openError));
    const QString folder = QFileInfo(temporary).absolutePath();
    if (!archive) {
        const int systemError = errno;
        // errno is passed on only when libzip reports a failed open; with 0, writeFailed() uses
        // its general text and libzip's reason.
        throw Error::writeFailed(folder, openError == ZIP_ER_OPEN ? systemError : 0,
                                 zipErrorText(openError));
    }

    // The system's errno behind libzip's last error, or 0.
    auto systemError = [&archive] {
        zip_error_t *error = zip_get_error(archive.get());
        return zip_error_system_type(error) == ZIP_ET_SYS ? zip_error_code_system(error) : 0;
    };
    auto addFailed = [&] {
        return Error::writeFailed(folder, systemError(),
                                  QString::fromUtf8(zip_strerror(archive.get())));
    };
    for (const Item &item : items) {
        zip_int64_t index = -1;
        const zip_flags_t encoding = nameEncoding(item.name);
        if (item.type == Item::Type::folder) {
            index = zip_dir_add(archive.get(), item.name.constData(), encoding);
        } else {
            zip_source_t *source = nullptr;
            if (item.type == Item::Type::file) {
                auto fileSource = std::make_unique<FileSource>();
                // Set before the source is created, because libzip may call the callback from then
                // on.
                fileSource->item = &item;
                fileSource->context = &context;
                source = zip_source_function(archive.get(), fileSourceCallback, fileSource.get());
                if (source)
                    sources.push_back(std::move(fileSource));
            } else {
                // The final 0 tells libzip not to free the buffer, which remains the item's.
                source = zip_source_buffer(archive.get(), item.linkTarget.constData(),
                                           static_cast<zip_uint64_t>(item.linkTarget.size()), 0);
            }
            if (!source)
                throw addFailed();
            index = zip_file_add(archive.get(), item.name.constData(), source, encoding);
            // libzip takes over the source only when the entry was added; otherwise it has to be
            // freed here.
            if (index < 0)
                zip_source_free(source);
        }
        if (index < 0)
            throw addFailed();
        const auto entry = static_cast<zip_uint64_t>(index);
        // File data is compressed; a folder has none and a link's short text is stored as it is.
        const zip_int32_t method = item.type == Item::Type::file ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
        if (zip_set_file_compression(archive.get(), entry, method, 0) != 0 ||
            zip_file_set_external_attributes(archive.get(), entry, 0, ZIP_OPSYS_UNIX,
                                             externalAttributes(item)) != 0 ||
            zip_file_set_mtime(archive.get(), entry, item.modified, 0) != 0)
            throw addFailed();
    }

    zip_register_cancel_callback_with_state(archive.get(), cancelCallback, nullptr, &context);
    // File contents are read and compressed here. On failure the archive stays open, and its owner
    // discards it when the function throws.
    if (zip_close(archive.get()) == 0) {
        (void)archive.release(); // zip_close freed it
        return;
    }
    // Captures libzip's error, then looks for a more telling cause: the handler's exception, a
    // stop request, an unreadable file. The first two reach libzip merely as a cancelled read, so
    // its own message comes last.
    const Error failure = addFailed();
    if (context.progressException)
        std::rethrow_exception(context.progressException);
    throwIfStopped(context.stop);
    if (context.readFailure)
        throw *context.readFailure;
    throw failure;
}

// Reads every entry back: the central directory is checked against the local headers
// (ZIP_CHECKCONS) and each entry's data against its CRC.
void testArchive(const QString &temporary, const std::vector<Item> &items,
                 ProgressCounter &progress, const std::stop_token &stop)
{
    int openError = 0;
    Archive archive(
        zip_open(QFile::encodeName(temporary).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &openError));
    const QString folder = QFileInfo(temporary).absolutePath();
    if (!archive)
        throw Error::testFailed(folder, zipErrorText(openError));
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    // With equal counts, the loop below can match each item to the entry at the same index.
    if (count != static_cast<zip_int64_t>(items.size()))
        throw Error::testFailed(
            folder, QStringLiteral("%1 entries instead of %2").arg(count).arg(items.size()));

    std::vector<char> buffer(256 * 1024);
    for (zip_uint64_t index = 0; index < items.size(); ++index) {
        throwIfStopped(stop);
        const Item &item = items[index];
        const QString name = QFile::decodeName(item.name);
        // Asks for the stored bytes without conversion, so names that are not UTF-8 compare
        // correctly too.
        const char *storedName = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
        if (!storedName || item.name != storedName)
            throw Error::testFailed(folder, name + QStringLiteral(": entry missing"));
        zip_file_t *file = zip_fopen_index(archive.get(), index, 0);
        if (!file)
            throw Error::testFailed(folder, name + QStringLiteral(": ") +
                                                QString::fromUtf8(zip_strerror(archive.get())));
        qint64 bytes = 0;
        for (;;) {
            // libzip checks the CRC when the data has been read to its end, so the loop goes on
            // until 0; a mismatch arrives as a negative result.
            const zip_int64_t read = zip_fread(file, buffer.data(), buffer.size());
            if (read < 0) {
                // The reason is copied before the entry is closed, since the text belongs to
                // `file`.
                const QString reason = QString::fromUtf8(zip_file_strerror(file));
                zip_fclose(file);
                throw Error::testFailed(folder, name + QStringLiteral(": ") + reason);
            }
            if (read == 0)
                break;
            bytes += read;
            // Links are read as well but not counted, because the total holds file bytes only.
            if (item.type == Item::Type::file)
                progress.advance(read);
            // Tested after each chunk of at most 256 KiB, so a large entry does not delay a stop.
            // `file` has no owner that would close it on a throw.
            if (stop.stop_requested()) {
                zip_fclose(file);
                throw Cancelled();
            }
        }
        const int closeError = zip_fclose(file);
        if (closeError != 0)
            throw Error::testFailed(folder, name + QStringLiteral(": ") + zipErrorText(closeError));
        if (item.type == Item::Type::link && bytes != item.linkTarget.size())
            throw Error::testFailed(folder, name + QStringLiteral(": wrong link size"));
    }
}

} // namespace

Error::Error(Kind kind, QString text) : UserFacingError(std::move(text)), m_kind(kind)
{}

Error Error::destinationInsideSource()
{
    return Error(Kind::destinationInsideSource,
                 QStringLiteral("Choose a ZIP destination outside the folder being exported."));
}

Error Error::readFailed(const QString &entryName, const QString &reason)
{
    return Error(Kind::readFailed,
                 QStringLiteral("could not read %1 (%2).").arg(entryName, reason));
}

Error Error::writeFailed(const QString &folder, int systemError, const QString &reason)
{
    const QString shown = QDir::toNativeSeparators(folder);
    // Common system errors get a plain text of their own; others, and 0 for none, show the given
    // reason.
    switch (systemError) {
    case EROFS:
        return Error(Kind::writeFailed, QStringLiteral("the folder %1 is read-only.").arg(shown));
    case EACCES:
    case EPERM:
        return Error(Kind::writeFailed,
                     QStringLiteral("the folder %1 cannot be written to.").arg(shown));
    case ENOSPC:
    case EDQUOT:
        return Error(Kind::writeFailed,
                     QStringLiteral("the drive of the folder %1 is full.").arg(shown));
    case ENOENT:
    case ENOTDIR:
        return Error(Kind::writeFailed, QStringLiteral("the folder %1 is not there.").arg(shown));
    default:
        return Error(Kind::writeFailed,
                     QStringLiteral("could not write to the folder %1 (%2).").arg(shown, reason));
    }
}

Error Error::testFailed(const QString &folder, const QString &reason)
{
    return Error(Kind::testFailed,
                 QStringLiteral("the archive written to the folder %1 did not read back intact "
                                "(%2).")
                     .arg(QDir::toNativeSeparators(folder), reason));
}

void exportFolder(const QString &folder, const QString &destination, std::stop_token stop,
                  const Progress &onProgress)
{
    // Canonical paths on both sides reveal a destination that reaches the folder through a link or
    // "..". An archive written there would become part of what it exports.
    if (PathRules::isAtOrBelow(PathRules::canonicalPath(destination),
                               PathRules::canonicalPath(folder)))
        throw Error::destinationInsideSource();

    AtomicFileExport::exportFile(
        folder, destination,
        [&](const QString &temporary) {
            // The folder's own name (as given, so a link such as "latest" keeps its name) heads
            // every entry.
            const QString topName = QFileInfo(QDir::cleanPath(folder)).fileName();
            std::vector<Item> items;
            qint64 fileBytes = 0;
            // The root folder "/" has no name; its entries then start without a common top folder.
            if (!topName.isEmpty()) {
                Item top;
                top.type = Item::Type::folder;
                top.name = QFile::encodeName(topName) + '/';
                struct stat status {
                };
                // Unlike the lstat in collect(), this follows a link, so an export of "latest"
                // takes the mode and time of the folder it points to.
                if (::stat(QFile::encodeName(folder).constData(), &status) == 0) {
                    top.mode = status.st_mode;
                    top.modified = status.st_mtim.tv_sec;
                }
                items.push_back(top);
            }
            // The conditional yields a copy of the name. A reference to the first item would
            // dangle as soon as collect() makes `items` grow.
            collect(QFile::encodeName(folder), items.empty() ? QByteArray() : items.front().name,
                    items, fileBytes, stop);

            // Bytes count once when written and once when read back: 10 MB of files give a total
            // of 20 MB, half of it reached when writing ends.
            ProgressCounter progress(onProgress, 2 * fileBytes);
            WriteContext context{stop, &progress, std::nullopt, nullptr};
            writeArchive(temporary, items, context);
            // Runs inside the writer callback, so an archive that fails the test makes the
            // callback throw instead of returning normally.
            testArchive(temporary, items, progress, stop);
            qCDebug(lcBackup) << "ZIP export wrote" << items.size() << "entries of" << folder
                              << "to" << destination;
        },
        stop);
}

} // namespace ZipExporter

} // namespace quillo
