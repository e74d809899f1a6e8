#include "browse/ui/BrowseView.h"

#include "browse/BrowseNodeKind.h"
#include "browse/BrowseSessionViewModel.h"
#include "core/AppNotifications.h"
#include "core/CountText.h"

#include <QVBoxLayout>

namespace quillo {

BrowseView::BrowseView(AppSettings &settings, std::shared_ptr<EditManifestStore> editStore,
                       BrowseSessionViewModel &browseSession, CardRegistry &cards,
                       OperationLock &operationLock, QWidget *parent)
    : M8ScreenPlaceholder(QStringLiteral("BROWSE"), parent), m_settings(settings),
      m_editStore(std::move(editStore)), m_browseSession(browseSession), m_cards(cards),
      m_operationLock(operationLock)
{
    connect(&browseSession, &BrowseSessionViewModel::availableSetsChanged, this,
            &BrowseView::refresh);
    connect(&AppNotifications::instance(), &AppNotifications::backupsDidChange, this,
            [this] { m_browseSession.reloadSets(); });
    connect(&browseSession, &BrowseSessionViewModel::selectedNodeChanged, this,
            &BrowseView::updatePreview);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    refresh();
}

void BrowseView::setChipPreviewFactory(ChipPreviewFactory factory)
{
    m_makeChipPreview = std::move(factory);
    m_previewURL.reset();
    updatePreview();
}

void BrowseView::showEvent(QShowEvent *event)
{
    M8ScreenPlaceholder::showEvent(event);
    m_browseSession.reloadSets();
}

void BrowseView::updatePreview()
{
    const std::optional<FileNode> &node = m_browseSession.selectedNode();
    const bool chipTune = node && BrowseNodeKind::isChipTune(*node) && m_makeChipPreview;
    const std::optional<QString> url = chipTune ? std::optional(node->url) : std::nullopt;
    if (url == m_previewURL && (m_preview || !url))
        return;
    delete m_preview;
    m_previewURL = url;
    if (!chipTune)
        return;
    std::optional<BackupSet> backupSet;
    if (const auto &selection = m_browseSession.selection())
        backupSet = selection->backupSet;
    else if (const auto &mac = m_browseSession.macSelection())
        backupSet = mac->backupSet;
    m_preview = m_makeChipPreview(*node, std::move(backupSet));
    if (m_preview) {
        layout()->addWidget(m_preview);
        // At once, not when the layout's queued show comes.
        m_preview->show();
    }
}

void BrowseView::refresh()
{
    const qsizetype sets = m_browseSession.availableSets().size();
    setDetail(countText(sets, QStringLiteral("BACKUP SET"), QStringLiteral("BACKUP SETS")));
}

} // namespace quillo
