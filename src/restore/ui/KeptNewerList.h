#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QListView;
class QStringListModel;

namespace quillo {

class LineText;
class M8GhostButton;

// The files a restore leaves alone because the card's copy is newer: a warning line with the
// summary upper-cased and SHOW FILES / HIDE FILES, and below it, while open, the paths as a
// list view over a string model (rows are made only as they come into view), at most 160 high.
// Starts closed. GUI thread.
class KeptNewerList : public QWidget
{
public:
    static constexpr int kMaxListHeight = 160;

    KeptNewerList(const QString &summary, const QStringList &paths, QWidget *parent = nullptr);

    QString summaryText() const;
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    M8GhostButton *toggleButton() const { return m_toggle; }
    QListView *pathView() const { return m_view; }

private:
    bool m_expanded = false;
    LineText *m_summary = nullptr;
    M8GhostButton *m_toggle = nullptr;
    QStringListModel *m_paths = nullptr;
    QListView *m_view = nullptr;
};

} // namespace quillo
