#include "browse/ui/BrowseSidebar.h"

#include "cardui/MoveVersionToTrashSheet.h"

namespace quillo {

BrowseSidebar::BrowseSidebar(AppSettings &settings, BrowseSessionViewModel &session,
                             OperationLock &operationLock,
                             std::shared_ptr<EditManifestStore> editStore, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_session(session), m_operationLock(operationLock),
      m_editStore(std::move(editStore))
{}

void BrowseSidebar::setCompact(bool compact)
{
    m_compact = compact;
}

} // namespace quillo
