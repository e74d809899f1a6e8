/*
 * Works out which songs and instruments of a backup version use a sample, and what the selected
 * song contains and whether its samples exist. buildSampleIndex() loads the tree, reads the files
 * on a worker and ends in finishSampleIndex(), which stores the index and calls those waiting; the
 * lookups by sample path read that index. selectNode() works independently of it. Both stamp each
 * run with a generation number, so a late result from an earlier run or selection is dropped.
 */
#include "browse/BackupBrowserDetails.h"

#include "browse/BrowseNodeKind.h"
#include "core/BrowseFileError.h"
#include "core/Cancellation.h"
#include "core/CardPathResolver.h"
#include "core/CountText.h"
#include "core/M8SongParser.h"
#include "core/PathRules.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace quillo {

namespace {

QString describe(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const BrowseFileError &error) {
        return error.text();
    } catch (const std::exception &error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

bool isCancellation(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Cancelled &) {
        return true;
    } catch (...) {
        return false;
    }
}

// The card path of `node` below the resolved root, or nothing when it lies outside.
std::optional<QString> nodeCardPath(const QString &node, const QString &resolvedRoot)
{
    const QString path = QDir::cleanPath(PathRules::canonicalPath(node));
    QString relative;
    // The slash added to the prefix keeps "/b/v10/a.wav" out of the root "/b/v1"; the root "/"
    // already ends in one. Cutting 5 characters from "/b/v1/Samples/a.wav" leaves
    // "/Samples/a.wav", and for "/" nothing is cut so that the leading slash stays. The root
    // itself leaves an empty text.
    if (path != resolvedRoot) {
        const QString prefix = resolvedRoot == u"/" ? resolvedRoot : resolvedRoot + u'/';
        if (!path.startsWith(prefix))
            return std::nullopt;
        relative = path.mid(resolvedRoot == u"/" ? 0 : resolvedRoot.size());
    }
    return PathRules::normalCardPath(relative);
}

// The song and instrument files of the whole tree `nodes` read below `root`, as
// BrowseFileService::referencingFiles lists them on disk (the tree holds no hidden entries and
// no links), in the tree's order.
void collectReferencingFiles(const QList<FileNode> &nodes, qsizetype rootLength,
                             QList<BrowseFileService::ReferencingFile> &into)
{
    for (const FileNode &node : nodes) {
        if (node.isDirectory) {
            // A folder whose children are not loaded adds nothing, so the result is complete only
            // for a complete tree.
            if (node.children)
                collectReferencingFiles(*node.children, rootLength, into);
            continue;
        }
        const QString extension = BrowseNodeKind::lowerExtension(node.name);
        // rootLength covers the slash after the root: with "/b/v1" it is 6, and
        // "/b/v1/Songs/a.m8s" becomes "Songs/a.m8s".
        if (extension == u"m8s" || extension == u"m8i")
            into.append({node.url.mid(rootLength), node.fileSize == 0});
    }
}

} // namespace

BackupBrowserDetails::BackupBrowserDetails(QString versionURL, BrowseRootKind rootKind,
                                           BackupBrowserTree &tree, QObject *parent)
    : QObject(parent), m_tree(tree), m_versionURL(std::move(versionURL)), m_rootKind(rootKind)
{
    m_metadataLoader = [](const QString &song, std::stop_token stop) {
        // A stop gives the same empty result as a song without metadata. selectNode() raises the
        // generation before it stops a run, so its handler does not show that as an error.
        if (stop.stop_requested())
            return std::optional<M8SongMetadata>();
        return M8SongParser::songMetadata(song);
    };
}

BackupBrowserDetails::~BackupBrowserDetails()
{
    if (m_metadataTask)
        m_metadataTask->request_stop();
    if (m_sampleIndexTask)
        m_sampleIndexTask->request_stop();
}

void BackupBrowserDetails::buildSampleIndex(std::function<void(std::exception_ptr)> done)
{
    // The tree may outlive this.
    m_tree.loadTree([this, alive = QPointer(this), done](const QList<FileNode> &tree) {
        if (!alive)
            return;
        // Checked once the tree is loaded, so a build that ended in the meantime is used; a Mac
        // folder gets no index and reports success at once.
        if (m_sampleIndexBuilt || m_rootKind == BrowseRootKind::macFolder) {
            if (done)
                done(nullptr);
            return;
        }
        // A request made during a build only joins the waiters, and finishSampleIndex() answers
        // them together.
        if (done)
            m_sampleIndexWaiters.append(done);
        if (m_sampleIndexTask)
            return;
        m_isBuildingSampleIndex = true;
        m_sampleIndexError.reset();
        m_unreadableSongs.clear();
        m_sampleUsage.clear();
        const quint64 generation = ++m_sampleIndexGeneration;
        std::stop_source stop;
        m_sampleIndexTask = stop;
        Q_EMIT sampleIndexChanged();
        // The whole tree is in memory: its listing is not read from the disk again.
        std::optional<QList<FileNode>> whole;
        if (m_tree.isTreeComplete())
            whole = tree;
        m_workers.run(
            stop,
            [root = m_versionURL, whole](std::stop_token token) {
                QList<BrowseFileService::ReferencingFile> files;
                QString listed = root;
                if (whole) {
                    // The tree's paths are cut by the root as it was given, so it is not resolved
                    // here, unlike in the branch that reads the disk.
                    const qsizetype rootLength = root.size() + (root.endsWith(u'/') ? 0 : 1);
                    collectReferencingFiles(*whole, rootLength, files);
                } else {
                    listed = QDir::cleanPath(PathRules::canonicalPath(root));
                    files = BrowseFileService::referencingFiles(listed, {}, token);
                }
                SampleIndexRead read;
                read.index =
                    BrowseFileService::buildSampleIndex(listed, files, read.unreadable, token);
                return read;
            },
            [this, generation](SampleIndexRead read) {
                finishSampleIndex(generation, std::move(read), nullptr);
            },
            [this, generation](std::exception_ptr failure) {
                finishSampleIndex(generation, {}, failure);
            });
    });
}

void BackupBrowserDetails::finishSampleIndex(quint64 generation, SampleIndexRead read,
                                             std::exception_ptr failure)
{
    if (generation != m_sampleIndexGeneration)
        return;
    // A partial index is kept for readSongsReferencing() while m_sampleIndexBuilt stays false, so
    // songsReferencing() answers nothing and a later buildSampleIndex() reads again. Waiters get
    // the first unreadable file as the failure.
    if (!failure && !read.unreadable.isEmpty()) {
        // The index is not whole: what uses a sample may be in a file it could not read.
        failure = std::make_exception_ptr(BrowseFileError::invalidSong(read.unreadable.first()));
        m_sampleUsage = std::move(read.index);
        m_unreadableSongs = std::move(read.unreadable);
        m_sampleIndexError = describe(failure);
    } else if (!failure) {
        if (m_sampleIndexBuilt)
            return;
        m_sampleUsage = std::move(read.index);
        m_sampleIndexBuilt = true;
    } else if (!isCancellation(failure)) {
        m_sampleIndexError = describe(failure);
    } else {
        return;
    }
    m_isBuildingSampleIndex = false;
    m_sampleIndexTask.reset();
    Q_EMIT sampleIndexChanged();
    // The list is emptied before the calls, so a waiter that asks for another build is added to a
    // new list rather than to the one being walked. A null failure tells them of success.
    const auto waiters = std::exchange(m_sampleIndexWaiters, {});
    for (const auto &waiter : waiters)
        waiter(failure);
}

QStringList BackupBrowserDetails::songsReferencing(const QString &url) const
{
    // An empty list can also mean that the index is not built, so it does not prove that the
    // sample is unused.
    if (!m_sampleIndexBuilt)
        return {};
    const std::optional<QString> path = PathRules::cardRelativePath(url, m_versionURL);
    if (!path)
        return {};
    return m_sampleUsage.value(PathRules::cardPathKey(*path));
}

QStringList BackupBrowserDetails::readSongsReferencing(const QString &url) const
{
    // Unlike songsReferencing(), this also answers from an index with unreadable files: the songs
    // it lists were found, but an empty list settles nothing.
    const std::optional<QString> path = PathRules::cardRelativePath(url, m_versionURL);
    return path ? m_sampleUsage.value(PathRules::cardPathKey(*path)) : QStringList();
}

void BackupBrowserDetails::selectNode(const FileNode &node)
{
    // Raised before the old run is stopped, and for folders too, so a song still being read cannot
    // fill in details after the selection has moved on.
    const quint64 generation = ++m_metadataGeneration;
    if (m_metadataTask)
        m_metadataTask->request_stop();
    m_metadataTask.reset();
    m_selectedNode = node;
    m_songMetadata.reset();
    m_metadataError.reset();
    m_sampleExistence.clear();
    m_sampleFiles.clear();
    Q_EMIT selectionChanged();
    if (node.isDirectory || QFileInfo(node.url).suffix().toLower() != u"m8s")
        return;

    std::stop_source stop;
    m_metadataTask = stop;
    struct Found {
        std::optional<M8SongMetadata> metadata;
        QHash<QString, bool> existence;
        QHash<QString, QString> files;
    };
    m_workers.run(
        stop,
        [loader = m_metadataLoader, song = node.url, root = m_versionURL](std::stop_token token) {
            Found found;
            found.metadata = loader(song, token);
            if (!found.metadata || token.stop_requested())
                return found;
            const QString resolvedRoot = QDir::cleanPath(PathRules::canonicalPath(root));
            CardPathResolver tree(resolvedRoot);
            for (const QString &path : found.metadata->samplePaths) {
                std::optional<QString> file;
                // A sample whose search throws BrowseFileError is recorded as missing, and the
                // remaining paths are still looked up.
                try {
                    file =
                        BrowseFileService::findSample(path, song, resolvedRoot, resolvedRoot, tree);
                } catch (const BrowseFileError &) {
                }
                if (file)
                    found.files.insert(path, *file);
                found.existence.insert(path, file.has_value());
            }
            return found;
        },
        [this, generation, song = node.url](const Found &found) {
            if (generation != m_metadataGeneration || !m_selectedNode ||
                m_selectedNode->url != song)
                return;
            m_metadataTask.reset();
            if (found.metadata) {
                m_songMetadata = found.metadata;
                m_sampleExistence = found.existence;
                m_sampleFiles = found.files;
            } else {
                m_metadataError = BrowseFileError::invalidSong(song).text();
                // A new id tells two failures apart even when their text is the same.
                m_metadataErrorID = QUuid::createUuid();
            }
            Q_EMIT selectionChanged();
        });
}

void BackupBrowserDetails::collectCardPaths(const QList<FileNode> &nodes, QSet<QString> &into) const
{
    const QString root = QDir::cleanPath(PathRules::canonicalPath(m_versionURL));
    const std::function<void(const QList<FileNode> &)> visit = [&](const QList<FileNode> &level) {
        for (const FileNode &node : level) {
            // Nodes are compared by their resolved paths, so one that leads outside the root is
            // left out. Its loaded children are still visited and judged by their own paths.
            if (const std::optional<QString> path = nodeCardPath(node.url, root))
                into.insert(PathRules::cardPathKey(*path));
            if (node.children)
                visit(*node.children);
        }
    };
    visit(nodes);
}

void BackupBrowserDetails::collectSampleFolderPaths(const QList<FileNode> &nodes,
                                                    QStringList &into) const
{
    const QString root = QDir::cleanPath(PathRules::canonicalPath(m_versionURL));
    const std::function<void(const QList<FileNode> &)> visit = [&](const QList<FileNode> &level) {
        for (const FileNode &node : level) {
            if (!node.isDirectory)
                continue;
            // The test ignores case, but the path is added in its own spelling. Folders that do
            // not match are still entered.
            if (const std::optional<QString> path = nodeCardPath(node.url, root);
                path && path->toLower().startsWith(u"/samples"))
                into.append(*path);
            if (node.children)
                visit(*node.children);
        }
    };
    visit(nodes);
}

bool BackupBrowserDetails::isUnreferencedSample(const QString &file, const QString &versionPath,
                                                const BrowseFileService::SampleUsageIndex &index)
{
    // A file outside the version is not called unreferenced. The slash keeps "/b/v10" apart from
    // "/b/v1", so versionPath must not end in one.
    if (!file.startsWith(versionPath + u'/'))
        return false;
    const QString key = PathRules::cardPathKey(file.mid(versionPath.size()));
    const auto it = index.constFind(key);
    // No entry and an empty entry both mean that nothing in this index uses the sample, so the
    // answer is only as complete as the index given.
    return it == index.constEnd() || it->isEmpty();
}

} // namespace quillo
