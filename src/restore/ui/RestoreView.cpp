#include "restore/ui/RestoreView.h"

#include <QStringList>

namespace quillo {

RestoreView::RestoreView(RestoreViewModel &restore, BackupViewModel &backup,
                         QList<PendingSet> disconnectedPending, QWidget *parent)
    : M8ScreenPlaceholder(QStringLiteral("RESTORE"), parent), m_restore(restore), m_backup(backup)
{
    setDisconnectedPending(disconnectedPending);
}

void RestoreView::setDisconnectedPending(const QList<PendingSet> &sets)
{
    m_disconnectedPending = sets;
    QStringList lines;
    for (const PendingSet &set : sets)
        lines.append(QStringLiteral("%1 · %2 PENDING").arg(set.name).arg(set.count));
    setDetail(lines.join(QLatin1Char('\n')));
}

} // namespace quillo
