#include "browse/ui/BrowseView.h"

#include "browse/BrowseSessionViewModel.h"
#include "core/CountText.h"

namespace quillo {

BrowseView::BrowseView(AppSettings &settings, std::shared_ptr<EditManifestStore> editStore,
                       BrowseSessionViewModel &browseSession, BackupViewModel &backup,
                       OperationLock &operationLock, QWidget *parent)
    : M8ScreenPlaceholder(QStringLiteral("BROWSE"), parent), m_settings(settings),
      m_editStore(std::move(editStore)), m_browseSession(browseSession), m_backup(backup),
      m_operationLock(operationLock)
{
    connect(&browseSession, &BrowseSessionViewModel::availableSetsChanged, this,
            &BrowseView::refresh);
    refresh();
}

void BrowseView::refresh()
{
    const qsizetype sets = m_browseSession.availableSets().size();
    setDetail(countText(sets, QStringLiteral("BACKUP SET"), QStringLiteral("BACKUP SETS")));
}

} // namespace quillo
