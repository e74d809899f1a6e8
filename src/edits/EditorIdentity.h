#pragma once

#include "core/BackupSet.h"
#include "edits/EditEntry.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace quillo {

// What staging a file that lies in no backup version needs. Texts compare by canonical
// equivalence.
struct MacStagingContext {
    BackupSet backupSet;
    QString placeholderPath; // the card-style path naming the file's source
    QString defaultTarget;   // the proposed card path, under "/Samples/"
    std::optional<GeneratorInfo> generator;

    friend bool operator==(const MacStagingContext &a, const MacStagingContext &b);
};

// What the sample editor window is asked to show.
struct EditorIdentity {
    QString url;
    QString displayName;
    std::optional<QUuid> replacingID; // the pending edit being reworked
    std::optional<MacStagingContext> macContext;

    // The same file (standardized paths), the same pending edit and the same staging context;
    // the display name does not count.
    bool isSameEdit(const EditorIdentity &other) const;
};

} // namespace quillo
