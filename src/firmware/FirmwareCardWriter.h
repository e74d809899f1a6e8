#pragma once

#include "firmware/FirmwareFileSystem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <stop_token>

namespace quillo {

// A copy or removal that did not happen as asked.
class FirmwareWriteError : public std::runtime_error
{
public:
    enum class Kind {
        failed,            // carries a text shown as it is
        readbackMismatch,  // the card read back other bytes; nothing was left on it
        stagedFileDamaged, // the staged file has the wrong size or digest; nothing was written
        tempLeftBehind,    // the temporary file may still be on the card; its entry stays
    };

    explicit FirmwareWriteError(Kind kind, const QString &message = {})
        : std::runtime_error(message.isEmpty() ? "firmware write failed" : message.toStdString()),
          m_kind(kind), m_message(message)
    {}
    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }

private:
    Kind m_kind;
    QString m_message;
};

enum class FirmwareCopyOutcome { copied, alreadyOnCard, conflict, insufficientSpace };
enum class FirmwareRemoveOutcome { removed, notOnCard, differentFile };

// The records store's journal of temporary files, bound to one card volume. Called on the
// writer's thread, which they never make wait for another.
struct FirmwareJournalHooks {
    std::function<QStringList()> pendingTempNames;
    // Throws when the name could not be saved; nothing is created then.
    std::function<void(const QString &tempName)> journalTempName;
    std::function<void(const QString &tempName)> forgetTempName;
};

// Throws when the card went away or changed, as its identity check finds (not its mount path),
// and Cancelled once `stop` is requested.
using FirmwareCardCheck = std::function<void(std::stop_token stop)>;

// Puts firmware files onto an M8 card and removes them again, through its file system. A file
// under the final name only ever exists complete, synced and read back; an existing file is
// never replaced; a temporary file left by an interrupted copy is removed by the next copy to
// the same card: its journal entry goes only once the card's check passed before and after the
// file was seen gone. Holds no state between calls; blocking, on a worker, under the card's
// lease.
class FirmwareCardWriter
{
public:
    static inline const QString kTempPrefix = QStringLiteral(".quillo-fw-");
    static inline const QString kTempSuffix = QStringLiteral(".part");
    static constexpr qint64 kHeadroom = 1024 * 1024;

    explicit FirmwareCardWriter(std::shared_ptr<FirmwareFileSystem> fileSystem);

    FirmwareFileSystem &fileSystem() const { return *m_fileSystem; }

    // Copies `source` to `folder`/`name`. Throws FirmwareFileSystemError, FirmwareWriteError,
    // std::system_error (the staged file unreadable), what the hooks or `check` throw, and
    // Cancelled.
    FirmwareCopyOutcome writeFirmware(const QString &source, const QString &name,
                                      const QString &expectedSHA256, qint64 expectedSize,
                                      const QString &folder, const FirmwareJournalHooks &hooks,
                                      const FirmwareCardCheck &check, std::stop_token stop) const;

    // Removes `folder`/`name` when it holds the expected bytes. Throws FirmwareFileSystemError
    // and what `check` throws.
    FirmwareRemoveOutcome removeFirmware(const QString &name, const QString &expectedSHA256,
                                         const QString &folder, const FirmwareCardCheck &check,
                                         std::stop_token stop) const;

    // ".quillo-fw-<UUID>.part".
    static QString newTempName();

private:
    void sweepJournal(const QString &folder, const FirmwareJournalHooks &hooks,
                      const FirmwareCardCheck &check) const;
    // True when the temporary file is known gone from the card and its entry dropped. Runs the
    // check without a stop: a cancelled copy still clears up after itself.
    bool removeTemporary(const QString &tempName, const QString &folder,
                         const FirmwareJournalHooks &hooks, const FirmwareCardCheck &check) const;
    // Throws NameTaken when `to` exists.
    void renameExclusive(const QString &from, const QString &to) const;
    void unlinkIgnoringErrors(const QString &path) const;

    std::shared_ptr<FirmwareFileSystem> m_fileSystem;
};

// A SHA-256 digest as 64 lower-case hexadecimal digits.
QString sha256Hex(const QByteArray &bytes);

} // namespace quillo
