#pragma once

#include "browse/FileNode.h"
#include "core/ModelWorkers.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace quillo {

// What a browser shows: a backup version, or a folder on this computer.
enum class BrowseRootKind { backupVersion, macFolder };

// The file tree a browser shows and how far its reading has come. A backup version is read
// whole, its top level first; a folder on this computer level by level as it is opened, the
// level below prefetched. GUI thread; the reads run on workers, and a read's result is applied
// only while its reading is still the current one. Names that are not UTF-8 show U+FFFD for
// their stray bytes; a node's path keeps those bytes, so such folders are read as well.
class BackupBrowserTree : public QObject
{
    Q_OBJECT

public:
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

    // Folder paths from a root entry down to one folder, and the entries read for it.
    struct LoadedLevel {
        QStringList chain;
        QList<FileNode> entries;
    };

    // Reads nothing until startLoading or readTopLevel.
    BackupBrowserTree(QString rootURL, BrowseRootKind rootKind, Reader injectedReader = {},
                      QObject *parent = nullptr);
    ~BackupBrowserTree() override;

    const QList<FileNode> &rootNodes() const { return m_rootNodes; }
    bool isTreeComplete() const { return m_isTreeComplete; }
    bool isTopLevelRead() const { return m_isTopLevelRead; }
    int foldersRead() const { return m_foldersRead; }
    int folderCount() const { return m_folderCount; }

    // Reading (whole trees).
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
    // Reads the top level and the folders down `path` again, so that what changed on disk shows;
    // the folders off that path are read again as they are opened.
    void rereadFolders(const QList<FileNode> &path);
    void prefetchChildren(const QStringList &urls, const QStringList &chain);
    std::optional<FileNode> nodeAtPath(const QStringList &chain) const;
    void mergeLoadedChildren(const QList<LoadedLevel> &levels, bool evenIfComplete, bool overwrite);

Q_SIGNALS:
    void rootNodesChanged();
    // isTopLevelRead, isTreeComplete, foldersRead or folderCount.
    void readingChanged();

private:
    struct TreeRun;

    Reader reader() const;
    // Runs `read` on a worker and hands its value to `then` here; a stop of the workers cancels
    // the current walk.
    template <class Read, class Then> void runRead(Read read, Then then);
    std::shared_ptr<TreeRun> startTreeRun(bool publishPartials);
    void continueTreeRun(const std::shared_ptr<TreeRun> &run);
    void finishTreeRun(const std::shared_ptr<TreeRun> &run);
    void loadTreeAttempt(int attemptsLeft, std::function<void(const QList<FileNode> &)> done);
    void applyPartialTree(const QList<FileNode> &nodes, const Walk &walk);
    void applyFullTree(const QList<FileNode> &tree);
    void setRootNodes(QList<FileNode> nodes);
    void prefetchBatch(QList<QStringList> batches, QStringList chain, Walk token, quint64 index);

    QList<FileNode> m_rootNodes;
    std::shared_ptr<TreeRun> m_rootNodesTask;
    bool m_isTreeComplete = false;
    bool m_isTopLevelRead = false;
    int m_foldersRead = 0;
    int m_folderCount = 0;
    Reader m_injectedReader;
    Walk m_walk;
    Walk m_levelTask;
    Walk m_prefetchToken;
    QString m_rootURL;
    BrowseRootKind m_rootKind;
    ModelWorkers m_workers{this};
};

} // namespace quillo
