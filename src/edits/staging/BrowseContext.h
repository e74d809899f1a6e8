#pragma once

#include "core/BackupSet.h"

#include <QString>

#include <optional>

namespace quillo {

// Which backup set and version a sample of the browse tab comes from, for the stage sheet.
// Equal when both names are (by canonical equivalence).
struct BrowseContext {
    QString backupRootName;      // the card's backup set folder name
    QString sourceVersionFolder; // the version's folder name

    // The context of a file of `version` in `set`; nothing without either.
    static std::optional<BrowseContext> of(const std::optional<BackupSet> &set,
                                           const std::optional<BackupVersion> &version);

    friend bool operator==(const BrowseContext &a, const BrowseContext &b);
};

} // namespace quillo
