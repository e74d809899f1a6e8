#pragma once

#include "backup/ui/BackupCardTexts.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

namespace quillo {

class BackupCardPanel;
class LineText;
class M8GhostButton;

// The upper half of the panel's side column: the "Next Backup" figures (files on the card,
// size of the last backup) and the status list (freshness, age, estimate, destination, keep)
// with "Show changes". The figures are a stop that reads the whole box. Its widgets stay as the
// texts change, so the focus on them stays too. GUI thread.
class NextBackupBox : public QWidget
{
public:
    explicit NextBackupBox(BackupCardPanel &panel);

    QPair<QString, QString> figures() const { return m_figures; }
    // Label and value of each status row, in order.
    QList<QPair<QString, QString>> statusRows() const { return m_rows; }
    // nullptr while there are no changes to show.
    M8GhostButton *showChangesButton() const;
    // The box's stop: the figures, named by everything the box says.
    LineText *factsStop() const { return m_figure; }

    void refresh();

private:
    BackupCardPanel &m_panel;
    LineText *m_figure;
    LineText *m_caption;
    QList<LineText *> m_values;
    BackupCardTexts::Colour m_statusColour = BackupCardTexts::Colour::ink2;
    QPair<QString, QString> m_figures;
    QList<QPair<QString, QString>> m_rows;
    QWidget *m_showChangesRow;
    M8GhostButton *m_showChanges;
};

} // namespace quillo
