#pragma once

#include "core/BackupVersion.h"
#include "core/FileDiff.h"

#include <QDialog>
#include <QList>
#include <QSize>
#include <QString>

class QGraphicsOpacityEffect;
class QStackedWidget;

namespace quillo {

class ComparisonResultList;
class ComparisonViewModel;
class LineText;
template <class Line> class M8AnnouncedLine;
class M8Badge;
class M8Dropdown;
class M8GhostButton;
class M8PrimaryButton;
class SymbolView;
class WrappedText;

// The sheet in which the user picks two versions of one backup set, starts their comparison and
// reads the files that differ. It shows and drives one ComparisonViewModel, which it owns; it
// keeps no state of its own and follows the model's fields. Nothing starts by itself: only
// COMPARE runs a comparison, and closing the sheet does not stop one. COMPARE pressed from the
// keyboard hands the focus on to what the comparison shows: its status line while it runs, then
// the list of differences (named by what it holds), the "no differences" heading, or COMPARE
// again after an error, which is told as it appears. Window-modal, 640 × 480. GUI thread.
class ComparisonView : public QDialog
{
public:
    static constexpr QSize kSize{640, 480};
    static constexpr int kPadding = 16;

    // What the area under the pickers shows, the first that applies.
    enum class StateCase { comparing, error, results, noDifferences, nothingCompared };

    // Takes `model` over (it becomes the sheet's child).
    explicit ComparisonView(ComparisonViewModel *model, QWidget *parent = nullptr);
    // With a model of its own over `versions` (the set's, newest first), comparing through the
    // rsync at `rsyncPath`.
    ComparisonView(QList<BackupVersion> versions, QString rsyncPath, QWidget *parent = nullptr);
    ~ComparisonView() override;

    ComparisonViewModel &model() const { return *m_model; }
    StateCase stateCase() const;

    // COMPARE responds only with two versions chosen and no comparison running.
    bool canCompare() const;

    // The "SELECT…" option's label.
    static QString unsetOptionLabel() { return QStringLiteral("SELECT…"); }
    // "3 ADDED", "0 MODIFIED", "1 DELETED" for a result.
    static QStringList badgeTexts(const QList<FileDiff> &diffs);
    // The list's accessible name: "Differences, 3 files: 2 added, 0 modified, 1 deleted".
    static QString resultListName(const QList<FileDiff> &diffs);

    M8Dropdown *pickerA() const { return m_pickerA; }
    M8Dropdown *pickerB() const { return m_pickerB; }
    M8PrimaryButton *compareButton() const { return m_compare; }
    M8GhostButton *closeButton() const { return m_close; }
    QList<M8Badge *> badges() const { return m_badges; }
    ComparisonResultList *resultList() const { return m_results; }
    // The texts of the state area now shown (status, error, heading and hint).
    QString statusText() const;
    QString errorText() const;
    QString emptyHeading() const;
    QString emptyHint() const;
    QString emptySymbol() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *makePicker(const QString &label, M8Dropdown *&dropdown, bool forA);
    void syncPickers();
    void syncCompareButton();
    void syncState();
    // The stop of what the state area shows for the keyboard that pressed COMPARE.
    QWidget *stateStop() const;

    ComparisonViewModel *m_model;
    M8Dropdown *m_pickerA = nullptr;
    M8Dropdown *m_pickerB = nullptr;
    M8PrimaryButton *m_compare = nullptr;
    QGraphicsOpacityEffect *m_compareOpacity = nullptr;
    M8GhostButton *m_close = nullptr;
    QStackedWidget *m_stateArea = nullptr;
    LineText *m_status = nullptr;
    WrappedText *m_error = nullptr;
    M8AnnouncedLine<WrappedText> *m_errorLine = nullptr;
    // COMPARE was pressed with the focus on it: the focus follows the comparison.
    bool m_focusFollows = false;
    QList<M8Badge *> m_badges;
    ComparisonResultList *m_results = nullptr;
    SymbolView *m_emptySymbol = nullptr;
    LineText *m_emptyHeading = nullptr;
    LineText *m_emptyHint = nullptr;
    QWidget *m_comparingPage = nullptr;
    QWidget *m_errorPage = nullptr;
    QWidget *m_resultsPage = nullptr;
    QWidget *m_emptyPage = nullptr;
};

} // namespace quillo
