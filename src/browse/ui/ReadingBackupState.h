#pragma once

#include <QWidget>

namespace quillo {

class BusyIndicator;
class LineText;
class M8CellBar;

// A one-line reading indicator: spinner and title, a cell bar filled to foldersRead /
// folderCount and the counts ("3 OF 12 FOLDERS"; a blank while the count is 0). GUI thread.
class ReadingBackupState : public QWidget
{
    Q_OBJECT

public:
    explicit ReadingBackupState(const QString &title, QWidget *parent = nullptr);

    void setCounts(int foldersRead, int folderCount);
    static QString countsText(int foldersRead, int folderCount);

    QString title() const;
    QString counts() const;
    double fraction() const;

private:
    BusyIndicator *m_spinner;
    LineText *m_title;
    M8CellBar *m_bar;
    LineText *m_counts;
};

} // namespace quillo
