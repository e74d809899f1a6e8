/*
 * Wires the browse session together and holds its small state setters. The constructor fills in
 * the services left empty, creates the parts and connects the triggers that reload the sets or
 * reread the shown folder. Folder watching runs in a loop: a change of selection or path renews
 * the watch, and a directory change queues one reread. The setters store a value, emit its signal
 * and, for cursor and selected file, then pass it on to the row marks.
 */
#include "browse/BrowseSessionViewModel.h"

#include "backup/BackupRepository.h"
#include "backup/BackupVersionsInUse.h"
#include "core/AppNotifications.h"
#include "core/AppSettings.h"
#include "samples/GeneratedAudioStore.h"
#include "samples/SampleEditStore.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

#include <algorithm>

namespace quillo {

namespace {

QList<BackupSet> listWithRepository(const QString &root)
{
    return BackupRepository(root).listBackupSets();
}

} // namespace

// Empty Dependencies make the other constructor choose the application's own service for each
// part.
BrowseSessionViewModel::BrowseSessionViewModel(AppSettings &settings, BrowserCardAccess cards,
                                               QObject *parent)
    : BrowseSessionViewModel(settings, std::move(cards), Dependencies{}, parent)
{}

BrowseSessionViewModel::BrowseSessionViewModel(AppSettings &settings, BrowserCardAccess cards,
                                               Dependencies dependencies, QObject *parent)
    : QObject(parent), m_settings(settings), m_cardAccess(std::move(cards)),
      m_readFolder(std::move(dependencies.readFolder)),
      m_macFolders(dependencies.macFolders
                       ? dependencies.macFolders
                       : new MacFolderStore(settings, MacFolderStore::Sources{}, this)),
      m_sampleEdits(dependencies.sampleEdits ? dependencies.sampleEdits
                                             : &SampleEditStore::shared()),
      m_generatedStore(dependencies.generatedStore ? dependencies.generatedStore
                                                   : &GeneratedAudioStore::shared()),
      m_clock(dependencies.clock ? *dependencies.clock : Clock::steady()),
      m_chip(dependencies.chip ? std::move(*dependencies.chip) : ChipServices::installed()),
      m_listSets(dependencies.listSets ? std::move(dependencies.listSets)
                                       : decltype(m_listSets)(listWithRepository)),
      m_rowMarks(new BrowseRowMarks(this))
{
    // The row marks already exist from the initializer list, so this connection can use them; the
    // parts below are created in the body because they take the session itself.
    m_audition = new BrowseAudition(*this, this);
    connect(m_audition, &BrowseAudition::playingURLChanged, m_rowMarks,
            [this] { m_rowMarks->setPlayingURL(m_audition->playingURL()); });
    m_sidebar = new BrowseSidebarModel(*this, this);
    m_search = new BrowseSearchModel(*this, m_clock, this);
    m_pendingEdits = new BrowsePendingEdits(*this);
    m_chipPreviews = new BrowseChipPreviews(*this, m_clock);
    connect(&m_settings, &AppSettings::settingChanged, this, [this](const QString &key) {
        if (key == AppSettings::kBackupBaseDirPathKey)
            reloadSets();
    });
    // Sets once read are read again as the backups change, BROWSE showing or not: a tab made
    // afresh then starts from its rows as they are, not rebuilding them under the keys.
    connect(&AppNotifications::instance(), &AppNotifications::backupsDidChange, this, [this] {
        // Before the first load there is nothing to bring up to date, so the notification is
        // ignored.
        if (m_loadedRoot)
            reloadSets();
    });
    m_sets = new BrowseSetsModel(*this, dependencies.sampleSets, m_clock, this);
    m_saveACopy = new BrowseSaveCopy(m_settings,
                                     dependencies.versionsInUse ? *dependencies.versionsInUse
                                                                : BackupVersionsInUse::shared(),
                                     this);
    m_sidebar->followShownLocation();
    m_folderWatch = new QFileSystemWatcher(this);
    // A change in the shown folder or in a folder on the path leads to a reread. Any other
    // directory reported while a folder of this computer is shown only triggers the check of where
    // the folders are.
    connect(m_folderWatch, &QFileSystemWatcher::directoryChanged, this, [this](const QString &dir) {
        // The folder above the shown one: only whether it is still there is checked.
        if (m_macSelection && dir != m_macSelection->url &&
            std::none_of(m_path.cbegin(), m_path.cend(),
                         [&](const FileNode &node) { return node.url == dir; })) {
            m_sidebar->refreshResolvedMacFolders();
            return;
        }
        // One read for a burst of changes.
        if (std::exchange(m_folderRereadQueued, true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the reread, so a change reported during it can queue another one.
                m_folderRereadQueued = false;
                refreshShownFolder();
            },
            Qt::QueuedConnection);
    });
    connect(this, &BrowseSessionViewModel::selectionChanged, this,
            &BrowseSessionViewModel::watchShownFolder);
    connect(this, &BrowseSessionViewModel::pathChanged, this,
            &BrowseSessionViewModel::watchShownFolder);
    connect(m_sidebar, &BrowseSidebarModel::resolvedMacFoldersChanged, this,
            &BrowseSessionViewModel::followShownFolder);
}

BrowseSessionViewModel::~BrowseSessionViewModel()
{
    // Cut first, because the reader is handed away on the next line and must not report tree
    // changes to a session being destroyed.
    disconnect(m_treeConnection);
    BackupBrowserViewModel::releaseWhenCopyEnds(std::move(m_browser));
}

bool BrowseSessionViewModel::hasListContent() const
{
    // The pending-edits panel keeps the version's tree behind it, but shows no list of it.
    return (m_browser != nullptr && !m_shownFolderGone && !m_pendingEdits->pendingSetName()) ||
           m_sets->selectedSetID().has_value();
}

std::optional<BrowseContext> BrowseSessionViewModel::browseContext() const
{
    // Only a version counts: with a folder of this computer shown, `m_selection` is empty and so
    // is the result.
    if (!m_selection)
        return std::nullopt;
    return BrowseContext::of(m_selection->backupSet, m_selection->version);
}

// Emits even when the node is unchanged. Listeners of the signal run before the row marks get the
// new ID, so they should read the node from the session, not from the marks.
void BrowseSessionViewModel::setSelectedNode(std::optional<FileNode> node)
{
    m_selectedNode = std::move(node);
    Q_EMIT selectedNodeChanged();
    selectedNodeDidChange();
}

void BrowseSessionViewModel::selectedNodeDidChange()
{
    const std::optional<QString> url =
        m_selectedNode ? std::optional<QString>(m_selectedNode->url) : std::nullopt;
    m_rowMarks->setSelectedID(url);
}

// Same order as for the selected node: store, signal, then row marks.
void BrowseSessionViewModel::setCursorID(std::optional<QString> url)
{
    m_cursorID = std::move(url);
    Q_EMIT cursorIDChanged();
    cursorDidChange();
}

void BrowseSessionViewModel::cursorDidChange()
{
    m_rowMarks->setCursorID(m_cursorID);
}

void BrowseSessionViewModel::setPreviewOverride(std::optional<FileNode> node)
{
    m_previewOverride = std::move(node);
    Q_EMIT previewOverrideChanged();
}

} // namespace quillo
