/*
 * Drives the comparison sheet through clicks, picks and keys and checks what it shows, focuses and
 * announces. The fixture's sheet() wraps a new ComparisonViewModel, set to use the real rsync, in
 * a visible view; a test acts on that view and reads the effect from it or, through v.model(),
 * from the model. Effects that need no run are checked right after the action, while the outcome
 * of a comparison is read once isComparing() has dropped. ToldFocus records focus moves for as
 * long as it lives.
 */
#include "cardui/ComparisonView.h"

#include "cardui/ComparisonResultList.h"
#include "cardui/ComparisonViewModel.h"
#include "core/RsyncLocations.h"
#include "design/M8Accessible.h"
#include "design/ReduceMotion.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8Badge.h"
#include "design/components/M8Dropdown.h"
#include "design/components/M8DropdownList.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "support/AnnouncedLines.h"
#include "support/ScopedEnv.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHelpEvent>
#include <QThreadPool>
#include <QToolTip>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::TestTree;
using test::waitUntil;

// While this lives: the names of the widgets the focus went to, and of the rows a design
// control told as taking the focus.
class ToldFocus
{
public:
    ToldFocus()
    {
        // m_context is the connection's context object, so the connection ends with this object.
        // The new widget is null when the focus leaves the application, and that is not recorded.
        QObject::connect(
            qApp, &QApplication::focusChanged, &m_context, [this](QWidget *, QWidget *now) {
                if (now)
                    widgets << QAccessible::queryAccessibleInterface(now)->text(QAccessible::Name);
            });
        M8Accessible::setChangeWatcher([this](QAccessible::Event type, QObject *object) {
            auto *widget = qobject_cast<QWidget *>(object);
            QAccessibleInterface *element =
                widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
            // Lets through the focus events of a widget that has a focused child, which is how a
            // list tells its row. The null test has to come before focusChild().
            if (type != QAccessible::Focus || !element || !element->focusChild())
                return;
            rows << element->focusChild()->text(QAccessible::Name);
        });
    }
    // The watcher captures this, so it has to be removed before the object goes.
    ~ToldFocus() { M8Accessible::setChangeWatcher({}); }

    QStringList widgets;
    QStringList rows;

private:
    QObject m_context;
};

class ComparisonViewTest : public ::testing::Test
{
protected:
    // Set before a sheet exists, so the opacities can be checked right after a change.
    ComparisonViewTest() { overrideReduceMotion(true); }
    ~ComparisonViewTest() override
    {
        // Lets the pool's tasks finish while view and tree still exist, since members are
        // destroyed after this body. The motion override applies beyond this fixture and is lifted
        // for the tests that follow.
        QThreadPool::globalInstance()->waitForDone();
        overrideReduceMotion(std::nullopt);
    }

    BackupVersion version(const QString &name)
    {
        return BackupVersion(tree.mkdir("set/" + name), false);
    }

    // The reference lasts until the next call or the end of the test: view holds one sheet, and
    // assigning a new one destroys the old.
    ComparisonView &sheet(const QList<BackupVersion> &versions)
    {
        view =
            std::make_unique<ComparisonView>(new ComparisonViewModel(versions, kSystemRsyncPath));
        view->show();
        return *view;
    }

    static double opacity(const QWidget *widget)
    {
        // Without an opacity effect the cast gives null and the widget counts as fully opaque,
        // 1.0.
        const auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    }

    static void pick(M8Dropdown *dropdown, const QVariant &value)
    {
        // The dropdown has to be closed on entry, as toggling an open one would leave no list to
        // pick from. The list's signal is emitted directly, so this covers the reaction to a pick,
        // not the mouse handling of the rows.
        dropdown->toggleOpen();
        ASSERT_NE(dropdown->list(), nullptr);
        Q_EMIT dropdown->list()->picked(value);
    }

    static void press(QWidget *button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    static QStringList labels(const M8Dropdown *dropdown)
    {
        QStringList out;
        for (const M8MenuOption &option : dropdown->options())
            out << option.label;
        return out;
    }

    TestTree tree;
    std::unique_ptr<ComparisonView> view;
};

TEST_F(ComparisonViewTest, WithOneVersionNothingCanBeCompared)
{
    const BackupVersion only = version("backup-2026-01-01-100000");
    ComparisonView &v = sheet({only});
    EXPECT_EQ(v.size(), ComparisonView::kSize);
    EXPECT_EQ(v.windowModality(), Qt::WindowModal);

    // The single version is offered but not preselected: with one version, both fields start on
    // "SELECT…".
    EXPECT_EQ(labels(v.pickerA()), QStringList({"SELECT…", "backup-2026-01-01-100000"}));
    EXPECT_EQ(v.pickerA()->selectedLabel(), "SELECT…");
    EXPECT_EQ(v.pickerB()->selectedLabel(), "SELECT…");
    EXPECT_EQ(v.pickerA()->accessibilityLabel(), "VERSION A (BASE)");
    EXPECT_EQ(v.pickerB()->accessibilityLabel(), "VERSION B (COMPARED)");

    EXPECT_FALSE(v.canCompare());
    EXPECT_FALSE(v.compareButton()->isEnabled());
    EXPECT_DOUBLE_EQ(opacity(v.compareButton()), 0.4);
    EXPECT_EQ(v.stateCase(), ComparisonView::StateCase::nothingCompared);
    EXPECT_EQ(v.emptySymbol(), "arrow.left.arrow.right");
    EXPECT_EQ(v.emptyHeading(), "NOTHING COMPARED YET");
    EXPECT_EQ(v.emptyHint(), "Select two versions and press COMPARE.");
}

TEST_F(ComparisonViewTest, PickersFollowTheModelAndTheSameVersionTwiceIsRefusedOnCompare)
{
    const BackupVersion v1 = version("backup-2026-01-01-100000");
    const BackupVersion v2 = version("backup-2026-01-02-100000");
    const BackupVersion v3 = version("backup-2026-01-03-100000");
    ComparisonView &v = sheet({v3, v2, v1});

    EXPECT_EQ(labels(v.pickerB()),
              QStringList({"SELECT…", "backup-2026-01-03-100000", "backup-2026-01-02-100000",
                           "backup-2026-01-01-100000"}));
    EXPECT_EQ(v.pickerA()->selectedLabel(), "backup-2026-01-02-100000");
    EXPECT_EQ(v.pickerB()->selectedLabel(), "backup-2026-01-03-100000");
    EXPECT_TRUE(v.compareButton()->isEnabled());
    EXPECT_DOUBLE_EQ(opacity(v.compareButton()), 1.0);

    // "SELECT…" clears the field and disables COMPARE.
    pick(v.pickerB(), QVariant());
    // The invalid QVariant passed above is the value behind "SELECT…", and it reaches the model as
    // an unset version.
    EXPECT_FALSE(v.model().versionB());
    EXPECT_EQ(v.pickerB()->selectedLabel(), "SELECT…");
    EXPECT_FALSE(v.compareButton()->isEnabled());
    EXPECT_DOUBLE_EQ(opacity(v.compareButton()), 0.4);

    // The version A shows, picked for B too: COMPARE stays enabled and answers with the refusal.
    pick(v.pickerB(), QVariant(v2.url));
    // COMPARE asks that both fields are filled, not that they differ; the model's compare() judges
    // that when it is pressed.
    EXPECT_EQ(v.model().versionB(), v2);
    EXPECT_TRUE(v.compareButton()->isEnabled());
    // Has to exist before the press, because the refusal is told during it.
    test::AnnouncedLines told;
    press(v.compareButton());
    EXPECT_EQ(v.stateCase(), ComparisonView::StateCase::error);
    EXPECT_EQ(v.errorText(), "Select two different versions.");
    EXPECT_EQ(told.take(), QStringList{"Select two different versions."}) << "told as it appears";
    EXPECT_FALSE(v.model().isComparing());

    // A model change shows in the pickers.
    v.model().setVersionA(v1);
    EXPECT_EQ(v.pickerA()->selectedLabel(), "backup-2026-01-01-100000");
}

TEST_F(ComparisonViewTest, AComparisonShowsItsStatusThenTheBadgesAndRowsInTheModelsOrder)
{
    const BackupVersion older = version("backup-2026-01-01-100000");
    const BackupVersion newer = version("backup-2026-01-02-100000");
    // The folder name is 22 characters six times over, less the last space: 131. The whole path
    // has 157, too long for its row. Without trimmed() the folder name would end in a space.
    const QString deep =
        "Samples/" + QString("very long folder name ").repeated(6).trimmed() + "/kick drum one.wav";
    tree.writeFile("set/backup-2026-01-02-100000/Songs/a.m8s", "a");
    tree.writeFile("set/backup-2026-01-02-100000/" + deep, "k");
    tree.writeFile("set/backup-2026-01-01-100000/Songs/old.m8s", "o");
    ComparisonView &v = sheet({newer, older});

    press(v.compareButton());
    // This state is in place as soon as the click returns. COMPARE is disabled for the length of
    // the run, so a further click cannot start a second one.
    EXPECT_EQ(v.stateCase(), ComparisonView::StateCase::comparing);
    EXPECT_EQ(v.statusText(), "COMPARING…");
    EXPECT_FALSE(v.compareButton()->isEnabled());
    EXPECT_DOUBLE_EQ(opacity(v.compareButton()), 0.4);
    // The pickers stay usable meanwhile.
    EXPECT_TRUE(v.pickerA()->isEnabled());

    ASSERT_TRUE(waitUntil([&] { return !v.model().isComparing(); }));
    ASSERT_EQ(v.stateCase(), ComparisonView::StateCase::results)
        << v.model().errorMessage().value_or("").toStdString();
    EXPECT_TRUE(v.compareButton()->isEnabled());

    QStringList badgeTexts;
    for (const M8Badge *badge : v.badges())
        badgeTexts << badge->text();
    // A count of zero keeps its badge, so the three have fixed places and the tones below can be
    // read by index.
    EXPECT_EQ(badgeTexts, QStringList({"2 ADDED", "0 MODIFIED", "1 DELETED"}));
    EXPECT_EQ(v.badges().at(0)->tone(), M8Tone::ok);
    EXPECT_EQ(v.badges().at(1)->tone(), M8Tone::warn);
    EXPECT_EQ(v.badges().at(2)->tone(), M8Tone::err);

    ComparisonResultRows *rows = v.resultList()->rows();
    ASSERT_EQ(rows->diffs(), *v.model().diffResult());
    EXPECT_EQ(v.resultList()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // The long path is cut in its middle, and its tooltip is the whole path.
    const int longRow =
        static_cast<int>(std::find_if(rows->diffs().begin(), rows->diffs().end(),
                                      [&](const FileDiff &diff) { return diff.path == deep; }) -
                         rows->diffs().begin());
    // A path that is not found gives end(), which makes longRow equal to size(). Stopping here
    // keeps the calls below within the rows.
    ASSERT_LT(longRow, rows->diffs().size());
    const QString shown = rows->displayedPath(longRow);
    EXPECT_TRUE(shown.contains(u'…')) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("Samples/")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(".wav")) << shown.toStdString();
    // Aims at the middle of the row: row 1, for example, is hit 1.5 row heights from the top. The
    // point is in the coordinates of the rows widget and relies on rows of equal height.
    const QPoint inRow(60, static_cast<int>(rows->rowHeight() * (longRow + 0.5)));
    EXPECT_EQ(rows->rowAt(inRow), longRow);
    QHelpEvent help(QEvent::ToolTip, inRow, rows->mapToGlobal(inRow));
    QCoreApplication::sendEvent(rows, &help);
    EXPECT_EQ(QToolTip::text(), deep);
    // Tooltips belong to the application and not to this sheet, so one left open could reach into
    // the next test.
    QToolTip::hideText();
}

TEST_F(ComparisonViewTest, EqualVersionsShowNoDifferencesAndClosingLetsTheRunEnd)
{
    const BackupVersion a = version("backup-2026-01-01-100000");
    const BackupVersion b = version("backup-2026-01-02-100000");
    tree.writeFile("set/backup-2026-01-01-100000/Songs/a.m8s", "same");
    tree.writeFile("set/backup-2026-01-02-100000/Songs/a.m8s", "same");
    ComparisonView &v = sheet({b, a});

    press(v.compareButton());
    // If the run had already ended, closing the sheet would say nothing about a comparison under
    // way.
    ASSERT_TRUE(v.model().isComparing());
    press(v.closeButton());
    // The sheet is hidden, not destroyed: view still owns it, so its model and state can be read
    // after closing.
    EXPECT_FALSE(v.isVisible());
    // Closing stops nothing: the comparison ends on its own.
    ASSERT_TRUE(waitUntil([&] { return !v.model().isComparing(); }));
    EXPECT_EQ(v.stateCase(), ComparisonView::StateCase::noDifferences);
    EXPECT_EQ(v.emptySymbol(), "checkmark.circle");
    EXPECT_EQ(v.emptyHeading(), "NO DIFFERENCES");
    EXPECT_EQ(v.emptyHint(), "Both versions hold the same files.");
}

// COMPARE pressed from the keyboard: the focus goes to the status line, then to the list of
// differences, never by CLOSE; the list is named with its counts, Up and Down move its focused
// row, each move told; every stop of the sheet has a name.
TEST_F(ComparisonViewTest, TheKeyboardsCompareLandsOnANamedListWhoseRowsTheArrowsMove)
{
    const BackupVersion older = version("backup-2026-01-01-100000");
    const BackupVersion newer = version("backup-2026-01-02-100000");
    tree.writeFile("set/backup-2026-01-02-100000/Songs/a.m8s", "a");
    tree.writeFile("set/backup-2026-01-02-100000/Samples/kick.wav", "k");
    tree.writeFile("set/backup-2026-01-01-100000/Songs/old.m8s", "o");
    ComparisonView &v = sheet({newer, older});
    // hasFocus() is true only in the active window, so the window has to be active before COMPARE
    // takes the focus.
    v.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
    v.compareButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(v.compareButton()->hasFocus());

    // Created after COMPARE got the focus, so that move is not in the record.
    ToldFocus told;
    QTest::keyClick(v.compareButton(), Qt::Key_Space);
    ASSERT_TRUE(v.model().isComparing());
    // The focus waits on COMPARE, which a second press leaves as it is, and goes once.
    EXPECT_TRUE(v.compareButton()->hasFocus());
    QTest::keyClick(v.compareButton(), Qt::Key_Space);
    EXPECT_TRUE(v.model().isComparing());
    ASSERT_TRUE(waitUntil([&] { return !v.model().isComparing(); }));
    ASSERT_EQ(v.stateCase(), ComparisonView::StateCase::results);
    ComparisonResultRows *rows = v.resultList()->rows();
    EXPECT_EQ(QApplication::focusWidget(), rows);
    // One entry means that the focus left COMPARE once and went straight to the list. The name is
    // read at that moment, so the counts have to be in it before the focus arrives.
    EXPECT_EQ(told.widgets, (QStringList{"Differences, 3 files: 2 added, 0 modified, 1 deleted"}));

    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(rows);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name),
              "Differences, 3 files: 2 added, 0 modified, 1 deleted");
    QStringList names;
    for (int i = 0; i < list->childCount(); ++i)
        names << list->child(i)->text(QAccessible::Name);
    // Compared as sets, because the order is not at issue here. names keeps the list's own order,
    // and the steps below look up their rows in it.
    EXPECT_EQ(
        QSet<QString>(names.begin(), names.end()),
        (QSet<QString>{"Added, Songs/a.m8s", "Added, Samples/kick.wav", "Deleted, Songs/old.m8s"}));
    // The reader lands on the first row, then each key moves the focused row.
    ASSERT_TRUE(waitUntil([&] { return !told.rows.isEmpty(); }));
    EXPECT_EQ(told.rows, QStringList{names.at(0)});
    // Compares pointers, so the list has to give the same interface each time it is asked for a
    // row.
    EXPECT_EQ(list->focusChild(), list->child(0));
    // From row 0 of three, Down leads to 1 and then 2, and a third Down stays on 2 instead of
    // wrapping round. Up gives 1, Home 0 and End 2. Where moves is false the row does not change,
    // and nothing may be told.
    const struct {
        Qt::Key key;
        int row;
        bool moves;
    } steps[] = {{Qt::Key_Down, 1, true}, {Qt::Key_Down, 2, true}, {Qt::Key_Down, 2, false},
                 {Qt::Key_Up, 1, true},   {Qt::Key_Home, 0, true}, {Qt::Key_End, 2, true}};
    for (const auto &step : steps) {
        SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
        told.rows.clear();
        QTest::keyClick(rows, step.key);
        EXPECT_EQ(rows->currentRow(), step.row);
        EXPECT_EQ(list->focusChild(), list->child(step.row));
        EXPECT_TRUE(list->child(step.row)->state().focused);
        // The current row, and it alone, reads selected.
        for (int i = 0; i < list->childCount(); ++i)
            EXPECT_EQ(list->child(i)->state().selected, i == step.row) << i;
        EXPECT_EQ(told.rows, step.moves ? QStringList{names.at(step.row)} : QStringList{});
    }

    // Runs with the results on show, so the stops are those of that state. A failure prints the
    // widget's class and role, as there is no name to identify it by.
    for (QWidget *stop : KeyboardFocus::tabStops(v)) {
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(stop);
        EXPECT_FALSE(element->text(QAccessible::Name).isEmpty())
            << stop->metaObject()->className() << " " << element->role();
    }
}

} // namespace
} // namespace quillo
