/*
 * Keeps the place in a browsed tree as a stack of nodes, m_path, and derives from its last entry
 * the rows to show, the reading state and any failure or notice text. The cursor is cleared or set
 * alongside the path and in turn drives selection and sound. Archives and modules are entered like
 * folders first and filled later: a worker extracts them, then the rows are remembered and merged
 * into the browser's tree under the urls that lead there. Each opening takes a generation number,
 * so a result overtaken by a later opening of the same file is dropped.
 */
#include "browse/BrowseNodeKind.h"
#include "browse/BrowseSessionViewModel.h"
#include "core/UserFacingError.h"

#include <QFileInfo>

#include <algorithm>

namespace quillo {

namespace {

using BrowseNodeKind::Kind;

// The exception is thrown again to get its type back, so the pointer must not be null.
// UserFacingError is caught first, so its own text wins over the what() of a general exception.
QString openingFailureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UserFacingError &failure) {
        return failure.text();
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    }
}

// A row for a sample file extracted from a module. Blocking.
FileNode sampleRow(const QString &path)
{
    const QFileInfo info(path);
    FileNode node;
    node.url = path;
    node.name = info.fileName();
    node.isDirectory = info.isDir();
    if (!node.isDirectory)
        node.fileSize = info.size();
    node.modified = info.lastModified();
    return node;
}

} // namespace

// Children that have not been read give the same empty list as a folder with nothing in it;
// isReadingFolder tells the two apart. A vanished folder shows no rows even if the browser still
// holds some.
QList<FileNode> BrowseSessionViewModel::currentNodes() const
{
    if (m_shownFolderGone)
        return {};
    if (m_path.isEmpty())
        return m_browser ? m_browser->rootNodes() : QList<FileNode>{};
    return m_path.last().children.value_or(QList<FileNode>{});
}

bool BrowseSessionViewModel::isReadingFolder() const
{
    if (m_shownFolderGone)
        return false;
    if (m_path.isEmpty())
        return m_browser && !m_browser->isTopLevelRead();
    const FileNode &last = m_path.last();
    // A container counts as being read while it has neither children nor a recorded failure. Once
    // its children are set, even to an empty list, this gives false.
    return BrowseNodeKind::isContainer(last) && !last.children &&
           !m_openFailures.contains(last.url);
}

std::optional<QString> BrowseSessionViewModel::currentOpenFailure() const
{
    if (m_shownFolderGone && m_macSelection)
        return MacFolderStore::notFoundText(m_macSelection->url);
    if (m_path.isEmpty() || !m_openFailures.contains(m_path.last().url))
        return std::nullopt;
    return m_openFailures.value(m_path.last().url);
}

std::optional<QString> BrowseSessionViewModel::currentOpenNotice() const
{
    if (m_path.isEmpty() || !m_openNotices.contains(m_path.last().url))
        return std::nullopt;
    return m_openNotices.value(m_path.last().url);
}

void BrowseSessionViewModel::clearCursorAndAudition()
{
    m_audition->player().stop();
    m_audition->setAuditionURL(std::nullopt);
    setCursorID(std::nullopt);
}

// Moves the cursor without calling the player. A file becomes the selected node, a folder clears
// the selection, and no node clears the cursor but leaves the selection and the preview override
// as they are.
void BrowseSessionViewModel::placeCursor(const std::optional<FileNode> &node)
{
    const std::optional<QString> url = node ? std::optional<QString>(node->url) : std::nullopt;
    if (m_cursorID != url)
        setCursorID(url);
    if (node) {
        if (m_previewOverride)
            setPreviewOverride(std::nullopt);
        if (node->isDirectory) {
            if (m_selectedNode)
                setSelectedNode(std::nullopt);
        } else if (!m_selectedNode || m_selectedNode->url != node->url) {
            setSelectedNode(*node);
            if (m_browser)
                m_browser->selectNode(*node);
        }
    }
    // Has to precede a new startChipPreview: moveCursor calls this method first, so the start
    // dropped here belongs to an earlier request.
    m_chipPreviews->abandonChipPreviewStart();
}

void BrowseSessionViewModel::moveCursor(const std::optional<FileNode> &node)
{
    placeCursor(node);
    AudioPlayerService &player = m_audition->player();
    if (node && m_audition->isAuditionOn() && BrowseNodeKind::isAudioFile(*node)) {
        player.play(node->url, 0, std::nullopt, player.loopsWholeFiles());
        m_audition->setAuditionURL(node->url);
        return;
    }
    player.stop();
    // A chip tune keeps the audition mark for its preview to set.
    if (node && m_audition->isAuditionOn() && BrowseNodeKind::isChipTune(*node)) {
        m_chipPreviews->startChipPreview(*node, 0.15, std::nullopt);
        return;
    }
    m_audition->setAuditionURL(std::nullopt);
}

void BrowseSessionViewModel::playRow(const FileNode &node)
{
    // An audition of the landing would start or stop the player before the row decides.
    placeCursor(node);
    m_audition->auditionRow(node.url);
}

std::optional<qsizetype> BrowseSessionViewModel::cursorIndex(const QList<FileNode> &nodes) const
{
    if (!m_cursorID)
        return std::nullopt;
    // The hint may be out of date after the rows change, so its range and url are checked before
    // it is used; otherwise the list is scanned.
    if (m_cursorIndexHint >= 0 && m_cursorIndexHint < nodes.size() &&
        nodes[m_cursorIndexHint].url == *m_cursorID)
        return m_cursorIndexHint;
    const auto found = std::find_if(nodes.cbegin(), nodes.cend(),
                                    [&](const FileNode &node) { return node.url == *m_cursorID; });
    if (found == nodes.cend())
        return std::nullopt;
    return found - nodes.cbegin();
}

// With five rows and the cursor at index 3, a delta of 4 gives 7, clamped to 4. With no cursor
// among the rows, a positive delta lands on the first row and a negative one on the last. A zero
// delta or an empty list moves nothing and returns false.
bool BrowseSessionViewModel::stepCursor(int delta, const QList<FileNode> &nodes)
{
    if (delta == 0 || nodes.isEmpty())
        return false;
    qsizetype target = 0;
    if (const std::optional<qsizetype> index = cursorIndex(nodes))
        target = std::clamp<qsizetype>(*index + delta, 0, nodes.size() - 1);
    else
        target = delta > 0 ? 0 : nodes.size() - 1;
    moveCursor(nodes[target]);
    m_cursorIndexHint = int(target);
    return true;
}

void BrowseSessionViewModel::focusChipNode(const FileNode &node)
{
    if (m_cursorID == node.url)
        return;
    setCursorID(node.url);
    setSelectedNode(node);
    if (m_browser)
        m_browser->selectNode(node);
}

void BrowseSessionViewModel::openNode(const FileNode &node)
{
    setPreviewOverride(std::nullopt);
    clearCursorAndAudition();
    m_saveACopy->clearCopyState();
    if (node.isDirectory) {
        setPath(m_path + QList<FileNode>{node});
        setSelectedNode(std::nullopt);
        return;
    }
    setSelectedNode(node);
    if (m_browser)
        m_browser->selectNode(node);
    moveCursor(node);
}

void BrowseSessionViewModel::openRow(const FileNode &node, int clickCount)
{
    const Kind kind = BrowseNodeKind::of(node);
    // A single click on an archive or module selects it like a plain file; two or more go to
    // openItem. Other kinds ignore the click count.
    if (clickCount < 2 || (kind != Kind::archive && kind != Kind::module)) {
        openNode(node);
        return;
    }
    openItem(node);
}

// The path is extended before the chain is built, so the returned urls run from the top down to
// the file itself. With A and B on the path, entering C returns the urls of A, B and C, the
// address its rows are merged under.
QStringList BrowseSessionViewModel::enterOpenedFile(const FileNode &node)
{
    setPreviewOverride(std::nullopt);
    clearCursorAndAudition();
    m_saveACopy->clearCopyState();
    setPath(m_path + QList<FileNode>{node});
    setSelectedNode(std::nullopt);
    QStringList chain;
    for (const FileNode &entry : std::as_const(m_path))
        chain.append(entry.url);
    return chain;
}

void BrowseSessionViewModel::openArchive(const FileNode &node)
{
    // An earlier failure goes before the file is entered: entered, it is being opened anew.
    if (m_openFailures.remove(node.url) > 0)
        Q_EMIT openStateChanged();
    const QStringList chain = enterOpenedFile(node);
    startArchiveExtraction(node, chain);
}

void BrowseSessionViewModel::openModule(const FileNode &node)
{
    if (!m_openedRows.contains(node.url) && m_openFailures.remove(node.url) > 0)
        Q_EMIT openStateChanged();
    const QStringList chain = enterOpenedFile(node);
    if (!m_openedRows.contains(node.url)) {
        startModuleExtraction(node, chain);
        return;
    }
    // Rows of an earlier opening are reused while every file of them is still there.
    const quint64 generation = ++m_nextOpenGeneration;
    // The counter is shared by all openings, but the map holds the newest number for each url. If
    // A takes 1, B takes 2 and A takes 3, the result carrying 1 is dropped while B's 2 still
    // counts.
    m_openGenerations.insert(node.url, generation);
    m_workers.run(
        [rows = m_openedRows.value(node.url)](std::stop_token) {
            // An empty list passes, so a module that yielded no samples is not extracted again.
            return std::all_of(rows.cbegin(), rows.cend(),
                               [](const FileNode &row) { return QFileInfo::exists(row.url); });
        },
        [this, node, chain, generation](bool allThere) {
            if (m_openGenerations.value(node.url) != generation)
                return;
            if (allThere) {
                if (m_browser)
                    m_browser->mergeLoadedChildren({{chain, m_openedRows.value(node.url)}}, true,
                                                   false);
                return;
            }
            if (m_openFailures.remove(node.url) > 0)
                Q_EMIT openStateChanged();
            startModuleExtraction(node, chain);
        });
}

void BrowseSessionViewModel::startArchiveExtraction(const FileNode &node, const QStringList &chain)
{
    const quint64 generation = ++m_nextOpenGeneration;
    m_openGenerations.insert(node.url, generation);
    struct Opened {
        ChipServices::OpenedArchive archive;
        QList<FileNode> rows;
    };
    m_workers.run(
        [open = m_chip.openArchive, url = node.url,
         keep = m_openedArchives.values()](std::stop_token) {
            Opened opened{open(url, keep), {}};
            // The archive's folders are read whole: the tree reader never lists them.
            opened.rows = BackupBrowserViewModel::readTree(
                opened.archive.folder, true,
                std::make_shared<BackupBrowserViewModel::FolderWalk>());
            return opened;
        },
        [this, url = node.url, chain, generation](const Opened &opened) {
            // Checked before anything is stored, so an overtaken extraction changes neither the
            // folder, the notice nor the rows of the newer one.
            if (m_openGenerations.value(url) != generation)
                return;
            m_openedArchives.insert(url, opened.archive.folder);
            if (opened.archive.skippedSummary)
                m_openNotices.insert(url, *opened.archive.skippedSummary);
            else
                m_openNotices.remove(url);
            finishOpening(url, chain, opened.rows);
        },
        [this, url = node.url, generation](std::exception_ptr error) {
            if (m_openGenerations.value(url) == generation)
                failOpening(url, openingFailureText(error));
        });
}

void BrowseSessionViewModel::startModuleExtraction(const FileNode &node, const QStringList &chain)
{
    const quint64 generation = ++m_nextOpenGeneration;
    m_openGenerations.insert(node.url, generation);
    struct Extracted {
        QString folder;
        QList<FileNode> rows;
    };
    m_workers.run(
        [extract = m_chip.extractModuleSamples, url = node.url](std::stop_token) {
            Extracted extracted;
            for (const ExtractedSample &sample : extract(url)) {
                extracted.rows.append(sampleRow(sample.path));
                // Each sample overwrites the folder, so the last one's remains. With no samples it
                // stays empty, m_openedModules is left unchanged, and the opening still finishes
                // with an empty list of rows.
                extracted.folder = QFileInfo(sample.path).absolutePath();
            }
            return extracted;
        },
        [this, url = node.url, chain, generation](const Extracted &extracted) {
            if (m_openGenerations.value(url) != generation)
                return;
            if (!extracted.folder.isEmpty())
                m_openedModules.insert(url, extracted.folder);
            finishOpening(url, chain, extracted.rows);
        },
        [this, url = node.url, generation](std::exception_ptr error) {
            if (m_openGenerations.value(url) == generation)
                failOpening(url, openingFailureText(error));
        });
}

// The rows are remembered even when there is no browser to merge them into, so openModule can
// reuse them later.
void BrowseSessionViewModel::finishOpening(const QString &url, const QStringList &chain,
                                           QList<FileNode> rows)
{
    m_openedRows.insert(url, rows);
    Q_EMIT openStateChanged();
    graftListing(chain, rows);
}

void BrowseSessionViewModel::failOpening(const QString &url, const QString &text)
{
    m_openFailures.insert(url, text);
    Q_EMIT openStateChanged();
}

void BrowseSessionViewModel::jumpToBreadcrumb(int level)
{
    setPreviewOverride(std::nullopt);
    clearCursorAndAudition();
    // Levels count from 0: on a path of A, B and C, level 1 keeps A and B. A negative level acts
    // as 0, and one past the end keeps the whole path.
    setPath(m_path.mid(0, std::max(level, 0) + 1));
}

void BrowseSessionViewModel::goToTop()
{
    setPreviewOverride(std::nullopt);
    clearCursorAndAudition();
    setPath({});
}

std::optional<FileNode> BrowseSessionViewModel::popPath()
{
    if (m_path.isEmpty())
        return std::nullopt;
    setPreviewOverride(std::nullopt);
    clearCursorAndAudition();
    QList<FileNode> shorter = m_path;
    FileNode last = shorter.takeLast();
    setPath(std::move(shorter));
    return last;
}

// The request stays pending while the folder is being read. Once the rows are known it is used up,
// even if a cursor is already set and stays. Going through moveCursor lets audition play the first
// row, while an empty folder stops the player.
void BrowseSessionViewModel::placeCursorOnArrival()
{
    if (!m_cursorOnArrival || isReadingFolder())
        return;
    m_cursorOnArrival = false;
    if (m_cursorID)
        return;
    const QList<FileNode> rows = currentNodes();
    moveCursor(rows.isEmpty() ? std::nullopt : std::optional<FileNode>(rows.first()));
}

bool BrowseSessionViewModel::graftListing(const QStringList &chain, const QList<FileNode> &children)
{
    if (!m_browser)
        return true;
    m_browser->mergeLoadedChildren({{chain, children}}, true, false);
    return false;
}

} // namespace quillo
