#include "browse/BackupBrowserViewModel.h"

#include "core/M8SongParser.h"

#include <QCollator>
#include <QFile>
#include <QLocale>
#include <QThreadPool>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <numeric>
#include <unistd.h>

namespace quillo {

namespace {

constexpr int kSubtreeReadsInFlight = 6;
constexpr qsizetype kPrefetchBatch = 32;

int countFolders(const QList<FileNode> &nodes)
{
    return static_cast<int>(
        std::count_if(nodes.begin(), nodes.end(), [](const FileNode &n) { return n.isDirectory; }));
}

int countReadFolders(const QList<FileNode> &nodes)
{
    return static_cast<int>(std::count_if(nodes.begin(), nodes.end(), [](const FileNode &n) {
        return n.isDirectory && n.children.has_value();
    }));
}

// Grafts one level into `nodes` at chain position `at`; true when something changed.
bool graft(QList<FileNode> &nodes, const BackupBrowserViewModel::LoadedLevel &level, qsizetype at,
           bool overwrite)
{
    if (at >= level.chain.size())
        return false;
    const auto it = std::find_if(nodes.begin(), nodes.end(),
                                 [&](const FileNode &n) { return n.url == level.chain[at]; });
    if (it == nodes.end())
        return false;
    if (at == level.chain.size() - 1) {
        if (!overwrite && it->children)
            return false;
        it->children = level.entries;
        return true;
    }
    if (!it->children)
        return false;
    return graft(*it->children, level, at + 1, overwrite);
}

// Names the entry `raw` of the folder whose path ends in "/" at `base`: the name and its path,
// each made in one go. True when the name is plain ASCII.
bool nameEntry(FileNode &node, const QString &base, const char *raw)
{
    const std::size_t length = std::strlen(raw);
    const bool ascii =
        std::all_of(raw, raw + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    node.name =
        ascii ? QString::fromLatin1(raw, static_cast<qsizetype>(length)) : QFile::decodeName(raw);
    node.url = QString(base.size() + node.name.size(), Qt::Uninitialized);
    QChar *out = std::copy(base.cbegin(), base.cend(), node.url.begin());
    std::copy(node.name.cbegin(), node.name.cend(), out);
    return ascii;
}

// Calls `each` with the name of every entry of the open folder `dir`, "." and ".." included.
template <typename Each> void forEachName(int dir, Each &&each)
{
    // One buffer per thread: a listing ends before the next one starts.
    alignas(dirent64) thread_local char buffer[32768];
    for (;;) {
        const ssize_t filled = ::getdents64(dir, buffer, sizeof buffer);
        if (filled <= 0)
            return;
        for (ssize_t at = 0; at < filled;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + at);
            at += entry->d_reclen;
            each(entry->d_name);
        }
    }
}

} // namespace

// One whole-tree read: the top level, then the subtrees, at most six at a time, driven from the
// GUI thread as their results arrive.
struct BackupBrowserViewModel::TreeRun {
    Walk walk;
    Reader reader;
    bool publishPartials = false;
    QList<FileNode> tree;
    QList<qsizetype> pending;
    int inFlight = 0;
    int foldersDone = 0;
    bool finished = false;
    QList<std::function<void(const QList<FileNode> &)>> waiters;
};

BackupBrowserViewModel::BackupBrowserViewModel(QString versionURL, QString rsyncPath,
                                               RootKind rootKind, Reader injectedReader,
                                               QObject *parent)
    : QObject(parent), m_injectedReader(std::move(injectedReader)),
      m_walk(std::make_shared<FolderWalk>()), m_versionURL(std::move(versionURL)),
      m_rsyncPath(std::move(rsyncPath)), m_rootKind(rootKind)
{
    m_isM8Version = m_rootKind == RootKind::backupVersion && looksLikeM8Card(m_versionURL);
    m_metadataLoader = [](const QString &song, std::stop_token stop) {
        if (stop.stop_requested())
            return std::optional<M8SongMetadata>();
        return M8SongParser::songMetadata(song);
    };
    if (m_rootKind == RootKind::macFolder)
        readTopLevel();
    else
        startLoading();
}

BackupBrowserViewModel::~BackupBrowserViewModel()
{
    m_walk->cancel();
    if (m_prefetchToken)
        m_prefetchToken->cancel();
    if (m_levelTask)
        m_levelTask->cancel();
    if (m_metadataTask)
        m_metadataTask->request_stop();
    if (m_sampleIndexTask)
        m_sampleIndexTask->request_stop();
    cancelCopyStatusClear();
}

QThreadPool &BackupBrowserViewModel::readPool()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setObjectName(QStringLiteral("quillo.browse.read"));
        made->setMaxThreadCount(std::max(QThread::idealThreadCount(), kSubtreeReadsInFlight));
        return made;
    }();
    return *pool;
}

QList<FileNode> BackupBrowserViewModel::listFolder(const QString &folder, bool isMacFolder,
                                                   const Walk &walk, const Reader &descend)
{
    Q_UNUSED(isMacFolder); // no packages here: every folder opens
    if (walk && walk->isCancelled())
        return {};
    const int dir = ::open(QFile::encodeName(folder).constData(),
                           O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (dir < 0)
        return {};
    thread_local QCollator collator = [] {
        QLocale locale = QLocale::system();
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator made(locale);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        made.setNumericMode(false);
        return made;
    }();
    // Reused between folders of this thread; emptied before descending, which lists again.
    thread_local std::vector<FileNode> listed;
    // The case-folded names the sort compares.
    thread_local std::vector<QString> folded;
    thread_local std::vector<std::size_t> order;
    listed.clear();
    folded.clear();
    const QString base = folder.endsWith(u'/') ? folder : folder + u'/';
    forEachName(dir, [&](const char *raw) {
        if (raw[0] == '.')
            return;
        FileNode node;
        const bool ascii = nameEntry(node, base, raw);
        struct stat facts {
        };
        if (::fstatat(dir, raw, &facts, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(facts.st_mode))
                return;
            node.isDirectory = S_ISDIR(facts.st_mode);
            node.fileSize = node.isDirectory ? 0 : static_cast<qint64>(facts.st_size);
            // UTC: a local time would look the zone up once per entry.
            node.modified = QDateTime::fromMSecsSinceEpoch(
                static_cast<qint64>(facts.st_mtim.tv_sec) * 1000 + facts.st_mtim.tv_nsec / 1000000,
                Qt::UTC);
        }
        // The collator ignores case, so ASCII names compare as they are; other names are
        // folded, which can change more than case (ß to ss).
        folded.push_back(ascii ? node.name : node.name.toCaseFolded());
        listed.push_back(std::move(node));
    });
    ::close(dir);
    // Positions are sorted, so no node moves until it goes to its place.
    order.resize(listed.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [](std::size_t a, std::size_t b) {
        if (listed[a].isDirectory != listed[b].isDirectory)
            return listed[a].isDirectory;
        return collator.compare(folded[a], folded[b]) < 0;
    });
    QList<FileNode> result;
    result.reserve(static_cast<qsizetype>(listed.size()));
    for (const std::size_t at : order)
        result.append(std::move(listed[at]));
    listed.clear();
    folded.clear();
    if (descend) {
        for (FileNode &node : result) {
            if (node.isDirectory)
                node.children = descend(node.url);
        }
    }
    return result;
}

QList<FileNode> BackupBrowserViewModel::readTree(const QString &folder, bool isMacFolder,
                                                 const Walk &walk)
{
    Reader descend;
    descend = [isMacFolder, &walk, &descend](const QString &sub) {
        return listFolder(sub, isMacFolder, walk, descend);
    };
    return listFolder(folder, isMacFolder, walk, descend);
}

BackupBrowserViewModel::Reader BackupBrowserViewModel::reader() const
{
    if (m_injectedReader)
        return m_injectedReader;
    const bool isMac = m_rootKind == RootKind::macFolder;
    const Walk walk = m_walk;
    return [isMac, walk](const QString &folder) { return readTree(folder, isMac, walk); };
}

void BackupBrowserViewModel::startLoading()
{
    const std::shared_ptr<TreeRun> run = startTreeRun(true);
    const Walk walk = run->walk;
    run->waiters.append([this, walk](const QList<FileNode> &tree) {
        if (!walk->isCancelled())
            applyFullTree(tree);
    });
}

std::shared_ptr<BackupBrowserViewModel::TreeRun>
BackupBrowserViewModel::startTreeRun(bool publishPartials)
{
    auto run = std::make_shared<TreeRun>();
    run->walk = m_walk;
    run->reader = reader();
    run->publishPartials = publishPartials;
    m_rootNodesTask = run;
    const ModelWorkers::Poster post = m_workers.poster();
    const bool isMac = m_rootKind == RootKind::macFolder;
    readPool().start([this, post, run, isMac, folder = m_versionURL] {
        QList<FileNode> top = listFolder(folder, isMac, run->walk);
        post([this, run, top = std::move(top)] {
            run->tree = top;
            if (run->publishPartials) {
                applyPartialTree(run->tree, run->walk);
            } else {
                m_foldersRead = 0;
                m_folderCount = countFolders(run->tree);
                Q_EMIT readingChanged();
            }
            for (qsizetype i = 0; i < run->tree.size(); ++i) {
                if (run->tree[i].isDirectory)
                    run->pending.append(i);
            }
            continueTreeRun(run);
        });
    });
    return run;
}

void BackupBrowserViewModel::continueTreeRun(const std::shared_ptr<TreeRun> &run)
{
    const ModelWorkers::Poster post = m_workers.poster();
    while (run->inFlight < kSubtreeReadsInFlight && !run->pending.isEmpty() &&
           !run->walk->isCancelled()) {
        const qsizetype index = run->pending.takeFirst();
        ++run->inFlight;
        readPool().start([this, post, run, index, url = run->tree[index].url] {
            QList<FileNode> children = run->reader(url);
            post([this, run, index, children = std::move(children)] {
                --run->inFlight;
                run->tree[index].children = children;
                ++run->foldersDone;
                if (run->publishPartials) {
                    applyPartialTree(run->tree, run->walk);
                } else {
                    m_foldersRead = run->foldersDone;
                    m_folderCount = countFolders(run->tree);
                    Q_EMIT readingChanged();
                }
                continueTreeRun(run);
            });
        });
    }
    if (run->inFlight == 0 && !run->finished)
        finishTreeRun(run);
}

void BackupBrowserViewModel::finishTreeRun(const std::shared_ptr<TreeRun> &run)
{
    run->finished = true;
    const auto waiters = std::exchange(run->waiters, {});
    for (const auto &waiter : waiters)
        waiter(run->tree);
}

void BackupBrowserViewModel::applyPartialTree(const QList<FileNode> &nodes, const Walk &walk)
{
    if (m_isTreeComplete || walk->isCancelled())
        return;
    m_isTopLevelRead = true;
    m_folderCount = countFolders(nodes);
    m_foldersRead = countReadFolders(nodes);
    setRootNodes(nodes);
    Q_EMIT readingChanged();
}

void BackupBrowserViewModel::applyFullTree(const QList<FileNode> &tree)
{
    m_rootNodesTask.reset();
    if (m_isTreeComplete)
        return;
    m_isTopLevelRead = true;
    m_folderCount = countFolders(tree);
    m_foldersRead = m_folderCount;
    m_isTreeComplete = true;
    setRootNodes(tree);
    Q_EMIT readingChanged();
}

void BackupBrowserViewModel::setRootNodes(QList<FileNode> nodes)
{
    m_rootNodes = std::move(nodes);
    Q_EMIT rootNodesChanged();
}

void BackupBrowserViewModel::loadTree(std::function<void(const QList<FileNode> &)> done)
{
    loadTreeAttempt(3, std::move(done));
}

void BackupBrowserViewModel::loadTreeAttempt(int attemptsLeft,
                                             std::function<void(const QList<FileNode> &)> done)
{
    const bool isMac = m_rootKind == RootKind::macFolder;
    if (attemptsLeft == 0 || m_isTreeComplete) {
        done(m_rootNodes);
        return;
    }
    if (m_walk->isCancelled()) {
        m_walk = std::make_shared<FolderWalk>();
        m_rootNodesTask.reset();
        if (isMac)
            startTreeRun(false);
        else
            startLoading();
    } else if (isMac && !m_rootNodesTask) {
        startTreeRun(false);
    }
    if (!m_rootNodesTask) {
        done(m_rootNodes);
        return;
    }
    const Walk noted = m_walk;
    auto waiter = [this, noted, attemptsLeft, done](const QList<FileNode> &tree) {
        if (!noted->isCancelled())
            applyFullTree(tree);
        loadTreeAttempt(attemptsLeft - 1, done);
    };
    if (m_rootNodesTask->finished)
        waiter(m_rootNodesTask->tree);
    else
        m_rootNodesTask->waiters.append(std::move(waiter));
}

void BackupBrowserViewModel::cancelLoading()
{
    m_walk->cancel();
    if (m_prefetchToken)
        m_prefetchToken->cancel();
    if (m_levelTask)
        m_levelTask->cancel();
    m_rootNodesTask.reset();
}

void BackupBrowserViewModel::readTopLevel()
{
    auto task = std::make_shared<FolderWalk>();
    m_levelTask = task;
    const ModelWorkers::Poster post = m_workers.poster();
    const Walk walk = m_walk;
    readPool().start([this, post, task, walk, folder = m_versionURL] {
        QList<FileNode> level = listFolder(folder, true, walk);
        post([this, task, walk, level = std::move(level)] {
            if (walk->isCancelled() || task->isCancelled() || m_isTreeComplete)
                return;
            m_isTopLevelRead = true;
            setRootNodes(level);
            Q_EMIT readingChanged();
            QStringList folders;
            for (const FileNode &node : level) {
                if (node.isDirectory)
                    folders << node.url;
            }
            prefetchChildren(folders, {});
        });
    });
}

std::optional<FileNode> BackupBrowserViewModel::nodeAtPath(const QStringList &chain) const
{
    const QList<FileNode> *level = &m_rootNodes;
    static const QList<FileNode> kNone;
    std::optional<FileNode> found;
    for (const QString &url : chain) {
        const auto it = std::find_if(level->begin(), level->end(),
                                     [&](const FileNode &n) { return n.url == url; });
        if (it == level->end())
            return std::nullopt;
        found = *it;
        level = it->children ? &*it->children : &kNone;
    }
    return found;
}

void BackupBrowserViewModel::openFolder(const QList<FileNode> &path)
{
    if (m_rootKind != RootKind::macFolder || m_walk->isCancelled())
        return;
    if (!path.isEmpty() && !path.last().isDirectory)
        return;
    if (m_prefetchToken)
        m_prefetchToken->cancel();
    auto foldersOf = [](const QList<FileNode> &nodes) {
        QStringList urls;
        for (const FileNode &node : nodes) {
            if (node.isDirectory)
                urls << node.url;
        }
        return urls;
    };
    if (path.isEmpty()) {
        prefetchChildren(foldersOf(m_rootNodes), {});
        return;
    }
    QStringList chain;
    for (const FileNode &node : path)
        chain << node.url;
    const std::optional<FileNode> node = nodeAtPath(chain);
    if (node && node->children) {
        if (!path.last().children)
            setRootNodes(m_rootNodes);
        prefetchChildren(foldersOf(*node->children), chain);
        return;
    }
    if (m_levelTask)
        m_levelTask->cancel();
    auto task = std::make_shared<FolderWalk>();
    m_levelTask = task;
    const ModelWorkers::Poster post = m_workers.poster();
    const Walk walk = m_walk;
    readPool().start([this, post, task, walk, chain, foldersOf] {
        QList<FileNode> entries = listFolder(chain.last(), true, walk);
        post([this, task, walk, chain, foldersOf, entries = std::move(entries)] {
            if (walk->isCancelled() || task->isCancelled())
                return;
            mergeLoadedChildren({LoadedLevel{chain, entries}}, false, false);
            prefetchChildren(foldersOf(entries), chain);
        });
    });
}

void BackupBrowserViewModel::prefetchChildren(const QStringList &urls, const QStringList &chain)
{
    if (m_prefetchToken)
        m_prefetchToken->cancel();
    auto token = std::make_shared<FolderWalk>();
    m_prefetchToken = token;
    QList<FileNode> level;
    if (chain.isEmpty()) {
        level = m_rootNodes;
    } else if (const std::optional<FileNode> node = nodeAtPath(chain); node && node->children) {
        level = *node->children;
    }
    QSet<QString> wanted;
    for (const FileNode &node : std::as_const(level)) {
        if (node.isDirectory && !node.children)
            wanted.insert(node.url);
    }
    QList<QStringList> batches;
    for (const QString &url : urls) {
        if (!wanted.contains(url))
            continue;
        if (batches.isEmpty() || batches.last().size() == kPrefetchBatch)
            batches.append(QStringList());
        batches.last().append(url);
    }
    if (batches.isEmpty())
        return;
    prefetchBatch(std::move(batches), chain, token, 0);
}

void BackupBrowserViewModel::prefetchBatch(QList<QStringList> batches, QStringList chain,
                                           Walk token, quint64 index)
{
    if (index >= static_cast<quint64>(batches.size()))
        return;
    const ModelWorkers::Poster post = m_workers.poster();
    const Walk walk = m_walk;
    const QStringList batch = batches[static_cast<qsizetype>(index)];
    readPool().start([this, post, token, walk, batch, batches, chain, index] {
        QList<QList<FileNode>> read;
        for (const QString &url : batch)
            read.append(token->isCancelled() ? QList<FileNode>() : listFolder(url, true, walk));
        post([this, token, walk, batch, batches, chain, index, read = std::move(read)] {
            if (walk->isCancelled() || token->isCancelled())
                return;
            QList<LoadedLevel> levels;
            for (qsizetype i = 0; i < batch.size(); ++i)
                levels.append({chain + QStringList{batch[i]}, read[i]});
            mergeLoadedChildren(levels, false, false);
            prefetchBatch(batches, chain, token, index + 1);
        });
    });
}

void BackupBrowserViewModel::mergeLoadedChildren(const QList<LoadedLevel> &levels,
                                                 bool evenIfComplete, bool overwrite)
{
    if (!evenIfComplete && m_isTreeComplete)
        return;
    QList<FileNode> working = m_rootNodes;
    bool changed = false;
    for (const LoadedLevel &level : levels)
        changed = graft(working, level, 0, overwrite) || changed;
    if (changed)
        setRootNodes(std::move(working));
}

} // namespace quillo
