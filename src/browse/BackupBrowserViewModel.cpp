/*
 * Wires the tree, details and transfer parts into one model: each part's change signals are passed
 * on as the model's own, then reading starts, and a model whose copy still runs can be kept alive
 * until that copy ends.
 */
#include "browse/BackupBrowserViewModel.h"

#include "core/M8SongParser.h"

namespace quillo {

BackupBrowserViewModel::BackupBrowserViewModel(QString versionURL, QString rsyncPath,
                                               RootKind rootKind, BrowserCardAccess cards,
                                               Reader injectedReader, QObject *parent)
    : QObject(parent), m_versionURL(std::move(versionURL)), m_rsyncPath(std::move(rsyncPath)),
      m_rootKind(rootKind), m_tree(m_versionURL, m_rootKind, std::move(injectedReader)),
      m_details(m_versionURL, m_rootKind, m_tree),
      m_transfer(m_versionURL, m_rsyncPath, m_rootKind, std::move(cards))
{
    // The connections are made before any reading starts below, so that a change signalled during
    // the start already reaches the model's listeners.
    connect(&m_tree, &BackupBrowserTree::rootNodesChanged, this,
            &BackupBrowserViewModel::rootNodesChanged);
    connect(&m_tree, &BackupBrowserTree::readingChanged, this,
            &BackupBrowserViewModel::readingChanged);
    connect(&m_details, &BackupBrowserDetails::selectionChanged, this,
            &BackupBrowserViewModel::selectionChanged);
    connect(&m_details, &BackupBrowserDetails::sampleIndexChanged, this,
            &BackupBrowserViewModel::sampleIndexChanged);
    connect(&m_transfer, &BackupBrowserTransfer::copyChanged, this,
            &BackupBrowserViewModel::copyChanged);
    connect(&m_transfer, &BackupBrowserTransfer::copyEnded, this,
            &BackupBrowserViewModel::copyEnded);
    connect(&m_transfer, &BackupBrowserTransfer::revealFailureChanged, this,
            &BackupBrowserViewModel::revealFailureChanged);
    // The card check runs for a backup version alone; a folder on this computer stays false
    // without being looked at.
    m_isM8Version = m_rootKind == RootKind::backupVersion && looksLikeM8Card(m_versionURL);
    if (m_rootKind == RootKind::macFolder)
        m_tree.readTopLevel();
    else
        m_tree.startLoading();
}

BackupBrowserViewModel::~BackupBrowserViewModel() = default;

void BackupBrowserViewModel::releaseWhenCopyEnds(std::unique_ptr<BackupBrowserViewModel> model)
{
    if (!model)
        return;
    // Detached from its parent first, so that the parent cannot delete an object owned by the
    // pointer or, later, by itself.
    model->setParent(nullptr);
    if (!model->isCopying())
        return;
    // From here the model owns itself. deleteLater waits for the event loop, so the object is not
    // destroyed while still emitting copyEnded.
    BackupBrowserViewModel *kept = model.release();
    connect(kept, &BackupBrowserViewModel::copyEnded, kept, &QObject::deleteLater);
}

} // namespace quillo
