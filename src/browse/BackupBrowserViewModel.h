/*
 * Gives a view one object to talk to, while the work and its state stay in three parts: one reads
 * folders, one follows the selection and the sample index, one runs copies and drags. Calls go
 * down through thin forwarding methods, and news comes back as signals without arguments, after
 * which a listener reads the getters again. The details part is built on the tree, so the tree has
 * to exist first and go last. The model itself keeps the root's address, its kind, the rsync path
 * and whether the root looks like an M8 card.
 */
#pragma once

#include "browse/BackupBrowserDetails.h"
#include "browse/BackupBrowserTransfer.h"
#include "browse/BackupBrowserTree.h"
#include "browse/FileNode.h"
#include "edits/staging/EditStagingService.h"

#include <QObject>
#include <QString>

#include <memory>

namespace quillo {

// The file tree of one backup version or folder on this computer, and what the browser shows
// about it: reading progress, the selected file and a song's details, the sample index and
// copies to a card. Made of three parts, each with its own state and workers: the tree, the
// details and the transfer. GUI thread.
class BackupBrowserViewModel : public QObject
{
    Q_OBJECT

public:
    using RootKind = BrowseRootKind;
    using FolderWalk = BackupBrowserTree::FolderWalk;
    using Walk = BackupBrowserTree::Walk;
    using Reader = BackupBrowserTree::Reader;
    using LoadedLevel = BackupBrowserTree::LoadedLevel;
    using MetadataLoader = BackupBrowserDetails::MetadataLoader;
    using DragReady = BackupBrowserTransfer::DragReady;

    // Starts reading at once: the whole tree of a backup version, the root level of a folder.
    // Copies to a card go through `cards` (BackupBrowserTransfer).
    BackupBrowserViewModel(QString versionURL, QString rsyncPath, RootKind rootKind,
                           BrowserCardAccess cards, Reader injectedReader = {},
                           QObject *parent = nullptr);
    ~BackupBrowserViewModel() override;

    // Deletes `model` now, or once its running copy has set its outcome.
    static void releaseWhenCopyEnds(std::unique_ptr<BackupBrowserViewModel> model);

    // The parts are handed out as mutable references owned by the model; they must not be used
    // after it is gone.
    BackupBrowserTree &tree() { return m_tree; }
    BackupBrowserDetails &details() { return m_details; }
    BackupBrowserTransfer &transfer() { return m_transfer; }

    const QString &versionURL() const { return m_versionURL; }
    const QString &rsyncPath() const { return m_rsyncPath; }
    RootKind rootKind() const { return m_rootKind; }
    // Worked out once in the constructor and not refreshed when the tree is read again.
    bool isM8Version() const { return m_isM8Version; }

    // The tree.
    const QList<FileNode> &rootNodes() const { return m_tree.rootNodes(); }
    bool isTreeComplete() const { return m_tree.isTreeComplete(); }
    bool isTopLevelRead() const { return m_tree.isTopLevelRead(); }
    int foldersRead() const { return m_tree.foldersRead(); }
    int folderCount() const { return m_tree.folderCount(); }
    // Static, as it needs no model: the folder, the kind of root and the cancellation flag all
    // come from the caller. An empty `descend` is passed on as it is.
    static QList<FileNode> listFolder(const QString &folder, bool isMacFolder, const Walk &walk,
                                      const Reader &descend = {})
    {
        return BackupBrowserTree::listFolder(folder, isMacFolder, walk, descend);
    }
    static QList<FileNode> readTree(const QString &folder, bool isMacFolder, const Walk &walk)
    {
        return BackupBrowserTree::readTree(folder, isMacFolder, walk);
    }
    void startLoading() { m_tree.startLoading(); }
    // `done` is moved along rather than copied, so whatever it captures is held once.
    void loadTree(std::function<void(const QList<FileNode> &)> done)
    {
        m_tree.loadTree(std::move(done));
    }
    void cancelLoading() { m_tree.cancelLoading(); }
    void readTopLevel() { m_tree.readTopLevel(); }
    void openFolder(const QList<FileNode> &path) { m_tree.openFolder(path); }
    void rereadFolders(const QList<FileNode> &path) { m_tree.rereadFolders(path); }
    // `urls` are the folders to read and `chain` the folder paths that lead down to them, in the
    // form LoadedLevel uses.
    void prefetchChildren(const QStringList &urls, const QStringList &chain)
    {
        m_tree.prefetchChildren(urls, chain);
    }
    std::optional<FileNode> nodeAtPath(const QStringList &chain) const
    {
        return m_tree.nodeAtPath(chain);
    }
    void mergeLoadedChildren(const QList<LoadedLevel> &levels, bool evenIfComplete, bool overwrite)
    {
        m_tree.mergeLoadedChildren(levels, evenIfComplete, overwrite);
    }

    // The details.
    const std::optional<FileNode> &selectedNode() const { return m_details.selectedNode(); }
    // This and the other optional getters return references into the details part. They show later
    // changes too, so take a copy of a value that must outlast the next selectionChanged.
    const std::optional<M8SongMetadata> &songMetadata() const { return m_details.songMetadata(); }
    const std::optional<QString> &metadataError() const { return m_details.metadataError(); }
    const QUuid &metadataErrorID() const { return m_details.metadataErrorID(); }
    const QHash<QString, bool> &sampleExistence() const { return m_details.sampleExistence(); }
    const QHash<QString, QString> &sampleFiles() const { return m_details.sampleFiles(); }
    const BrowseFileService::SampleUsageIndex &sampleUsage() const
    {
        return m_details.sampleUsage();
    }
    bool isBuildingSampleIndex() const { return m_details.isBuildingSampleIndex(); }
    const std::optional<QString> &sampleIndexError() const { return m_details.sampleIndexError(); }
    bool sampleIndexBuilt() const { return m_details.sampleIndexBuilt(); }
    const QStringList &unreadableSongs() const { return m_details.unreadableSongs(); }
    void setMetadataLoader(MetadataLoader loader)
    {
        m_details.setMetadataLoader(std::move(loader));
    }
    // Without `done` the outcome can still be followed through sampleIndexChanged and
    // sampleIndexError; with it, the exception pointer carries the failure.
    void buildSampleIndex(std::function<void(std::exception_ptr)> done = {})
    {
        m_details.buildSampleIndex(std::move(done));
    }
    QStringList songsReferencing(const QString &url) const
    {
        return m_details.songsReferencing(url);
    }
    QStringList readSongsReferencing(const QString &url) const
    {
        return m_details.readSongsReferencing(url);
    }
    void selectNode(const FileNode &node) { m_details.selectNode(node); }
    // Adds to the caller's set instead of returning a new one, so results of several calls can be
    // gathered in one container.
    void collectCardPaths(const QList<FileNode> &nodes, QSet<QString> &into) const
    {
        m_details.collectCardPaths(nodes, into);
    }
    void collectSampleFolderPaths(const QList<FileNode> &nodes, QStringList &into) const
    {
        m_details.collectSampleFolderPaths(nodes, into);
    }
    // Takes the index as an argument instead of reading the model's, so it can be asked about an
    // index without a model at hand.
    static bool isUnreferencedSample(const QString &file, const QString &versionPath,
                                     const BrowseFileService::SampleUsageIndex &index)
    {
        return BackupBrowserDetails::isUnreferencedSample(file, versionPath, index);
    }
    // The one forwarder in this group that goes to the edit staging service instead of the details
    // part, so its wording is shared with that service.
    static QString songInstrumentSummary(const QStringList &paths)
    {
        return EditStagingService::songInstrumentSummary(paths);
    }

    // The transfer.
    bool isCopying() const { return m_transfer.isCopying(); }
    const std::optional<QString> &copyStatus() const { return m_transfer.copyStatus(); }
    BrowseCopyOperation &copyOperation() { return m_transfer.copyOperation(); }
    // The clock is taken by reference, so the caller keeps ownership.
    void setClock(Clock &clock) { m_transfer.setClock(clock); }
    void copySelectionToCard(const FileNode &node, const SDCard &card, const QString &cardName)
    {
        m_transfer.copySelectionToCard(node, card, cardName);
    }
    void copySelectionToVolume(const FileNode &node, const QString &mountURL,
                               const std::optional<QString> &volumeUUID, const QString &cardName)
    {
        m_transfer.copySelectionToVolume(node, mountURL, volumeUUID, cardName);
    }
    // The result arrives through `ready` and not as a return value, so a caller must not count on
    // having the drag data when this returns.
    void dragItemProvider(const FileNode &node, DragReady ready)
    {
        m_transfer.dragItemProvider(node, std::move(ready));
    }
    static void removeStaleDragFolders(const QString &folder, const QDateTime &now)
    {
        BackupBrowserTransfer::removeStaleDragFolders(folder, now);
    }
    void revealInFinder(const QString &url) { m_transfer.revealInFinder(url); }
    const std::optional<QString> &revealFailure() const { return m_transfer.revealFailure(); }

Q_SIGNALS:
    // The signals below that mirror a part are emitted by connections made in the constructor; a
    // new signal of a part needs its own connection there to be seen by users of the model.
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
    void revealFailureChanged();

private:
    // The declaration order matters: members are built from top to bottom, and the parts are given
    // m_versionURL, m_rsyncPath and m_rootKind after the constructor's arguments were moved into
    // them. Placed lower, these would be read before they are set.
    QString m_versionURL;
    QString m_rsyncPath;
    RootKind m_rootKind;
    // Starts false and is set in the constructor's body, after the parts have been built.
    bool m_isM8Version = false;
    // Must stay above m_details, which is constructed with this tree. Destruction runs the other
    // way, so the details go while the tree still exists.
    BackupBrowserTree m_tree;
    BackupBrowserDetails m_details;
    BackupBrowserTransfer m_transfer;
};

} // namespace quillo
