/*
 * Lists folders with system calls on workers and keeps the result as nodes on the GUI thread. A
 * whole read lists the top level, reads each top folder's subtree on workers and answers its
 * waiters once all are back. A Mac folder can instead be read level by level as folders open, each
 * level grafted into the nodes held. One shared walk token cancels all reading, and only loadTree
 * replaces it afterwards; narrower tokens drop outdated level reads and prefetches. Cancelled
 * reads return empty lists, so tokens are tested before nodes are applied.
 */
#include "browse/BackupBrowserTree.h"

#include "core/ListingOrder.h"
#include "core/PathRules.h"

#include <QCollator>
#include <QFile>
#include <QLocale>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <numeric>
#include <stop_token>
#include <unistd.h>

namespace quillo {

namespace {

constexpr int kSubtreeReadsInFlight = 6;
// Folders listed per prefetch step; each step ends in at most one change of the nodes.
constexpr qsizetype kPrefetchBatch = 32;
// Folders a whole-tree read keeps open at once, one per level: deeper ones open by path.
constexpr int kFoldersOpenInATree = 32;

// Counts this level only, not the folders further down.
int countFolders(const QList<FileNode> &nodes)
{
    return static_cast<int>(
        std::count_if(nodes.begin(), nodes.end(), [](const FileNode &n) { return n.isDirectory; }));
}

int countReadFolders(const QList<FileNode> &nodes)
{
    return static_cast<int>(std::count_if(nodes.begin(), nodes.end(), [](const FileNode &n) {
        // An empty list of children counts as read; only an unset one means the folder has not
        // been listed.
        return n.isDirectory && n.children.has_value();
    }));
}

// Grafts one level into `nodes` at chain position `at`; true when something changed.
bool graft(QList<FileNode> &nodes, const BackupBrowserTree::LoadedLevel &level, qsizetype at,
           bool overwrite)
{
    if (at >= level.chain.size())
        return false;
    // The chain holds paths from the top level down to the folder itself. For {"/r/a", "/r/a/b"},
    // position 0 finds "/r/a" here and the recursion finds "/r/a/b" among its children, which then
    // gets the entries.
    const auto it = std::find_if(nodes.begin(), nodes.end(),
                                 [&](const FileNode &n) { return n.url == level.chain[at]; });
    if (it == nodes.end())
        return false;
    if (at == level.chain.size() - 1) {
        // Without `overwrite`, children already there win, so a late shallow listing cannot
        // discard a deeper subtree.
        if (!overwrite && it->children)
            return false;
        it->children = level.entries;
        return true;
    }
    // An ancestor that has not been read leaves nowhere to put the level, so it is dropped.
    if (!it->children)
        return false;
    return graft(*it->children, level, at + 1, overwrite);
}

// Names the entry `raw` of the folder whose path ends in "/" at `base`: the name and its path,
// each made in one go. True when the name is printable ASCII.
bool nameEntry(FileNode &node, const QString &base, const char *raw)
{
    const std::size_t length = std::strlen(raw);
    // Bytes from 0x80 up fail this test whether char is signed (negative) or unsigned (above
    // 0x7e).
    const bool ascii = std::all_of(raw, raw + length, [](char c) { return c >= 0x20 && c < 0x7f; });
    if (!ascii) {
        // The decoded name is for showing and sorting, while the path is made from the raw bytes,
        // as it has to open this very entry again.
        node.name = QFile::decodeName(raw);
        node.url = base + PathRules::pathComponent(raw, length);
        return false;
    }
    node.name = QString::fromLatin1(raw, static_cast<qsizetype>(length));
    // The string starts uninitialized, so the two copies must fill it exactly: base first, then
    // the name.
    node.url = QString(base.size() + node.name.size(), Qt::Uninitialized);
    QChar *out = std::copy(base.cbegin(), base.cend(), node.url.begin());
    std::copy(node.name.cbegin(), node.name.cend(), out);
    return true;
}

// Calls `each` with the name of every entry of the open folder `dir`, "." and ".." included.
template <typename Each> void forEachName(int dir, Each &&each)
{
    // One buffer per thread: a listing ends before the next one starts.
    alignas(dirent64) thread_local char buffer[32768];
    for (;;) {
        // 0 means the end and -1 an error; both end the listing, and names already passed on are
        // kept.
        const ssize_t filled = ::getdents64(dir, buffer, sizeof buffer);
        if (filled <= 0)
            return;
        for (ssize_t at = 0; at < filled;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + at);
            // Records vary in length, so each one tells where the next starts.
            at += entry->d_reclen;
            // The name points into the buffer, which the next read overwrites: `each` must copy
            // what it keeps and must not list another folder.
            each(entry->d_name);
        }
    }
}

// The sorted entries of `folder`, opened as `name` in the open folder `parent` (or as a path,
// with AT_FDCWD). Each subfolder's children are what `descend` gives for it when it is set
// (none when it is empty), else its whole subtree, read here; `depth` counts the folders above.
QList<FileNode> listAt(int parent, const char *name, const QString &folder,
                       const BackupBrowserTree::Walk &walk,
                       const BackupBrowserTree::Reader *descend, int depth)
{
    // The result looks like that of an empty folder; only the walk tells the two apart.
    if (walk && walk->isCancelled())
        return {};
    // A folder that cannot be opened, or an entry that is no longer a folder, also gives an empty
    // list. O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    int dir = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (dir < 0)
        return {};
    const QCollator &collator = ListingOrder::collator();
    const ListingOrder::AsciiRanks &ranks = ListingOrder::asciiRanks();
    // Reused between folders of this thread; emptied before descending, which lists again.
    thread_local std::vector<FileNode> listed;
    // The case-folded names the sort compares.
    thread_local std::vector<QString> folded;
    // Whether each name is printable ASCII.
    thread_local std::vector<bool> plain;
    thread_local std::vector<std::size_t> order;
    listed.clear();
    folded.clear();
    plain.clear();
    // A root of "/" stays "/" and does not become "//". The length of `base` later cuts a child's
    // name out of its path.
    const QString base = folder.endsWith(u'/') ? folder : folder + u'/';
    forEachName(dir, [&](const char *raw) {
        // Skips "." and "..", which would make the descent endless, and with them all hidden
        // entries.
        if (raw[0] == '.')
            return;
        FileNode node;
        const bool ascii = nameEntry(node, base, raw);
        struct stat facts {
        };
        // Links are looked at, not followed, and then left out, so a link to a parent folder
        // cannot send the descent round in circles. An entry whose facts cannot be read stays
        // listed, with the values of a fresh node.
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
        plain.push_back(ascii);
        // `listed`, `folded` and `plain` grow together, so one position means the same entry in
        // all three; the early returns above come before any of them is touched.
        listed.push_back(std::move(node));
    });
    // Positions are sorted, so no node moves until it goes to its place.
    order.resize(listed.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // Folders come before files, whatever their names.
        if (listed[a].isDirectory != listed[b].isDirectory)
            return listed[a].isDirectory;
        // The ranks are a shortcut for two plain names. They have to order such names as the
        // collator does, because one listing can mix both comparisons and the sort needs a single
        // consistent order.
        if (ranks.ready() && plain[a] && plain[b])
            return ranks.compare(folded[a], folded[b]) < 0;
        return collator.compare(folded[a], folded[b]) < 0;
    });
    QList<FileNode> result;
    result.reserve(static_cast<qsizetype>(listed.size()));
    for (const std::size_t at : order)
        result.append(std::move(listed[at]));
    listed.clear();
    folded.clear();
    plain.clear();
    // A whole subtree (no `descend`): a subfolder opens from its parent, which stays open
    // meanwhile, down to a depth that bounds the folders open at once; deeper ones open by path.
    const bool fromParent = !descend && depth < kFoldersOpenInATree;
    // Depths 0 to 31 keep their descriptor while their subfolders are read; from depth 32 on it is
    // closed first. One read thus holds at most 32 kept open plus the one being listed, 33 in all.
    if (!fromParent)
        ::close(dir);
    for (FileNode &node : result) {
        if (!node.isDirectory)
            continue;
        // `descend` has three cases: a set function supplies the children, an empty function
        // leaves them unset, meaning not read yet, and a null pointer takes the branches below.
        if (descend) {
            if (*descend)
                node.children = (*descend)(node.url);
        } else if (fromParent) {
            // With base "/r/songs/" the path "/r/songs/live" is cut to "live", which is opened
            // relative to `dir`.
            node.children =
                listAt(dir, PathRules::pathBytes(node.url.sliced(base.size())).constData(),
                       node.url, walk, nullptr, depth + 1);
        } else {
            node.children = listAt(AT_FDCWD, PathRules::pathBytes(node.url).constData(), node.url,
                                   walk, nullptr, depth + 1);
        }
    }
    // Can close only now, as each subfolder above was opened through this descriptor.
    if (fromParent)
        ::close(dir);
    return result;
}

} // namespace

// One whole-tree read: the top level, then the subtrees, at most six at a time, driven from the
// GUI thread as their results arrive.
struct BackupBrowserTree::TreeRun {
    // The token current when the run began; the tree's own may be a newer one by the time results
    // arrive.
    Walk walk;
    Reader reader;
    bool publishPartials = false;
    QList<FileNode> tree;
    // Positions in `tree` of folders still to read. They stay valid because the top level is
    // neither resized nor reordered once it is set.
    QList<qsizetype> pending;
    int inFlight = 0;
    int foldersDone = 0;
    bool finished = false;
    // Called once, when the run finishes; one added after that would not be called, which is why
    // loadTreeAttempt tests `finished`.
    QList<std::function<void(const QList<FileNode> &)>> waiters;
};

BackupBrowserTree::BackupBrowserTree(QString rootURL, BrowseRootKind rootKind,
                                     Reader injectedReader, QObject *parent)
    : QObject(parent), m_injectedReader(std::move(injectedReader)),
      m_walk(std::make_shared<FolderWalk>()), m_rootURL(std::move(rootURL)), m_rootKind(rootKind)
{}

BackupBrowserTree::~BackupBrowserTree()
{
    // Workers share ownership of the tokens, so they can still test them after this object is gone
    // and stop at the next folder.
    m_walk->cancel();
    if (m_prefetchToken)
        m_prefetchToken->cancel();
    if (m_levelTask)
        m_levelTask->cancel();
}

template <class Read, class Then> void BackupBrowserTree::runRead(Read read, Then then)
{
    m_workers.run(
        [walk = m_walk, read = std::move(read)](std::stop_token stop) {
            // A stop asked of this one read cancels the whole walk it shares with the others. The
            // callback is a local and ends before the captured walk does, so the reference holds.
            const std::stop_callback cancel(stop, [&walk] { walk->cancel(); });
            return read();
        },
        std::move(then));
}

QList<FileNode> BackupBrowserTree::listFolder(const QString &folder, bool isMacFolder,
                                              const Walk &walk, const Reader &descend)
{
    Q_UNUSED(isMacFolder); // no packages here: every folder opens
    // Passes the address even of an empty function, which makes this a listing of one level;
    // readTree passes null and gets the whole subtree.
    return listAt(AT_FDCWD, PathRules::pathBytes(folder).constData(), folder, walk, &descend, 0);
}

QList<FileNode> BackupBrowserTree::readTree(const QString &folder, bool isMacFolder,
                                            const Walk &walk)
{
    Q_UNUSED(isMacFolder);
    return listAt(AT_FDCWD, PathRules::pathBytes(folder).constData(), folder, walk, nullptr, 0);
}

BackupBrowserTree::Reader BackupBrowserTree::reader() const
{
    if (m_injectedReader)
        return m_injectedReader;
    const bool isMac = m_rootKind == BrowseRootKind::macFolder;
    // Bound by value: a reader made before loadTree replaces the walk still obeys the old one.
    const Walk walk = m_walk;
    return [isMac, walk](const QString &folder) { return readTree(folder, isMac, walk); };
}

void BackupBrowserTree::startLoading()
{
    const std::shared_ptr<TreeRun> run = startTreeRun(true);
    const Walk walk = run->walk;
    // This is the run's first waiter, so the finished tree is applied before any loadTree caller
    // that joined the run later is answered.
    run->waiters.append([this, walk](const QList<FileNode> &tree) {
        if (!walk->isCancelled())
            applyFullTree(tree);
    });
}

// With `publishPartials` the nodes grow as each subtree arrives. Without it only the two counts
// move, and the nodes stay as they are until the whole tree is applied.
std::shared_ptr<BackupBrowserTree::TreeRun> BackupBrowserTree::startTreeRun(bool publishPartials)
{
    auto run = std::make_shared<TreeRun>();
    run->walk = m_walk;
    run->reader = reader();
    run->publishPartials = publishPartials;
    m_rootNodesTask = run;
    const bool isMac = m_rootKind == BrowseRootKind::macFolder;
    runRead(
        [isMac, folder = m_rootURL, walk = run->walk] { return listFolder(folder, isMac, walk); },
        [this, run](const QList<FileNode> &top) {
            run->tree = top;
            if (run->publishPartials) {
                applyPartialTree(run->tree, run->walk);
            } else {
                m_foldersRead = 0;
                m_folderCount = countFolders(run->tree);
                Q_EMIT readingChanged();
            }
            // Files need no read. When there are no folders at all, continueTreeRun finishes the
            // run straight away.
            for (qsizetype i = 0; i < run->tree.size(); ++i) {
                if (run->tree[i].isDirectory)
                    run->pending.append(i);
            }
            continueTreeRun(run);
        });
    return run;
}

void BackupBrowserTree::continueTreeRun(const std::shared_ptr<TreeRun> &run)
{
    // With 8 folders, six reads start here, and the first two results each start one more. A
    // cancelled walk starts no new reads but lets those in flight come back.
    while (run->inFlight < kSubtreeReadsInFlight && !run->pending.isEmpty() &&
           !run->walk->isCancelled()) {
        const qsizetype index = run->pending.takeFirst();
        ++run->inFlight;
        runRead([reader = run->reader, url = run->tree[index].url] { return reader(url); },
                [this, run, index](const QList<FileNode> &children) {
                    --run->inFlight;
                    // Results come in any order; the captured index puts each one under its own
                    // folder.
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
    }
    // Also reached after a cancel, so waiters are called with a partly filled tree and have to
    // test the walk themselves.
    if (run->inFlight == 0 && !run->finished)
        finishTreeRun(run);
}

void BackupBrowserTree::finishTreeRun(const std::shared_ptr<TreeRun> &run)
{
    // Marked finished and emptied before the calls, because a waiter may call loadTree, which
    // looks at this run and may start another.
    run->finished = true;
    const auto waiters = std::exchange(run->waiters, {});
    for (const auto &waiter : waiters)
        waiter(run->tree);
}

void BackupBrowserTree::applyPartialTree(const QList<FileNode> &nodes, const Walk &walk)
{
    // A complete tree must not be replaced by one that is still filling up.
    if (m_isTreeComplete || walk->isCancelled())
        return;
    m_isTopLevelRead = true;
    m_folderCount = countFolders(nodes);
    m_foldersRead = countReadFolders(nodes);
    setRootNodes(nodes);
    Q_EMIT readingChanged();
}

void BackupBrowserTree::applyFullTree(const QList<FileNode> &tree)
{
    // The run is over for this tree even when its result is not needed, so the next loadTree does
    // not wait for it.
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

void BackupBrowserTree::setRootNodes(QList<FileNode> nodes)
{
    m_rootNodes = std::move(nodes);
    Q_EMIT rootNodesChanged();
}

void BackupBrowserTree::loadTree(std::function<void(const QList<FileNode> &)> done)
{
    // Each attempt waits for one run, and a cancel during that wait uses one up. Usually the first
    // run completes the tree and the second attempt just answers.
    loadTreeAttempt(3, std::move(done));
}

void BackupBrowserTree::loadTreeAttempt(int attemptsLeft,
                                        std::function<void(const QList<FileNode> &)> done)
{
    const bool isMac = m_rootKind == BrowseRootKind::macFolder;
    // With no attempts left, `done` gets the nodes held now, which may be only part of the tree.
    if (attemptsLeft == 0 || m_isTreeComplete) {
        done(m_rootNodes);
        return;
    }
    // A cancelled walk cannot be revived, so a new one is needed, and the run tied to the old one
    // is let go.
    if (m_walk->isCancelled()) {
        m_walk = std::make_shared<FolderWalk>();
        m_rootNodesTask.reset();
        // A Mac folder is read without partial results, which would replace the levels already
        // merged from opened folders.
        if (isMac)
            startTreeRun(false);
        else
            startLoading();
    } else if (isMac && !m_rootNodesTask) {
        // A Mac folder has no whole read under way until someone asks for its tree.
        startTreeRun(false);
    }
    // For other roots this means that loading was not started, so the caller gets what is there
    // instead of waiting for an answer that would not come.
    if (!m_rootNodesTask) {
        done(m_rootNodes);
        return;
    }
    // Kept to tell whether the awaited run was cancelled, even if m_walk has been replaced by
    // then.
    const Walk noted = m_walk;
    auto waiter = [this, noted, attemptsLeft, done](const QList<FileNode> &tree) {
        if (!noted->isCancelled())
            applyFullTree(tree);
        loadTreeAttempt(attemptsLeft - 1, done);
    };
    // A finished run has already called its waiters, so this one is called directly.
    if (m_rootNodesTask->finished)
        waiter(m_rootNodesTask->tree);
    else
        m_rootNodesTask->waiters.append(std::move(waiter));
}

void BackupBrowserTree::cancelLoading()
{
    // The nodes read so far stay. From here on openFolder and rereadFolders do nothing until
    // loadTree puts a new walk in place.
    m_walk->cancel();
    if (m_prefetchToken)
        m_prefetchToken->cancel();
    if (m_levelTask)
        m_levelTask->cancel();
    m_rootNodesTask.reset();
}

void BackupBrowserTree::readTopLevel()
{
    auto task = std::make_shared<FolderWalk>();
    m_levelTask = task;
    const Walk walk = m_walk;
    runRead([walk, folder = m_rootURL] { return listFolder(folder, true, walk); },
            [this, task, walk](const QList<FileNode> &level) {
                // Dropped when loading was cancelled, when a newer level read took over, or when
                // the whole tree arrived first and this bare level would wipe it.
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
}

// Returns a copy, not a place to edit. An empty chain gives nullopt, so callers handle the top
// level themselves.
std::optional<FileNode> BackupBrowserTree::nodeAtPath(const QStringList &chain) const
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
        // Below a folder that has not been read the search goes on in an empty list, so a longer
        // chain ends in nullopt.
        level = it->children ? &*it->children : &kNone;
    }
    return found;
}

void BackupBrowserTree::openFolder(const QList<FileNode> &path)
{
    if (m_rootKind != BrowseRootKind::macFolder || m_walk->isCancelled())
        return;
    if (!path.isEmpty() && !path.last().isDirectory)
        return;
    // Leaves off fetching ahead for the folder shown before, so the one opened now comes first.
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
        // The caller's copy of the node is older than the tree and lacks the children. Setting the
        // same nodes again sends the signal from which it can pick them up.
        if (!path.last().children)
            setRootNodes(m_rootNodes);
        prefetchChildren(foldersOf(*node->children), chain);
        return;
    }
    // Only the newest opened folder's listing is applied; an earlier one still under way is
    // dropped on arrival.
    if (m_levelTask)
        m_levelTask->cancel();
    auto task = std::make_shared<FolderWalk>();
    m_levelTask = task;
    const Walk walk = m_walk;
    runRead([walk, folder = chain.last()] { return listFolder(folder, true, walk); },
            [this, task, walk, chain, foldersOf](const QList<FileNode> &entries) {
                if (walk->isCancelled() || task->isCancelled())
                    return;
                mergeLoadedChildren({LoadedLevel{chain, entries}}, false, false);
                prefetchChildren(foldersOf(entries), chain);
            });
}

void BackupBrowserTree::rereadFolders(const QList<FileNode> &path)
{
    if (m_rootKind != BrowseRootKind::macFolder || m_walk->isCancelled())
        return;
    QStringList chain;
    // Stops at the first file, so a path that ends in a selected file rereads the folders above
    // it.
    for (const FileNode &node : path) {
        if (!node.isDirectory)
            break;
        chain << node.url;
    }
    if (m_levelTask)
        m_levelTask->cancel();
    auto task = std::make_shared<FolderWalk>();
    m_levelTask = task;
    const Walk walk = m_walk;
    runRead(
        [walk, root = m_rootURL, chain] {
            // levels[0] is the root and levels[i + 1] belongs to chain[i]: a path of two folders
            // gives three listings.
            QList<QList<FileNode>> levels{listFolder(root, true, walk)};
            for (const QString &folder : chain)
                levels.append(listFolder(folder, true, walk));
            return levels;
        },
        [this, task, walk, chain](const QList<QList<FileNode>> &levels) {
            if (walk->isCancelled() || task->isCancelled())
                return;
            QList<FileNode> working = levels.first();
            QStringList down;
            for (qsizetype i = 0; i < chain.size(); ++i) {
                down << chain[i];
                // Fails when the folder is no longer in the fresh listing above it; anything
                // deeper then has no place either.
                if (!graft(working, {down, levels[i + 1]}, 0, true))
                    break;
            }
            m_isTopLevelRead = true;
            // The folders off the path are no longer read.
            m_isTreeComplete = false;
            setRootNodes(std::move(working));
            Q_EMIT readingChanged();
            QStringList folders;
            for (const FileNode &node : levels.last()) {
                if (node.isDirectory)
                    folders << node.url;
            }
            // After an early break `down` ends in the folder that was not found, so
            // prefetchChildren finds no level there and reads nothing.
            prefetchChildren(folders, down);
        });
}

void BackupBrowserTree::prefetchChildren(const QStringList &urls, const QStringList &chain)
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
    // Only folders that are still unread in the current nodes are fetched, so asking again costs
    // no second listing.
    QSet<QString> wanted;
    for (const FileNode &node : std::as_const(level)) {
        if (node.isDirectory && !node.children)
            wanted.insert(node.url);
    }
    QList<QStringList> batches;
    for (const QString &url : urls) {
        if (!wanted.contains(url))
            continue;
        // 70 folders make batches of 32, 32 and 6, in the order of `urls`.
        if (batches.isEmpty() || batches.last().size() == kPrefetchBatch)
            batches.append(QStringList());
        batches.last().append(url);
    }
    if (batches.isEmpty())
        return;
    prefetchBatch(std::move(batches), chain, token, 0);
}

void BackupBrowserTree::prefetchBatch(QList<QStringList> batches, QStringList chain, Walk token,
                                      quint64 index)
{
    if (index >= static_cast<quint64>(batches.size()))
        return;
    const Walk walk = m_walk;
    const QStringList batch = batches[static_cast<qsizetype>(index)];
    runRead(
        [token, walk, batch] {
            QList<QList<FileNode>> read;
            // After a cancel the rest of the batch gets empty lists, which keeps read[i] matched
            // to batch[i]; the token test on return discards them all.
            for (const QString &url : batch)
                read.append(token->isCancelled() ? QList<FileNode>() : listFolder(url, true, walk));
            return read;
        },
        [this, token, walk, batch, batches, chain, index](const QList<QList<FileNode>> &read) {
            if (walk->isCancelled() || token->isCancelled())
                return;
            QList<LoadedLevel> levels;
            for (qsizetype i = 0; i < batch.size(); ++i)
                levels.append({chain + QStringList{batch[i]}, read[i]});
            mergeLoadedChildren(levels, false, false);
            // The next batch starts only once this one is merged, so fetching ahead has at most
            // one read going per token.
            prefetchBatch(batches, chain, token, index + 1);
        });
}

void BackupBrowserTree::mergeLoadedChildren(const QList<LoadedLevel> &levels, bool evenIfComplete,
                                            bool overwrite)
{
    if (!evenIfComplete && m_isTreeComplete)
        return;
    // Shares its data with m_rootNodes until graft changes it, which detaches the copy; the nodes
    // held stay untouched until setRootNodes.
    QList<FileNode> working = m_rootNodes;
    bool changed = false;
    // graft stands before `|| changed` on purpose: the other way round, the first success would
    // skip every later level.
    for (const LoadedLevel &level : levels)
        changed = graft(working, level, 0, overwrite) || changed;
    // One signal covers all the levels, and none is sent when nothing changed.
    if (changed)
        setRootNodes(std::move(working));
}

} // namespace quillo
