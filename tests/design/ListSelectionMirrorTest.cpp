/*
 * Checks that a ListSelectionMirror keeps a view's selection in step with a choice held elsewhere.
 * Each mirror is given two callbacks: one answers what should be marked, the other hears what a
 * reader selected. The tests move the selection model directly, in place of a click or key, then
 * look at both ends: what the second callback heard, and what the view shows once the first has
 * been asked again.
 */
#include "design/components/ListSelectionMirror.h"

#include <QListView>
#include <QStringListModel>

#include <gtest/gtest.h>

#include <optional>

namespace quillo::test {

namespace {

// A list of three rows with a mirror on it, its choice and what was heard kept as plain members.
// The callbacks capture this, so a rig has to stay where it was built. The model is declared
// before the view and therefore outlives it.
struct MirrorRig {
    QStringListModel model{{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}};
    QListView view;
    std::optional<int> chosenRow; // the model's choice
    QList<int> heard;             // rows the reader chose
    ListSelectionMirror *mirror = nullptr;

    MirrorRig()
    {
        view.setModel(&model);
        mirror = new ListSelectionMirror(
            view,
            [this] {
                // No choice is passed on as an invalid index, which clears both the selection and
                // the current row.
                return ListSelectionMirror::row(chosenRow ? model.index(*chosenRow)
                                                          : QModelIndex());
            },
            [this](const QItemSelection &selected) {
                for (const QModelIndex &index : selected.indexes())
                    heard.append(index.row());
            });
    }

    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex &index : view.selectionModel()->selectedIndexes())
            rows.append(index.row());
        return rows;
    }
};

} // namespace

TEST(ListSelectionMirror, TheSelectionShowsTheModelsChoiceWhateverElseMovesIt)
{
    MirrorRig rig;
    rig.chosenRow = 1;
    rig.mirror->mirror();
    EXPECT_EQ(rig.selectedRows(), QList<int>{1});
    EXPECT_EQ(rig.view.currentIndex().row(), 1);
    EXPECT_TRUE(rig.heard.isEmpty()) << "the mirror's own selection is no choice";

    // A reader choosing a row is heard; the model decides what shows afterwards.
    rig.view.selectionModel()->select(rig.model.index(2), QItemSelectionModel::ClearAndSelect);
    // The callback leaves chosenRow at 1, so row 2 is heard and the selection goes back to row 1.
    EXPECT_EQ(rig.heard, QList<int>{2});
    EXPECT_EQ(rig.selectedRows(), QList<int>{1});

    // The view moving the current row by itself (as it does when it takes the focus).
    rig.view.selectionModel()->setCurrentIndex(rig.model.index(0), QItemSelectionModel::NoUpdate);
    EXPECT_EQ(rig.view.currentIndex().row(), 1);

    // A reset empties the view's selection; the mirror shows the choice again.
    rig.chosenRow = 0;
    // The choice is set first because the mirror answers the reset by itself, without a call to
    // mirror().
    rig.model.setStringList({QStringLiteral("x"), QStringLiteral("y")});
    EXPECT_EQ(rig.selectedRows(), QList<int>{0});

    rig.chosenRow.reset();
    rig.mirror->mirror();
    EXPECT_TRUE(rig.selectedRows().isEmpty());
    EXPECT_FALSE(rig.view.currentIndex().isValid());
}

TEST(ListSelectionMirror, MarksWithoutACurrentRowLeaveTheCurrentRowToTheKeys)
{
    QStringListModel model{{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}};
    QListView view;
    view.setModel(&model);
    bool ticked[3] = {true, false, true};
    auto *ticks = new ListSelectionMirror(
        view,
        [&] {
            ListSelectionMirror::Marks marks;
            for (int row = 0; row < 3; ++row)
                if (ticked[row])
                    marks.selected.select(model.index(row), model.index(row));
            return marks;
        },
        [&](const QItemSelection &) {
            // The ticks are read from the view itself, so this has to run before the mirror marks
            // the old ticks again; otherwise row 0 would come back ticked.
            for (int row = 0; row < 3; ++row)
                ticked[row] = view.selectionModel()->isSelected(model.index(row));
        });
    // Row 1 is current but not ticked, so it can be told apart from the marked rows 0 and 2.
    view.selectionModel()->setCurrentIndex(model.index(1), QItemSelectionModel::NoUpdate);
    ticks->mirror();
    EXPECT_EQ(view.currentIndex().row(), 1);
    EXPECT_TRUE(view.selectionModel()->isSelected(model.index(2)));

    // A reader unticking a row: the whole selection is the new ticks.
    view.selectionModel()->select(model.index(0), QItemSelectionModel::Deselect);
    EXPECT_FALSE(ticked[0]);
    EXPECT_TRUE(ticked[2]);
}

TEST(ListSelectionMirror, AListOfOneRowHearsTheRowChosenAndNoDeselection)
{
    QStringListModel model{{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}};
    QListView view;
    view.setModel(&model);
    QList<int> chosen;
    auto *mirror = new ListSelectionMirror(
        view, [&] { return ListSelectionMirror::row(model.index(1)); },
        ListSelectionMirror::firstRow(
            [&](const QModelIndex &index) { chosen.append(index.row()); }));
    mirror->mirror();

    view.selectionModel()->select(model.index(1), QItemSelectionModel::Deselect);
    EXPECT_TRUE(chosen.isEmpty()) << "taking the row away chooses none";
    EXPECT_TRUE(view.selectionModel()->isSelected(model.index(1)));

    // The selection model itself accepts two rows at once; firstRow passes on row 0 and drops row
    // 2.
    QItemSelection two;
    two.select(model.index(0), model.index(0));
    two.select(model.index(2), model.index(2));
    view.selectionModel()->select(two, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(chosen, QList<int>{0});
    EXPECT_EQ(view.selectionModel()->selectedIndexes(), QModelIndexList{model.index(1)});
}

} // namespace quillo::test
