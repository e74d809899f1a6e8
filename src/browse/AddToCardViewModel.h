#pragma once

#include "backup/BackupOperation.h"
#include "browse/AddToCardRequest.h"
#include "browse/BrowseTypes.h"
#include "browse/MacAddService.h"
#include "core/ModelWorkers.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quillo {

class EditManifestStore;

// The model behind the add-to-card sheet: reads and probes the chosen files, plans a card path
// for each under the chosen folder, checks the space on the backup drive and runs the addition
// with its progress and cancel. Lives as long as its sheet. GUI thread; the add service runs on
// its workers.
class AddToCardViewModel : public QObject
{
    Q_OBJECT

public:
    enum class Phase { preparing, ready, running, finished };

    // The most files one run takes.
    static constexpr int kFileLimit = MacAddService::kMaxFiles;
    // Room kept free on the backup drive beyond the staged estimate.
    static constexpr qint64 kSpaceMargin = 1'048'576;

    // What the model asks of the add service and the file system; each runs on a worker.
    struct Services {
        std::function<MacAddService::ScanResult(const QStringList &urls, const QString &root,
                                                const QList<MacAddService::Unpacked> &unpacked,
                                                std::stop_token stop)>
            scan;
        std::function<MacAddService::OccupancyTest(const MacAddService::Context &context)>
            occupiedPaths;
        std::function<QList<MacAddService::File>(const QList<MacAddService::ProbedItem> &probed,
                                                 const QString &baseFolder,
                                                 const MacAddService::OccupancyTest &isOccupied)>
            plan;
        std::function<QStringList(const QString &versionFolder)> cardFolders;
        std::function<MacAddService::Outcome(
            const QList<MacAddService::File> &rows, const MacAddService::Context &context,
            const std::function<bool()> &cancelled, const std::function<void(int done)> &progress)>
            add;
        BackupOperation::CapacityProvider availableCapacity;

        // The add service and statvfs.
        static Services standard();
    };

    // `store` must outlive the model; `dither` is the stored "ditherOnExport". Starts nothing.
    AddToCardViewModel(AddToCardRequest request, EditManifestStore &store, bool dither,
                       Services services, QObject *parent = nullptr);
    ~AddToCardViewModel() override;

    Phase phase() const { return m_phase; }
    const QString &baseFolder() const { return m_baseFolder; }
    const QList<MacAddService::File> &files() const { return m_files; }
    int itemCount() const { return m_itemCount; }
    const QStringList &cardFolders() const { return m_cardFolders; }
    const std::optional<qint64> &availableBytes() const { return m_availableBytes; }
    int done() const { return m_done; }
    const std::optional<MacAddService::Outcome> &outcome() const { return m_outcome; }
    // Why nothing can be added: the taken card paths could not be read, or the last plan
    // failed.
    std::optional<QString> problem() const;
    const BrowseMacSelection &selection() const { return m_request.selection; }
    bool dither() const { return m_dither; }
    // A plan for the current folder is being made.
    bool isPlanning() const { return m_planning; }

    // Reads the chosen files, the taken card paths, the card folders and the free space, plans,
    // and ends in `ready`. Only once, and only while `preparing`.
    void prepare();
    // Stores the folder; a different text re-plans every file under it.
    void setBaseFolder(const QString &folder);
    // Plans the probed files under the current folder again.
    void replan();
    // Starts the addition; nothing unless canStart().
    void start();
    // Asks a running addition to stop before its next file.
    void requestCancel();
    bool cancelRequested() const { return m_cancelRequested->load(); }

    QList<MacAddService::File> acceptedFiles() const;
    qint64 sourceBytes() const;
    qint64 stagedBytes() const;
    int copiedCount() const;
    int convertedCount() const;
    bool fitsOnBackupDrive() const;
    bool canStart() const;
    // The badge text of a file: what happens to it, or why it is refused.
    static QString handlingNote(const MacAddService::File &file);
    // The add context: this set's pending edits, named by the Mac folder.
    MacAddService::Context context() const;

Q_SIGNALS:
    void phaseChanged();
    // The folder, the plan, the counts, the folders offered, the free space or the problem.
    void planChanged();
    void doneChanged();

private:
    std::optional<QString> newestVersion() const;
    void setPhase(Phase phase);

    AddToCardRequest m_request;
    EditManifestStore &m_store;
    bool m_dither;
    Services m_services;

    Phase m_phase = Phase::preparing;
    QString m_baseFolder;
    QList<MacAddService::File> m_files;
    int m_itemCount = 0;
    QStringList m_cardFolders;
    std::optional<qint64> m_availableBytes;
    int m_done = 0;
    std::optional<MacAddService::Outcome> m_outcome;
    std::optional<QString> m_takenProblem;
    std::optional<QString> m_planProblem;

    bool m_prepareStarted = false;
    bool m_planning = false;
    QList<MacAddService::ProbedItem> m_probed;
    MacAddService::OccupancyTest m_taken = [](const QString &) { return false; };
    // Read by the running addition before each file; set for good when the model goes.
    std::shared_ptr<std::atomic<bool>> m_cancelRequested = std::make_shared<std::atomic<bool>>();
    std::stop_source m_planTask{std::nostopstate};

    ModelWorkers m_workers{this};
};

} // namespace quillo
