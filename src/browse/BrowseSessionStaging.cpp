#include "browse/BrowseSessionViewModel.h"

#include <algorithm>

namespace quillo {

QList<MacAddService::Unpacked> BrowseSessionViewModel::openedUnpacked() const
{
    QList<MacAddService::Unpacked> unpacked;
    for (auto it = m_openedArchives.cbegin(); it != m_openedArchives.cend(); ++it)
        unpacked.append({it.key(), it.value()});
    for (auto it = m_openedModules.cbegin(); it != m_openedModules.cend(); ++it)
        unpacked.append({it.key(), it.value()});
    return unpacked;
}

} // namespace quillo
