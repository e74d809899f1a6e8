#pragma once

#include "edits/PendingEditRow.h"

namespace quillo::test {

// A trim edit's row whose source lies in a backup version.
inline PendingEditRow backupSourcedRow()
{
    PendingEditRow row;
    row.id = QUuid::createUuid();
    row.target = QStringLiteral("/Samples/Kicks/kick_trim.wav");
    row.source = QStringLiteral("/Samples/Kicks/kick.wav");
    row.versionFolder = QStringLiteral("backup-2025-01-01-000000");
    row.kind = PendingEditRow::Kind::trim;
    row.createdAt = QDateTime(QDate(2025, 1, 2), QTime(3, 4), Qt::UTC);
    row.originBadge = QStringLiteral("FROM FOLDER");
    return row;
}

} // namespace quillo::test
