#pragma once

#include "core/FileDiff.h"
#include "restore/ui/KeptNewerList.h"

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace quillo {

class RestoreViewModel;

// The changed files of a preview as list rows: the path, with the kind as data.
class ChangeListModel : public QAbstractListModel
{
public:
    static constexpr int KindRole = Qt::UserRole;

    explicit ChangeListModel(QList<FileDiff> diffs, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<FileDiff> m_diffs;
};

// The preview's change list: a 6 pt dot in the kind's colour and the path, cut in its middle
// when it does not fit, one row per change. A list view over ChangeListModel with rows of one
// height, so only the rows in view are laid out and painted. A stop for Tab whose current row
// (on bg2 while it has the focus) the arrow keys move: assistive technology reads a list named
// with what it holds, its rows as the kind and the path ("Added, Songs/a.m8s"), and each move of
// the current row, and the focus coming to the list, as the focus going to that row. GUI thread.
class ChangeList : public QListView
{
public:
    explicit ChangeList(QList<FileDiff> diffs, QWidget *parent = nullptr);

    ChangeListModel *changes() const { return m_model; }

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void tellCurrent();

    ChangeListModel *m_model;
    bool m_focusing = false; // in focusInEvent, which tells the current row itself
};

// The preview of a restore: "Analyzing differences…" while the dry run works, then "NO
// DIFFERENCES", or the counts by kind, the files kept because they are newer on the card and
// the change list (or "NOTHING WILL BE RESTORED"). GUI thread.
class StepPreviewDiff : public QWidget
{
    Q_OBJECT

public:
    enum class State { analysing, nothing, noDifferences, changes };

    StepPreviewDiff(RestoreViewModel &vm, QWidget *parent = nullptr);

    // "+3 ADDED", "~0 MODIFIED", "-1 DELETED".
    static QStringList badgeTexts(const QList<FileDiff> &diffs);

    State state() const { return m_state; }
    // The badges' texts as shown; empty without badges.
    QStringList shownBadges() const;
    KeptNewerList *keptNewer() const { return m_keptNewer; }
    ChangeList *changeList() const { return m_changes; }
    // "NOTHING WILL BE RESTORED" shows in place of the change list.
    bool showsNothingToRestore() const { return m_nothingToRestore; }

private:
    void sync();

    RestoreViewModel &m_vm;
    State m_state = State::nothing;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_retiredBody; // the body replaced last, hidden (KeyboardFocus::retire)
    QPointer<KeptNewerList> m_keptNewer;
    QPointer<ChangeList> m_changes;
    bool m_nothingToRestore = false;
    QVBoxLayout *m_layout = nullptr;
};

} // namespace quillo
