#pragma once

#include <QWidget>

namespace quillo {

class BusyIndicator;
class LineText;
class M8CellBar;

// The reading indicator: spinner and title, a bar of 16 cells filled to foldersRead /
// folderCount and the counts ("3 OF 12 FOLDERS"; a blank until folders are counted), centred in
// whatever space it gets. GUI thread.
class ReadingBackupState : public QWidget
{
public:
    static constexpr int kCells = 16;
    static constexpr double kTracking = 1.2;

    explicit ReadingBackupState(const QString &title, QWidget *parent = nullptr);

    void setCounts(int foldersRead, int folderCount);
    static QString countsText(int foldersRead, int folderCount);

    QString title() const;
    QString counts() const;
    double fraction() const;
    M8CellBar *cellBar() const { return m_bar; }

private:
    BusyIndicator *m_spinner;
    LineText *m_title;
    M8CellBar *m_bar;
    LineText *m_counts;
};

} // namespace quillo
