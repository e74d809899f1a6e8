#pragma once

#include "core/ModelWorkers.h"
#include "core/MountTable.h"
#include "samples/SavedSampleEdit.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quillo {

class SampleEditWriter;

// The saved edits: one JSON file per source file in the edits folder, named by the SHA-256 of
// the source's standardized path, with an in-memory index (source path, save time, recorded
// size) that answers the frequent questions without the disk, and the fingerprints computed in
// this run. Lives on the GUI thread; every file of the folder is read, written and deleted on
// one serial worker thread, "quillo.main.sample-edits", so a read sees every write queued
// before it. Changes to the set of edits are posted as AppNotifications::savedEditsDidChange.
class SampleEditStore : public QObject
{
public:
    enum class Availability { present, notFound, notMounted };

    struct IndexEntry {
        QDateTime savedAt;
        std::optional<qint64> size;
        friend bool operator==(const IndexEntry &, const IndexEntry &) = default;
    };
    using Index = QHash<QString, IndexEntry>;

    // Starts loading the index off the GUI thread; the folder is made by the first write.
    explicit SampleEditStore(QString directory, QObject *parent = nullptr);
    ~SampleEditStore() override;

    // The one store, on $XDG_DATA_HOME/Quillo/edits.
    static SampleEditStore &shared();
    static QString defaultDirectory();

    const QString &directory() const { return m_directory; }
    // `path` made absolute without "." and ".." (links are not resolved).
    static QString standardized(const QString &path);
    // The edit file of the source at `sourcePath`.
    QString editFilePath(const QString &sourcePath) const;

    // The edit saved for `sourcePath` (read behind every queued write); nothing when there is
    // none or it does not decode.
    std::optional<SavedSampleEdit> loadSavedEdit(const QString &sourcePath);
    bool hasSavedEdit(const QString &sourcePath);
    // (source path, save time), newest first, equal times by path.
    QList<QPair<QString, QDateTime>> recentEdits();
    // Whether an edit of a source of `size` bytes has lost its file (notFound).
    bool hasOrphanedEdit(qint64 size);

    // The fingerprint of `sourcePath`, computed off the GUI thread once per path, size and
    // modification time in a run. `done` runs on the GUI thread with the fingerprint or the
    // error (a std::system_error, or Cancelled when `stop` fired), only while the store lives.
    using FingerprintDone =
        std::function<void(std::optional<FileFingerprint> fingerprint, std::exception_ptr error)>;
    void fingerprint(const QString &sourcePath, FingerprintDone done, std::stop_token stop = {});

    // The orphaned edit of a moved file, adopted for `sourcePath` with its fingerprint: the
    // newest notFound edit of the same size and SHA-256. Nothing when the file has an edit of
    // its own, none matches or saving fails.
    std::optional<SavedSampleEdit> savedEdit(const QString &sourcePath,
                                             const FileFingerprint &fingerprint);
    // Writes the edit and updates the index; throws std::system_error or RecipeJsonError and
    // then changes nothing. Posts nothing.
    void save(const SavedSampleEdit &edit);
    // Updates the index and posts at once, then writes on the worker. `done` runs on the GUI
    // thread with the write's error text or nothing, also when the store is gone; a failed
    // write of a source without an edit file takes the index entry back and posts again.
    using SaveDone = std::function<void(std::optional<QString> error)>;
    void saveQueued(const SampleProcessing &processing, const TimeSignature &timeSignature,
                    const std::optional<FileFingerprint> &fingerprint, const QDateTime &savedAt,
                    const QString &sourcePath, SaveDone done = {});
    // Saves the file's edit again with a new fingerprint; a failure is ignored.
    void updateFingerprint(const QString &sourcePath, const FileFingerprint &fingerprint);
    // Deletes the edit (errors ignored) and posts, with or without an edit.
    void removeEdit(const QString &sourcePath);

    // Any thread. Present when something is at `path`; else, on a removable drive
    // (/media/<user>/<X>, /run/media/<user>/<X>, /mnt/<X>), notFound only when the drive root
    // is mounted and notMounted otherwise; elsewhere notFound.
    static Availability availability(const QString &path,
                                     const QString &mountInfoPath = MountTable::kMountInfoPath);
    // Any thread: the index of the edit files in `directory`; unreadable ones are skipped.
    static Index buildIndex(const QString &directory);
    // Any thread: makes the folder and writes `edit` to `filePath` atomically. Throws.
    static void writeEditFile(const SavedSampleEdit &edit, const QString &filePath,
                              const QString &directory);

    // For tests: the mount table `availability` reads.
    void setMountInfoPathForTests(const QString &path) { m_mountInfoPath = path; }
    // For tests: blocks until the preload has ended (it may have been discarded).
    void waitForPreloadForTests();

private:
    Index &index();
    std::optional<SavedSampleEdit> readOnWriter(const QString &filePath);
    void post();

    QString m_directory;
    QString m_mountInfoPath = MountTable::kMountInfoPath;
    std::optional<Index> m_index;
    QHash<QString, FileFingerprint> m_fingerprints;
    std::unique_ptr<SampleEditWriter> m_writer;
    ModelWorkers m_workers{this};
};

} // namespace quillo
