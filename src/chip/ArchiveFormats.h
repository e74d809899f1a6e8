#pragma once

#include "core/UserFacingError.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>

namespace quillo {

class ChipTuneService;

// Writing the entries of an archive (ZIP, LHA/LZH, DMS, ADF, ADZ) into a staging folder.
namespace ArchiveService {

inline constexpr const char *kDamagedText = "THIS ARCHIVE IS DAMAGED";
inline constexpr const char *kSkippedFileName = ".quillo-skipped.json";
// Cleaned components a folder path may have at most.
inline constexpr int kMaxFolderDepth = 32;
// A name is shorter than this in UTF-8.
inline constexpr qsizetype kNameByteLimit = 256;
// The size of a high-density Amiga disk image: the most an ADF, an ADZ's data or a DMS image
// may hold.
inline constexpr qint64 kDiskImageLimit = 1'802'240;

// A failure with its text for the user ("THIS ARCHIVE IS DAMAGED", …).
class Failure : public UserFacingError
{
public:
    explicit Failure(QString message) : UserFacingError(std::move(message)) {}
    const QString &message() const { return text(); }
    bool operator==(const Failure &other) const { return text() == other.text(); }
};

// Reasons and how many entries were skipped for each ("LINK", …).
using SkippedTally = QMap<QString, qint64>;

// The components in order without the empty ones, "." and ".." (dropped, not resolved).
QStringList safeComponents(const QStringList &components);
// `name` with "/", ":" and any character holding a control character replaced by "_", cut by
// whole characters to fewer than 256 UTF-8 bytes; "_" when that leaves nothing.
QString safeName(const QString &name);
// Whether `text` holds a control character (C0, DEL, C1) or an invisible format character
// (bidi marks and overrides, zero-width characters, …): anything that would make a name look
// other than it is.
bool hasControlCharacter(const QString &text);

// Turns archive paths into safe, unique names below one staging folder and makes the folders.
// Folders are made from their opened parent and no link is ever followed. One per extraction.
class Writer
{
public:
    // `root` is the existing, empty staging folder.
    explicit Writer(const QString &root);

    const QString &root() const { return m_root; }

    // The folder for `path` (cleaned by safeComponents), made with its missing ancestors.
    // Throws Failure "THIS ARCHIVE IS DAMAGED" past 32 components, std::system_error when a
    // folder cannot be made.
    QString folder(const QStringList &path);
    // A name not yet used in `folder` (compared case-insensitively), "stem N.ext" for a taken
    // one, kept below the byte bound; the name is then taken.
    QString uniqueName(const QString &name, const QString &folder);
    // The path of a new file entry at `path`, its folders made; an empty string when the
    // cleaned path is empty. Nothing is created at the returned path.
    QString filePath(const QStringList &path);

private:
    QString m_root;
    QMap<QStringList, QString> m_folders;
    QHash<QString, QSet<QString>> m_taken;
};

// Writes every entry of the archive at `source` into `writer`'s root, choosing the reader by
// the lower-cased extension: zip; lha and lzh (unpacked through quillo-unpack into a temporary
// ".partial-" folder inside `archivesFolder`); dms (through quillo-unpack into a disk image);
// anything else as an Amiga disk image, gzip-compressed for adz. Returns the skipped tally.
// A source that is no regular file (a FIFO, a device, a folder) is refused without being read
// or waited on. Throws the readers' failures, Failure, or std::system_error; blocks.
SkippedTally fill(const QString &source, Writer &writer, const QString &archivesFolder,
                  const ChipTuneService &service);

} // namespace ArchiveService

} // namespace quillo
