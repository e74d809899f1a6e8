#include "browse/ui/BrowseView.h"

#include "browse/BrowseSessionViewModel.h"
#include "core/AppNotifications.h"
#include "core/CountText.h"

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
    refresh();
}

void BrowseView::showEvent(QShowEvent *event)
{
    M8ScreenPlaceholder::showEvent(event);
    m_browseSession.reloadSets();
}

void BrowseView::refresh()
{
    const qsizetype sets = m_browseSession.availableSets().size();
    setDetail(countText(sets, QStringLiteral("BACKUP SET"), QStringLiteral("BACKUP SETS")));
}

} // namespace quillo
