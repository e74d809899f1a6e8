/*
 * Lists what the opened archives and modules were extracted to and passes sample editor requests
 * to the installed opener.
 */
#include "browse/BrowseSessionViewModel.h"
#include "chip/ArchiveStore.h"
#include "core/PathRules.h"
#include "edits/EditNames.h"
#include "samples/GeneratedAudioStore.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

namespace quillo {

QList<MacAddService::Unpacked> BrowseSessionViewModel::openedUnpacked() const
{
    // Archives come before modules; within each group the order is that of a QHash, which is
    // unspecified, so callers cannot rely on it.
    QList<MacAddService::Unpacked> unpacked;
    for (auto it = m_openedArchives.cbegin(); it != m_openedArchives.cend(); ++it)
        unpacked.append({it.key(), it.value()});
    for (auto it = m_openedModules.cbegin(); it != m_openedModules.cend(); ++it)
        unpacked.append({it.key(), it.value()});
    return unpacked;
}

void BrowseSessionViewModel::openSampleEditor(const SampleEditorRequest &request) const
{
    if (m_openSampleEditor)
        m_openSampleEditor(request);
}

} // namespace quillo
