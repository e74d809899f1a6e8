/*
 * Collects requested URIs across calls and ignores the startup id.
 */
#include "support/FakeFileManager.h"

namespace quillo::test {

void FakeFileManager::ShowItems(const QStringList &uris, const QString &startupId)
{
    Q_UNUSED(startupId);
    shown += uris;
}

} // namespace quillo::test
