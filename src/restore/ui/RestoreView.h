#pragma once

#include "design/components/M8ScreenPlaceholder.h"

#include <QList>
#include <QString>

namespace quillo {

class BackupViewModel;
class RestoreViewModel;

// The RESTORE tab's screen over the restore and backup models, with the backup sets that hold
// pending edits while their card is absent. For now a placeholder that lists those sets.
// GUI thread.
class RestoreView : public M8ScreenPlaceholder
{
    Q_OBJECT

public:
    // A backup set's folder name and its number of pending edits.
    struct PendingSet {
        QString name;
        int count = 0;

        friend bool operator==(const PendingSet &, const PendingSet &) = default;
    };

    RestoreView(RestoreViewModel &restore, BackupViewModel &backup,
                QList<PendingSet> disconnectedPending, QWidget *parent = nullptr);

    RestoreViewModel &restore() const { return m_restore; }
    BackupViewModel &backup() const { return m_backup; }
    const QList<PendingSet> &disconnectedPending() const { return m_disconnectedPending; }
    void setDisconnectedPending(const QList<PendingSet> &sets);

private:
    RestoreViewModel &m_restore;
    BackupViewModel &m_backup;
    QList<PendingSet> m_disconnectedPending;
};

} // namespace quillo
