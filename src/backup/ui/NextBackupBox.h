#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace quillo {

class BackupCardPanel;
class M8GhostButton;

// The upper half of the panel's side column: the "Next Backup" figures (files on the card,
// size of the last backup) and the status list (freshness, age, estimate, destination, keep)
// with "Show changes". GUI thread.
class NextBackupBox : public QWidget
{
public:
    explicit NextBackupBox(BackupCardPanel &panel);

    QPair<QString, QString> figures() const { return m_figures; }
    // Label and value of each status row, in order.
    QList<QPair<QString, QString>> statusRows() const { return m_rows; }
    M8GhostButton *showChangesButton() const { return m_showChanges; } // nullptr when absent

    void refresh();

private:
    BackupCardPanel &m_panel;
    QVBoxLayout *m_figureBox;
    QVBoxLayout *m_status;
    QPair<QString, QString> m_figures;
    QList<QPair<QString, QString>> m_rows;
    M8GhostButton *m_showChanges = nullptr;
};

} // namespace quillo
