/*
 * Builds the set-and-version pair of a browsed sample and compares such pairs by the precomposed
 * form of their names, so an accent stored as a separate combining mark equals the single accented
 * letter.
 */
#include "edits/staging/BrowseContext.h"

#include "core/UnicodeText.h"

namespace quillo {

std::optional<BrowseContext> BrowseContext::of(const std::optional<BackupSet> &set,
                                               const std::optional<BackupVersion> &version)
{
    if (!set || !version)
        return std::nullopt;
    return BrowseContext{set->folderName, version->folderName};
}

bool operator==(const BrowseContext &a, const BrowseContext &b)
{
    return UnicodeText::precomposed(a.backupRootName) ==
               UnicodeText::precomposed(b.backupRootName) &&
           UnicodeText::precomposed(a.sourceVersionFolder) ==
               UnicodeText::precomposed(b.sourceVersionFolder);
}

} // namespace quillo
