#pragma once

#include "core/UserFacingError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// The ZIP reader of archives from anywhere (downloads, the user's folders) and the gzip decoder
// of packed Amiga disk images. Stateless; any thread, blocking.
//
// Entries are found through the central directory only, never by walking local headers. Stored
// and DEFLATE entries are read; ZIP64 and multi-disk archives are refused, as are archives of more
// than 10,000 entries, a central directory above 64 MiB or files totalling more than 1 GiB.
// Links, encrypted entries and other methods are counted as skipped instead of failing the
// archive. Every extracted file's CRC-32 is checked, and no file grows past its declared size.
namespace quillo::ZipArchive {

// A reader's failure; text() is the message shown to the user, in capitals.
class Failure : public UserFacingError
{
public:
    explicit Failure(QString message) : UserFacingError(std::move(message)) {}
    const QString &message() const { return text(); }
    bool operator==(const Failure &other) const { return text() == other.text(); }
};

// Random access to an archive's bytes. One caller at a time.
class Source
{
public:
    virtual ~Source() = default;
    virtual qint64 size() const = 0;
    // Exactly `count` bytes from `offset`. Throws Failure ("THIS ZIP IS DAMAGED") for a range
    // outside the source or a short read, and the platform's I/O errors (std::system_error).
    virtual QByteArray read(qint64 offset, qint64 count) const = 0;
};

// An archive held in memory.
class DataSource final : public Source
{
public:
    explicit DataSource(QByteArray data) : m_data(std::move(data)) {}
    const QByteArray &data() const { return m_data; }
    qint64 size() const override { return m_data.size(); }
    QByteArray read(qint64 offset, qint64 count) const override;

private:
    QByteArray m_data;
};

// An archive file, open for reading from construction to destruction (read with pread, so the
// handle keeps no position). Its size is taken once, when it is opened.
class FileSource final : public Source
{
public:
    // Throws std::system_error when the file cannot be opened or sized, or is no regular file
    // (EISDIR, EINVAL: a FIFO is refused at once, never waited on).
    explicit FileSource(const QString &path);
    ~FileSource() override;
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;

    int handle() const { return m_handle; }
    qint64 size() const override { return m_size; }
    QByteArray read(qint64 offset, qint64 count) const override;

private:
    int m_handle = -1;
    qint64 m_size = 0;
};

// One accepted record of the central directory.
struct Entry {
    // The name split at "/" and "\" with empty pieces dropped; never empty. Raw: components may
    // be "." or ".." or hold characters unusable in file names, so callers clean them before
    // they build a path.
    QStringList path;
    bool isDirectory = false; // the name ends with "/" or "\"
    quint16 method = 0;       // 0 stored, 8 DEFLATE (a folder keeps what its record says)
    quint32 crc = 0;
    qint64 compressedSize = 0;
    qint64 size = 0;
    qint64 localHeaderOffset = 0;

    bool operator==(const Entry &) const = default;
};

// The skipped tally's reasons.
inline constexpr const char *kSkippedLink = "LINK";
inline constexpr const char *kSkippedEncrypted = "ENCRYPTED";
inline constexpr const char *kSkippedUnsupportedMethod = "UNSUPPORTED METHOD";

struct Directory {
    std::vector<Entry> entries; // in central-directory order
    // Reason to count of entries left out; a reason appears only with a count of at least 1.
    // Names with a "__MACOSX" or ".DS_Store" component, or one beginning with "._", and names
    // without components are left out without a count.
    QMap<QString, qint64> skipped;
};

// Reads the end record and the central directory. Throws Failure with "NOT A ZIP ARCHIVE" (no
// end record, nor a file's header at the start; with one it is "THIS ZIP IS DAMAGED"),
// "ZIP64 IS NOT SUPPORTED", "SPLIT ZIPS ARE NOT SUPPORTED", "THIS ZIP IS TOO LARGE TO OPEN" or
// "THIS ZIP IS DAMAGED", and the source's errors; never returns part of a directory.
Directory readDirectory(const Source &source);

// Writes the uncompressed bytes of a file entry (not a folder) to a new file at `destination`,
// whose folder must exist. The file is created exclusively: an existing file or link there is
// never followed nor replaced (std::system_error, EEXIST). Data moves in 1 MiB reads; the file
// never grows past the entry's size. Throws Failure with "THIS ZIP IS DAMAGED" (bad local header,
// data outside the source, a bad stream, short output, a CRC mismatch) or "ZIP ENTRY IS LARGER
// THAN IT SAYS", and std::system_error for the file's own errors. A failure after the file was
// created leaves it in place: callers extract into a staging folder.
void extract(const Entry &entry, const Source &source, const QString &destination);

// The data of the first gzip member in `data`, at most `limit` bytes. Throws Failure with "THIS
// ZIP IS DAMAGED" for a bad header, a bad stream or a wrong CRC-32, and "ZIP ENTRY IS LARGER THAN
// IT SAYS" when the output would pass `limit`. The trailer's length field is not checked.
QByteArray gunzip(QByteArrayView data, qint64 limit);

} // namespace quillo::ZipArchive
