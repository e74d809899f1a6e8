#pragma once

#include "backup/ui/BackupCardTexts.h"

#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace quillo {

class BackupCardPanel;

// The bars of the newest ten version sizes, oldest left, with the newest size below them.
// GUI thread.
class RecentSizeChart : public QWidget
{
public:
    explicit RecentSizeChart(QWidget *parent = nullptr);
    void setChart(const BackupCardTexts::SizeChart &chart);
    const BackupCardTexts::SizeChart &chart() const { return m_chart; }
    QSize sizeHint() const override { return {296, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BackupCardTexts::SizeChart m_chart;
};

// The lower half of the panel's side column: the size chart and the newest five versions with
// their day and time. GUI thread.
class RecentBackups : public QWidget
{
public:
    static constexpr qsizetype kListed = 5;

    explicit RecentBackups(BackupCardPanel &panel);

    RecentSizeChart *chart() const { return m_chart; }
    QString legend() const { return m_legend; }
    // One text per row ("Today 14:02", or the folder name of an undated version), or
    // "No backups yet".
    QStringList rows() const { return m_rows; }
    QStringList badges() const { return m_badges; } // one per listed version

    void refresh();

private:
    BackupCardPanel &m_panel;
    RecentSizeChart *m_chart;
    QVBoxLayout *m_legendRow;
    QVBoxLayout *m_list;
    QString m_legend;
    QStringList m_rows;
    QStringList m_badges;
};

} // namespace quillo
