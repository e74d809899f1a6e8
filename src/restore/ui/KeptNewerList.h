#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QListView;
class QStringListModel;

namespace quillo {

class AnimatedValue;
class LineText;
class M8GhostButton;

// The files a restore leaves alone because the card's copy is newer: a warning line with the
// summary upper-cased and SHOW FILES / HIDE FILES, and below it, while open, the paths as a
// list view over a string model (rows are made only as they come into view), at most 160 high.
// Starts closed; opening and closing ease the list in and out. GUI thread.
class KeptNewerList : public QWidget
{
public:
    static constexpr int kMaxListHeight = 160;
    static constexpr int kToggleMs = 250;

    KeptNewerList(const QString &summary, const QStringList &paths, QWidget *parent = nullptr);

    QString summaryText() const;
    bool isExpanded() const { return m_expanded; }
    // The button's title changes at once; the list eases open or shut.
    void setExpanded(bool expanded);

    M8GhostButton *toggleButton() const { return m_toggle; }
    QListView *pathView() const { return m_view; }
    // How far the list is open, 0 to 1, and how much of its height shows.
    AnimatedValue &openAmount() const { return *m_open; }
    int shownListHeight() const;

private:
    void showOpenAmount(double amount);

    bool m_expanded = false;
    LineText *m_summary = nullptr;
    M8GhostButton *m_toggle = nullptr;
    QStringListModel *m_paths = nullptr;
    QListView *m_view = nullptr;
    QWidget *m_reveal = nullptr; // shows the top of the list as it opens
    AnimatedValue *m_open = nullptr;
};

} // namespace quillo
