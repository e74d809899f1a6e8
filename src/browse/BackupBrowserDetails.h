#pragma once

#include "browse/BackupBrowserTree.h"
#include "browse/FileNode.h"
#include "core/BrowseFileService.h"
#include "core/M8SongMetadata.h"
#include "core/ModelWorkers.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>

namespace quillo {

// What a browser tells about its files: the selected file and, for a song, its details and
// which of its samples the version holds; the sample index (which songs use each sample); the
// card paths of entries. GUI thread; songs and the index are read on workers, and only the
// newest selection's details are applied.
class BackupBrowserDetails : public QObject
{
    Q_OBJECT

public:
    // A song's details, or nothing; runs on a worker.
    using MetadataLoader =
        std::function<std::optional<M8SongMetadata>(const QString &song, std::stop_token stop)>;

    // `tree` is the tree of `versionURL`, read whole before the index is built; it outlives
    // this.
    BackupBrowserDetails(QString versionURL, BrowseRootKind rootKind, BackupBrowserTree &tree,
                         QObject *parent = nullptr);
    ~BackupBrowserDetails() override;

    const std::optional<FileNode> &selectedNode() const { return m_selectedNode; }
    const std::optional<M8SongMetadata> &songMetadata() const { return m_songMetadata; }
    const std::optional<QString> &metadataError() const { return m_metadataError; }
    // The identity of the failed read metadataError tells.
    const QUuid &metadataErrorID() const { return m_metadataErrorID; }
    const QHash<QString, bool> &sampleExistence() const { return m_sampleExistence; }
    // For each present sample path of the selected song: the file that made it present.
    const QHash<QString, QString> &sampleFiles() const { return m_sampleFiles; }
    const BrowseFileService::SampleUsageIndex &sampleUsage() const { return m_sampleUsage; }
    bool isBuildingSampleIndex() const { return m_isBuildingSampleIndex; }
    const std::optional<QString> &sampleIndexError() const { return m_sampleIndexError; }
    bool sampleIndexBuilt() const { return m_sampleIndexBuilt; }
    // The song and instrument files the last build could not read, in reading order: the build
    // failed with the first (sampleIndexError) but kept the uses the others have, which
    // readSongsReferencing tells. Empty when the build worked or failed otherwise.
    const QStringList &unreadableSongs() const { return m_unreadableSongs; }

    // Test seam: the song reader.
    void setMetadataLoader(MetadataLoader loader) { m_metadataLoader = std::move(loader); }

    // Sample index and song details. `done` gets the build's failure, or null.
    void buildSampleIndex(std::function<void(std::exception_ptr)> done = {});
    QStringList songsReferencing(const QString &url) const;
    // songsReferencing, also from a build that could not read some files (unreadableSongs):
    // the files that were read.
    QStringList readSongsReferencing(const QString &url) const;
    void selectNode(const FileNode &node);

    // Card paths.
    void collectCardPaths(const QList<FileNode> &nodes, QSet<QString> &into) const;
    void collectSampleFolderPaths(const QList<FileNode> &nodes, QStringList &into) const;
    static bool isUnreferencedSample(const QString &file, const QString &versionPath,
                                     const BrowseFileService::SampleUsageIndex &index);

Q_SIGNALS:
    // selectedNode, songMetadata, metadataError or sampleExistence.
    void selectionChanged();
    // sampleUsage, isBuildingSampleIndex, sampleIndexError or sampleIndexBuilt.
    void sampleIndexChanged();

private:
    // What a build read: the uses, and the files it could not read.
    struct SampleIndexRead {
        BrowseFileService::SampleUsageIndex index;
        QStringList unreadable;
    };
    void finishSampleIndex(quint64 generation, SampleIndexRead read, std::exception_ptr failure);

    BackupBrowserTree &m_tree;
    QString m_versionURL;
    BrowseRootKind m_rootKind;
    std::optional<FileNode> m_selectedNode;
    std::optional<M8SongMetadata> m_songMetadata;
    std::optional<QString> m_metadataError;
    QUuid m_metadataErrorID;
    QHash<QString, bool> m_sampleExistence;
    QHash<QString, QString> m_sampleFiles;
    BrowseFileService::SampleUsageIndex m_sampleUsage;
    bool m_isBuildingSampleIndex = false;
    std::optional<QString> m_sampleIndexError;
    bool m_sampleIndexBuilt = false;
    QStringList m_unreadableSongs;
    std::optional<std::stop_source> m_sampleIndexTask;
    QList<std::function<void(std::exception_ptr)>> m_sampleIndexWaiters;
    quint64 m_sampleIndexGeneration = 0;
    std::optional<std::stop_source> m_metadataTask;
    quint64 m_metadataGeneration = 0;
    MetadataLoader m_metadataLoader;
    ModelWorkers m_workers{this};
};

} // namespace quillo
