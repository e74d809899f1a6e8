#pragma once

#include "browse/BrowseCopyOperation.h"
#include "browse/BrowseFileService.h"
#include "browse/FileNode.h"
#include "core/Clock.h"
#include "core/M8SongMetadata.h"
#include "core/ModelWorkers.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QMimeData;
class QThreadPool;

namespace quillo {

// The file tree of one backup version or folder on this computer, and what the browser shows
// about it: reading progress, the selected file and a song's details, the sample index and
// copies to a card. GUI thread; reading runs on the shared read pool, the rest on workers.
class BackupBrowserViewModel : public QObject
{
    Q_OBJECT

public:
    enum class RootKind { backupVersion, macFolder };

    // The cancellation flag of one reading effort, shared with the readers. Never reset: a
    // restart makes a new one.
    class FolderWalk
    {
    public:
        void cancel() { m_cancelled.store(true); }
        bool isCancelled() const { return m_cancelled.load(); }

    private:
        std::atomic<bool> m_cancelled{false};
    };
    using Walk = std::shared_ptr<FolderWalk>;

    // A folder's entries with their whole subtrees; any thread.
    using Reader = std::function<QList<FileNode>(const QString &folder)>;
    // A song's details, or nothing; runs on a worker.
    using MetadataLoader =
        std::function<std::optional<M8SongMetadata>(const QString &song, std::stop_token stop)>;

    // Folder paths from a root entry down to one folder, and the entries read for it.
    struct LoadedLevel {
        QStringList chain;
        QList<FileNode> entries;
    };

    // Starts reading at once: the whole tree of a backup version, the root level of a folder.
    BackupBrowserViewModel(QString versionURL, QString rsyncPath, RootKind rootKind,
                           Reader injectedReader = {}, QObject *parent = nullptr);
    ~BackupBrowserViewModel() override;

    // Deletes `model` now, or once its running copy has set its outcome.
    static void releaseWhenCopyEnds(std::unique_ptr<BackupBrowserViewModel> model);

    const QList<FileNode> &rootNodes() const { return m_rootNodes; }
    bool isCopying() const { return m_isCopying; }
    const std::optional<QString> &copyStatus() const { return m_copyStatus; }
    const std::optional<FileNode> &selectedNode() const { return m_selectedNode; }
    const std::optional<M8SongMetadata> &songMetadata() const { return m_songMetadata; }
    const std::optional<QString> &metadataError() const { return m_metadataError; }
    const QHash<QString, bool> &sampleExistence() const { return m_sampleExistence; }
    // For each present sample path of the selected song: the file that made it present.
    const QHash<QString, QString> &sampleFiles() const { return m_sampleFiles; }
    const BrowseFileService::SampleUsageIndex &sampleUsage() const { return m_sampleUsage; }
    bool isBuildingSampleIndex() const { return m_isBuildingSampleIndex; }
    const std::optional<QString> &sampleIndexError() const { return m_sampleIndexError; }
    bool sampleIndexBuilt() const { return m_sampleIndexBuilt; }
    bool isTreeComplete() const { return m_isTreeComplete; }
    bool isTopLevelRead() const { return m_isTopLevelRead; }
    int foldersRead() const { return m_foldersRead; }
    int folderCount() const { return m_folderCount; }
    const QString &versionURL() const { return m_versionURL; }
    const QString &rsyncPath() const { return m_rsyncPath; }
    RootKind rootKind() const { return m_rootKind; }
    bool isM8Version() const { return m_isM8Version; }

    // Test seams: the song reader, the copy's collaborators and the clock of the status clearing.
    void setMetadataLoader(MetadataLoader loader) { m_metadataLoader = std::move(loader); }
    BrowseCopyOperation &copyOperation() { return m_copyOperation; }
    void setClock(Clock &clock) { m_clock = &clock; }

    // Reading (whole trees).
    static QThreadPool &readPool();
    static QList<FileNode> listFolder(const QString &folder, bool isMacFolder, const Walk &walk,
                                      const Reader &descend = {});
    static QList<FileNode> readTree(const QString &folder, bool isMacFolder, const Walk &walk);
    void startLoading();
    // Calls `done` with the complete tree, reading it (again) when needed.
    void loadTree(std::function<void(const QList<FileNode> &)> done);
    void cancelLoading();

    // Folder levels of a folder on this computer.
    void readTopLevel();
    void openFolder(const QList<FileNode> &path);
    void prefetchChildren(const QStringList &urls, const QStringList &chain);
    std::optional<FileNode> nodeAtPath(const QStringList &chain) const;
    void mergeLoadedChildren(const QList<LoadedLevel> &levels, bool evenIfComplete, bool overwrite);

    // Sample index and song details. `done` gets the build's failure, or null.
    void buildSampleIndex(std::function<void(std::exception_ptr)> done = {});
    QStringList songsReferencing(const QString &url) const;
    void selectNode(const FileNode &node);

    // Card paths.
    void collectCardPaths(const QList<FileNode> &nodes, QSet<QString> &into) const;
    void collectSampleFolderPaths(const QList<FileNode> &nodes, QStringList &into) const;
    static bool isUnreferencedSample(const QString &file, const QString &versionPath,
                                     const BrowseFileService::SampleUsageIndex &index);
    static QString songInstrumentSummary(const QStringList &paths);

    // Copies to a card; `cardName` is the name the card goes by, told in the outcome.
    void copySelectionToCard(const FileNode &node, const SDCard &card, const QString &cardName);
    void copySelectionToVolume(const FileNode &node, const QString &mountURL,
                               const std::optional<QString> &volumeUUID, const QString &cardName);

    // Dragging out. Gets the data for a drag of `node` once it is ready (at once but for a song
    // with samples, whose export folder is made on a worker first) and hands it to `ready` on
    // the GUI thread; `ready` owns it and tells whether a drag took it: an export no drag took
    // is removed. An export that fails shows its text as the copy status and calls nothing.
    using DragReady = std::function<bool(QMimeData *data)>;
    void dragItemProvider(const FileNode &node, DragReady ready);
    // Removes "m8drag-" entries of `folder` created more than 300 s before `now`.
    static void removeStaleDragFolders(const QString &folder, const QDateTime &now);
    void revealInFinder(const QString &url) const;

Q_SIGNALS:
    void rootNodesChanged();
    // isTopLevelRead, isTreeComplete, foldersRead or folderCount.
    void readingChanged();
    // isCopying or copyStatus.
    void copyChanged();
    // selectedNode, songMetadata, metadataError or sampleExistence.
    void selectionChanged();
    // sampleUsage, isBuildingSampleIndex, sampleIndexError or sampleIndexBuilt.
    void sampleIndexChanged();
    // Shown once a copy has set its outcome.
    void copyEnded();

private:
    struct TreeRun;

    Reader reader() const;
    std::shared_ptr<TreeRun> startTreeRun(bool publishPartials);
    void continueTreeRun(const std::shared_ptr<TreeRun> &run);
    void finishTreeRun(const std::shared_ptr<TreeRun> &run);
    void loadTreeAttempt(int attemptsLeft, std::function<void(const QList<FileNode> &)> done);
    void applyPartialTree(const QList<FileNode> &nodes, const Walk &walk);
    void applyFullTree(const QList<FileNode> &tree);
    void setRootNodes(QList<FileNode> nodes);
    void prefetchBatch(QList<QStringList> batches, QStringList chain, Walk token,
                       quint64 generation);
    void finishSampleIndex(quint64 generation, BrowseFileService::SampleUsageIndex index,
                           std::exception_ptr failure);
    void setCopyStatus(std::optional<QString> text);
    void scheduleCopyStatusClear();
    void cancelCopyStatusClear();

    QList<FileNode> m_rootNodes;
    bool m_isCopying = false;
    std::optional<QString> m_copyStatus;
    std::optional<FileNode> m_selectedNode;
    std::optional<M8SongMetadata> m_songMetadata;
    std::optional<QString> m_metadataError;
    QHash<QString, bool> m_sampleExistence;
    QHash<QString, QString> m_sampleFiles;
    BrowseFileService::SampleUsageIndex m_sampleUsage;
    bool m_isBuildingSampleIndex = false;
    std::optional<QString> m_sampleIndexError;
    bool m_sampleIndexBuilt = false;
    std::optional<std::stop_source> m_sampleIndexTask;
    QList<std::function<void(std::exception_ptr)>> m_sampleIndexWaiters;
    quint64 m_sampleIndexGeneration = 0;
    std::optional<std::stop_source> m_metadataTask;
    std::shared_ptr<TreeRun> m_rootNodesTask;
    quint64 m_metadataGeneration = 0;
    bool m_copyTask = false;
    Clock::CallId m_copyStatusTask = 0;
    bool m_isTreeComplete = false;
    bool m_isTopLevelRead = false;
    int m_foldersRead = 0;
    int m_folderCount = 0;
    MetadataLoader m_metadataLoader;
    BrowseCopyOperation m_copyOperation;
    Reader m_injectedReader;
    Walk m_walk;
    Walk m_levelTask;
    quint64 m_levelGeneration = 0;
    Walk m_prefetchToken;
    quint64 m_prefetchGeneration = 0;
    QString m_versionURL;
    QString m_rsyncPath;
    RootKind m_rootKind;
    bool m_isM8Version = false;
    Clock *m_clock = &Clock::steady();
    ModelWorkers m_workers{this};
};

} // namespace quillo
