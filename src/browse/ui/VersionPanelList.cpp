#include "browse/ui/VersionPanelList.h"

#include "browse/AddToCardViewModel.h"
#include "browse/BrowseTypes.h"

namespace quillo {

VersionPanelList::VersionPanelList(BrowseSessionViewModel &session, AppSettings &settings,
                                   BackupBrowserViewModel &browser, Place place,
                                   std::shared_ptr<EditManifestStore> editStore, QWidget *parent)
    : QWidget(parent), m_session(session), m_settings(settings), m_browser(browser),
      m_place(std::make_unique<Place>(std::move(place))), m_editStore(std::move(editStore))
{}

VersionPanelList::~VersionPanelList() = default;

void VersionPanelList::setListLayout(const BrowseListLayout &layout)
{
    m_layout = layout;
}

} // namespace quillo
