#include "backup/ui/BackupView.h"

#include "backup/BackupViewModel.h"

namespace quillo {

BackupView::BackupView(BackupViewModel &backup, QWidget *parent)
    : M8ScreenPlaceholder(QStringLiteral("BACKUP"), parent), m_backup(backup)
{
    connect(&backup, &BackupViewModel::detectedCardsChanged, this, &BackupView::refresh);
    refresh();
}

void BackupView::refresh()
{
    const qsizetype cards = m_backup.detectedCards().size();
    setDetail(cards == 0 ? QStringLiteral("NO CARD DETECTED")
                         : QStringLiteral("%1 %2 DETECTED")
                               .arg(cards)
                               .arg(cards == 1 ? QStringLiteral("CARD") : QStringLiteral("CARDS")));
}

} // namespace quillo
