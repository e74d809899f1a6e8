/*
 * Copies a firmware file onto a card under a temporary name and renames it once it has read back
 * correctly, or removes such a file when its digest matches. A copy clears journaled leftovers,
 * looks at the final name and free space, verifies the source, journals a temporary name, then
 * writes, syncs, reads back and renames. A failure between journaling and the end of the rename
 * goes through removeTemporary, which keeps the journal entry unless the file is known gone. The
 * card check is repeated between steps because the card can go away during the slow ones.
 */
#include "firmware/FirmwareCardWriter.h"

#include "core/Cancellation.h"

#include <QCryptographicHash>
#include <QUuid>

#include <cerrno>

namespace quillo {

namespace {

// The final name is taken on the card.
class NameTaken : public std::exception
{
public:
    const char *what() const noexcept override { return "the name is taken"; }
};

QString inFolder(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QString companion(const QString &name)
{
    // macOS stores extended attributes in such "._" files on file systems that have no place for
    // them, such as FAT.
    return QStringLiteral("._") + name;
}

} // namespace

FirmwareCardWriter::FirmwareCardWriter(std::shared_ptr<FirmwareFileSystem> fileSystem)
    : m_fileSystem(std::move(fileSystem))
{}

QString FirmwareCardWriter::newTempName()
{
    return kTempPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + kTempSuffix;
}

FirmwareCopyOutcome FirmwareCardWriter::writeFirmware(const QString &source, const QString &name,
                                                      const QString &expectedSHA256,
                                                      qint64 expectedSize, const QString &folder,
                                                      const FirmwareJournalHooks &hooks,
                                                      const FirmwareCardCheck &check,
                                                      std::stop_token stop) const
{
    FirmwareFileSystem &fs = *m_fileSystem;
    const QString finalPath = inFolder(folder, name);
    check(stop);
    throwIfStopped(stop);
    // Leftovers go first, so the space they held counts as free below and they are cleared even
    // when the copy then returns early.
    sweepJournal(folder, hooks, check);

    if (fs.fileExists(finalPath)) {
        return fs.fileSHA256Hex(finalPath) == expectedSHA256 ? FirmwareCopyOutcome::alreadyOnCard
                                                             : FirmwareCopyOutcome::conflict;
    }
    // An unknown capacity does not stop the copy. With a known one, a file of 1,000,000 bytes
    // needs 2,048,576 free, since kHeadroom adds 1,048,576.
    if (const std::optional<qint64> capacity = fs.availableCapacity(folder);
        capacity && *capacity < expectedSize + kHeadroom)
        return FirmwareCopyOutcome::insufficientSpace;

    // The bytes verified here are the ones written below, so a later change to the staged file
    // cannot reach the card.
    const QByteArray data = fs.readFile(source);
    if (data.size() != expectedSize || sha256Hex(data) != expectedSHA256)
        throw FirmwareWriteError(FirmwareWriteError::Kind::stagedFileDamaged);

    const QString tempName = newTempName();
    const QString tempPath = inFolder(folder, tempName);
    // Journaled before the file exists: an interruption at any later point leaves a name that the
    // next sweepJournal can find.
    hooks.journalTempName(tempName);

    try {
        check(stop);
        throwIfStopped(stop);
        const int fd = fs.createExclusive(tempPath);
        try {
            fs.writeAll(fd, data);
            fs.fullSync(fd);
        } catch (...) {
            fs.closeFile(fd);
            throw;
        }
        fs.closeFile(fd);

        check(stop);
        throwIfStopped(stop);
        // Hashed through the path after the descriptor is closed, and before the rename, so a bad
        // copy does not get the final name.
        if (fs.fileSHA256Hex(tempPath) != expectedSHA256)
            throw FirmwareWriteError(FirmwareWriteError::Kind::readbackMismatch);

        check(stop);
        throwIfStopped(stop);
        renameExclusive(tempPath, finalPath);
    } catch (...) {
        // A temporary file that may remain outranks the original error, which is replaced by
        // tempLeftBehind.
        if (!removeTemporary(tempName, folder, hooks, check))
            throw FirmwareWriteError(FirmwareWriteError::Kind::tempLeftBehind);
        // Rethrows the original exception to sort it: a taken name becomes an outcome, anything
        // else goes on to the caller.
        try {
            throw;
        } catch (const NameTaken &) {
            return FirmwareCopyOutcome::conflict;
        }
    }

    hooks.forgetTempName(tempName);
    unlinkIgnoringErrors(inFolder(folder, companion(tempName)));
    // Syncs the folder too, because the rename changed its entries and not the file's contents.
    fs.syncDirectory(folder);
    return FirmwareCopyOutcome::copied;
}

FirmwareRemoveOutcome FirmwareCardWriter::removeFirmware(const QString &name,
                                                         const QString &expectedSHA256,
                                                         const QString &folder,
                                                         const FirmwareCardCheck &check,
                                                         std::stop_token stop) const
{
    FirmwareFileSystem &fs = *m_fileSystem;
    const QString path = inFolder(folder, name);
    check(stop);
    if (!fs.fileExists(path))
        return FirmwareRemoveOutcome::notOnCard;
    // The name alone is not enough to delete: a file with other bytes under it is left in place.
    if (fs.fileSHA256Hex(path) != expectedSHA256)
        return FirmwareRemoveOutcome::differentFile;
    check(stop);
    fs.unlinkFile(path);
    unlinkIgnoringErrors(inFolder(folder, companion(name)));
    fs.syncDirectory(folder);
    return FirmwareRemoveOutcome::removed;
}

void FirmwareCardWriter::sweepJournal(const QString &folder, const FirmwareJournalHooks &hooks,
                                      const FirmwareCardCheck &check) const
{
    for (const QString &tempName : hooks.pendingTempNames()) {
        // Only names this writer makes are ever used to delete anything.
        if (!tempName.startsWith(kTempPrefix) || !tempName.endsWith(kTempSuffix) ||
            tempName.contains(u'/'))
            continue;
        // The result is ignored on purpose: an entry that could not be cleared stays journaled and
        // does not block this copy.
        removeTemporary(tempName, folder, hooks, check);
    }
}

bool FirmwareCardWriter::removeTemporary(const QString &tempName, const QString &folder,
                                         const FirmwareJournalHooks &hooks,
                                         const FirmwareCardCheck &check) const
{
    FirmwareFileSystem &fs = *m_fileSystem;
    const QString path = inFolder(folder, tempName);
    // A card that is not there proves nothing about its files, and the folder it was mounted on
    // may stay behind, empty: only the card's own check says it is there.
    const auto cardPresent = [&] {
        try {
            check({});
            return fs.fileExists(folder);
        } catch (const std::exception &) {
            return false;
        }
    };
    if (!cardPresent())
        return false;
    try {
        fs.unlinkFile(path);
        if (fs.fileExists(path))
            return false;
    } catch (const FirmwareFileSystemError &) {
        return false;
    }
    // Asked again because a card that went away during the unlink would also make the file look
    // gone.
    if (!cardPresent())
        return false;
    unlinkIgnoringErrors(inFolder(folder, companion(tempName)));
    hooks.forgetTempName(tempName);
    return true;
}

void FirmwareCardWriter::renameExclusive(const QString &from, const QString &to) const
{
    try {
        m_fileSystem->renameNoReplace(from, to);
        return;
    } catch (const FirmwareFileSystemError &error) {
        if (error.code() == EEXIST)
            throw NameTaken();
        // EINVAL and ENOTSUP lead to the fallback below; other errors are real failures of the
        // rename.
        if (error.code() != EINVAL && error.code() != ENOTSUP)
            throw;
    }
    // The file system cannot rename exclusively: look first.
    if (m_fileSystem->fileExists(to))
        throw NameTaken();
    m_fileSystem->rename(from, to);
}

void FirmwareCardWriter::unlinkIgnoringErrors(const QString &path) const
{
    try {
        m_fileSystem->unlinkFile(path);
    } catch (const FirmwareFileSystemError &) {
    }
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace quillo
