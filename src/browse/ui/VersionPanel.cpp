#include "browse/ui/VersionPanel.h"

#include "browse/BrowseTypes.h"

#include <QHBoxLayout>

namespace quillo {

VersionPanel::VersionPanel(BrowseSessionViewModel &session, AppSettings &settings,
                           BackupBrowserViewModel &browser, Place place,
                           std::shared_ptr<EditManifestStore> editStore, BackupViewModel &backupVM,
                           QWidget *parent)
    : QWidget(parent), m_session(session), m_settings(settings), m_browser(browser),
      m_backupVM(backupVM), m_editStore(std::move(editStore))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_list = new VersionPanelList(session, settings, browser, std::move(place), m_editStore, this);
    row->addWidget(m_list, 1);
}

VersionPanel::~VersionPanel() = default;

void VersionPanel::setListLayout(const BrowseListLayout &layout)
{
    m_list->setListLayout(layout);
}

} // namespace quillo
