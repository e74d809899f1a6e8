/*
 * Shows a BackupTimelineView over three versions and checks what its rows display, which callbacks
 * their controls call and what survives an update. inputs() supplies versions and callbacks that
 * write to a shared list, a test fills in sizes, notes, counts or refusals, and show() builds the
 * view from them. Later changes go through setInputs(), which takes a complete new set of values,
 * so whatever the new set leaves out is gone from the rows. Row accessors give null for a part the
 * row does not have, and tests use that to check for absence.
 */
#include "cardui/BackupTimelineView.h"

#include "core/FileSizeText.h"
#include "design/ReduceMotion.h"
#include "design/components/BusyIndicator.h"
#include "design/components/LineText.h"
#include "design/components/M8Badge.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8IconButton.h"
#include "design/components/WrappedText.h"
#include "support/QtWarnings.h"
#include "support/ToldFocus.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using Reason = VersionTrashRefusal::Reason;

// Two folder names carry a date and time and the third does not, so its row is expected to show no
// date. Sizes and notes are keyed by these full paths, but pending edit counts by the folder name
// alone.
const QString kNewer = QStringLiteral("/backups/M8_ABCD1234/backup-2024-03-02-101500");
const QString kOlder = QStringLiteral("/backups/M8_ABCD1234/backup-2024-03-01-090000");
const QString kUndated = QStringLiteral("/backups/M8_ABCD1234/backup-old");

// The null check ends the click before QTest would use the widget. The click lands in the centre,
// so the widget must already be laid out in a shown view.
void click(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

class BackupTimelineViewTest : public ::testing::Test
{
protected:
    // The override is global and not tied to a view, so the destructor lifts it again; otherwise
    // it would carry over into later tests.
    BackupTimelineViewTest() { overrideReduceMotion(true); }
    ~BackupTimelineViewTest() override { overrideReduceMotion(std::nullopt); }

    // Inputs over three versions whose callbacks write to `calls`.
    BackupTimelineView::Inputs inputs()
    {
        BackupTimelineView::Inputs in;
        in.versions = {BackupVersion(kNewer, true), BackupVersion(kOlder, false),
                       BackupVersion(kUndated, false)};
        // Makes a callback that appends its name and the version's folder, such as
        // "select:backup-old". It keeps the bare `name` pointer, which holds because the callers
        // pass string literals.
        const auto record = [this](const char *name) {
            return [this, name](const BackupVersion &v) {
                calls << QString::fromLatin1(name) + ":" + v.folderName;
            };
        };
        in.onSelect = record("select");
        in.onEditNote = record("note");
        in.onBrowse = record("browse");
        in.onExport = record("export");
        in.onApplyPending = record("apply");
        in.onTrash = record("trash");
        return in;
    }

    // Replaces any earlier view, so a reference from a previous call is dead afterwards. The view
    // is sized and shown here because the tests send it real clicks and focus.
    BackupTimelineView &show(BackupTimelineView::Inputs in)
    {
        view = std::make_unique<BackupTimelineView>(std::move(in));
        view->resize(700, 500);
        view->show();
        return *view;
    }

    QStringList calls;
    std::unique_ptr<BackupTimelineView> view;
};

TEST_F(BackupTimelineViewTest, RowsShowBadgesFactsAndNotesOfTheirVersion)
{
    BackupTimelineView::Inputs in = inputs();
    in.versionSizes = {{kNewer, 1500000}};
    in.versionNotes = {{kOlder, "before the gig"}};
    in.isLoadingVersionSizes = true;
    // A count of 0 is expected to act like no entry: the undated row gets neither badge nor APPLY
    // button.
    in.pendingEditCounts = {
        {"backup-2024-03-02-101500", 1}, {"backup-2024-03-01-090000", 2}, {"backup-old", 0}};
    BackupTimelineView &timeline = show(std::move(in));
    const QList<BackupTimelineRow *> rows = timeline.rows();
    ASSERT_EQ(rows.size(), 3);

    // What one row should show. Missing parts are written as empty text, so that one comparison
    // per field covers both the absence and the wording.
    struct Expected {
        bool latest;
        QString pending; // badge text; empty: no badge and no APPLY
        QString applyTooltip;
        bool date;
        QString size; // empty: none
        bool spinner;
        QString note; // empty: none
        QString noteButton;
    };
    // Sizes are still loading, yet the first row has no spinner because its size is known: 1500000
    // bytes read as 1.5 MB. The other two have no size and so show the spinner. The tooltips also
    // cover the singular and plural of "edit".
    const Expected expected[] = {
        {true, "1 PENDING",
         "Apply this rotation's 1 staged edit to the selected target card (opens the Pending "
         "Edits sheet — does not advance the restore wizard)",
         true, "1.5 MB", false, "", "Add note"},
        {false, "2 PENDING",
         "Apply this rotation's 2 staged edits to the selected target card (opens the Pending "
         "Edits sheet — does not advance the restore wizard)",
         true, "", true, "before the gig", "Edit note"},
        {false, "", "", false, "", true, "", "Add note"},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const BackupTimelineRow *row = rows[i];
        const Expected &e = expected[i];
        EXPECT_EQ(row->latestBadge() != nullptr, e.latest);
        EXPECT_EQ(row->pendingBadge() ? row->pendingBadge()->displayedText() : QString(),
                  e.pending);
        EXPECT_EQ(row->applyButton() ? row->applyButton()->toolTip() : QString(), e.applyTooltip);
        EXPECT_EQ(row->dateText() != nullptr, e.date);
        EXPECT_EQ(row->sizeText() ? row->sizeText()->text() : QString(), e.size);
        EXPECT_EQ(row->sizeSpinner() != nullptr, e.spinner);
        EXPECT_EQ(row->noteText() ? row->noteText()->text() : QString(), e.note);
        EXPECT_EQ(row->noteButton()->accessibilityLabel(), e.noteButton);
    }
    EXPECT_EQ(rows[0]->applyButton()->title(), "APPLY 1");

    // Sizes read: no spinner without a size.
    BackupTimelineView::Inputs done = inputs();
    // The new inputs have neither sizes nor the loading flag, so a row without a size shows
    // nothing in its place.
    timeline.setInputs(std::move(done));
    EXPECT_EQ(timeline.rows()[1]->sizeSpinner(), nullptr);
    EXPECT_EQ(timeline.rows()[1]->sizeText(), nullptr);
}

TEST_F(BackupTimelineViewTest, NewValuesFillTheRowsInWithoutBuildingThemAnew)
{
    BackupTimelineView::Inputs in = inputs();
    in.versionSizes = {{kNewer, 1500000}};
    in.versionNotes = {{kOlder, "before the gig"}};
    in.pendingEditCounts = {{"backup-2024-03-01-090000", 2}};
    // Passes a copy, so the test can go on changing `in` and hand it over again.
    BackupTimelineView &timeline = show(in);
    const QList<BackupTimelineRow *> rows = timeline.rows();
    // The pointers of all child widgets, taken before the update. Finding the same list afterwards
    // shows that no widget was added, removed or replaced.
    const QList<QWidget *> widgets = timeline.widget()->findChildren<QWidget *>();

    in.selectedVersion = BackupVersion(kOlder, false);
    in.versionSizes = {{kNewer, 2500000}};
    in.versionNotes = {{kOlder, "after the gig"}};
    // Each size, note and count changed here already had a value, so the same parts stay in the
    // rows and only their contents differ.
    in.pendingEditCounts = {{"backup-2024-03-01-090000", 3}};
    in.isExporting = true;
    timeline.setInputs(in);
    EXPECT_EQ(timeline.rows(), rows);
    EXPECT_EQ(timeline.widget()->findChildren<QWidget *>(), widgets);
    // Reads through the row pointers taken before the update, which the comparison above has shown
    // to be the current rows still.
    EXPECT_TRUE(rows[1]->isSelected());
    EXPECT_EQ(rows[0]->sizeText()->text(), fileSizeText(2500000));
    EXPECT_EQ(rows[1]->noteText()->text(), "after the gig");
    EXPECT_EQ(rows[1]->pendingBadge()->displayedText(), "3 PENDING");
    EXPECT_EQ(rows[1]->applyButton()->title(), "APPLY 3");
    EXPECT_FALSE(rows[2]->exportButton()->isEnabled());

    // A row that goes is a new structure: the rows are built anew.
    in.versions.removeLast();
    // From here on `rows` must not be used, since its pointers belong to the rows from before the
    // rebuild.
    timeline.setInputs(in);
    EXPECT_EQ(timeline.rows().size(), 2);
}

// Sizes arrive one by one while the user is on a row: each fills its row in, and the focus stays
// on the control it was on, with no focus event.
TEST_F(BackupTimelineViewTest, ArrivingSizesKeepTheRowsAndTheFocus)
{
    BackupTimelineView::Inputs in = inputs();
    in.isLoadingVersionSizes = true;
    BackupTimelineView &timeline = show(in);
    timeline.activateWindow();
    // A widget has the keyboard focus only while its window is active, so the focus check below
    // would fail without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&timeline));
    const QList<BackupTimelineRow *> rows = timeline.rows();
    QWidget *block = rows[0]->textBlock();
    block->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(block->hasFocus());
    // Created after the focus was set, so that setting it is not counted among the events the
    // updates must not cause.
    test::ToldFocus told;

    in.versionSizes = {{kNewer, 1500000}};
    timeline.setInputs(in);
    ASSERT_EQ(timeline.rows(), rows);
    EXPECT_EQ(rows[0]->sizeText()->text(), fileSizeText(1500000));
    EXPECT_EQ(rows[0]->sizeSpinner(), nullptr);
    // Loading goes on and only the newest version has its size, so this row is still waiting.
    EXPECT_NE(rows[1]->sizeSpinner(), nullptr);

    in.versionSizes.insert(kOlder, 2500000);
    // The end of loading takes the spinner from the last row as well, although no size ever came
    // for it.
    in.isLoadingVersionSizes = false;
    timeline.setInputs(in);
    ASSERT_EQ(timeline.rows(), rows);
    EXPECT_EQ(rows[1]->sizeText()->text(), fileSizeText(2500000));
    EXPECT_EQ(rows[1]->sizeSpinner(), nullptr);
    EXPECT_EQ(rows[2]->sizeSpinner(), nullptr);
    EXPECT_EQ(rows[2]->sizeText(), nullptr);

    // A size that goes (the version's folder read anew) leaves no text behind.
    in.versionSizes.remove(kNewer);
    timeline.setInputs(in);
    ASSERT_EQ(timeline.rows(), rows);
    EXPECT_EQ(rows[0]->sizeText(), nullptr);

    // Lets queued events run first, so that a focus change posted by an update would show up in
    // the checks below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(block->hasFocus());
    EXPECT_TRUE(told.widgets.isEmpty()) << told.widgets.join(", ").toStdString();
    EXPECT_TRUE(told.rows.isEmpty()) << told.rows.join(", ").toStdString();
}

TEST_F(BackupTimelineViewTest, ActionsCallTheHostInOrder)
{
    BackupTimelineView::Inputs in = inputs();
    in.pendingEditCounts = {{"backup-2024-03-01-090000", 3}};
    BackupTimelineView &timeline = show(std::move(in));
    // Asks for the rows on every call instead of keeping them, so a case gets the row that is
    // current when its click is made.
    const auto row = [&](int i) { return timeline.rows().at(i); };

    // The exact order counts: browse, note and export select their version before they act, while
    // trash and APPLY leave the selection alone. A click on browse in the second row gives
    // "select:…" and then "browse:…".
    const std::pair<std::function<QWidget *()>, QStringList> cases[] = {
        {[&] { return row(1)->textBlock(); }, {"select:backup-2024-03-01-090000"}},
        {[&] { return row(1)->browseButton(); },
         {"select:backup-2024-03-01-090000", "browse:backup-2024-03-01-090000"}},
        {[&] { return row(0)->noteButton(); },
         {"select:backup-2024-03-02-101500", "note:backup-2024-03-02-101500"}},
        {[&] { return row(2)->exportButton(); }, {"select:backup-old", "export:backup-old"}},
        {[&] { return row(2)->trashButton(); }, {"trash:backup-old"}},
        {[&] { return row(1)->applyButton(); }, {"apply:backup-2024-03-01-090000"}},
    };
    for (const auto &[widget, expected] : cases) {
        // Each case starts with an empty list, so its expected calls are the complete result of
        // one click.
        calls.clear();
        click(widget());
        EXPECT_EQ(calls, expected);
    }

    // While exporting every row's export button is disabled.
    BackupTimelineView::Inputs exporting = inputs();
    exporting.isExporting = true;
    timeline.setInputs(std::move(exporting));
    for (const BackupTimelineRow *r : timeline.rows())
        EXPECT_FALSE(r->exportButton()->isEnabled());
    calls.clear();
    {
        // The guard lives only in this block, so warnings after the click are not covered by it.
        const test::ExpectedQtWarnings ignored(test::ExpectedQtWarnings::ignoredClick());
        click(timeline.rows()[0]->exportButton());
    }
    EXPECT_TRUE(calls.isEmpty());
}

// Every row has the same actions: a reader hears each by its shown label with the version it
// acts on (before a refusal's reason), so no two are named alike; the tooltips stay the labels.
TEST_F(BackupTimelineViewTest, EachRowsActionsAreNamedWithTheirVersion)
{
    BackupTimelineView::Inputs in = inputs();
    in.versionNotes = {{kOlder, "before the gig"}};
    in.trashRefusal = [](const BackupVersion &v) -> std::optional<VersionTrashRefusal> {
        if (v.folderName == "backup-old")
            return VersionTrashRefusal(Reason::lastVersion);
        return std::nullopt;
    };
    BackupTimelineView &timeline = show(std::move(in));
    // Reads the name through Qt's accessibility interface, as a screen reader gets it, which
    // differs from the button's own label.
    const auto spoken = [](QWidget *button) {
        return QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
    };
    struct Case {
        // Holds a pointer to a row's accessor and is called with the row, so one table can cover
        // four different buttons.
        std::function<M8IconButton *(const BackupTimelineRow &)> button;
        int row;
        QString name;
        QString tooltip;
    };
    // A spoken name is the label, a comma, the folder name and, for a refused action, a dash with
    // the reason. The tooltip is built the same way without the folder name.
    const Case cases[] = {
        {&BackupTimelineRow::noteButton, 0, "Add note, backup-2024-03-02-101500", "Add note"},
        {&BackupTimelineRow::noteButton, 1, "Edit note, backup-2024-03-01-090000", "Edit note"},
        {&BackupTimelineRow::browseButton, 0, "Browse backup contents, backup-2024-03-02-101500",
         "Browse backup contents"},
        {&BackupTimelineRow::exportButton, 2, "Export as ZIP, backup-old", "Export as ZIP"},
        {&BackupTimelineRow::trashButton, 1, "Move to Trash, backup-2024-03-01-090000",
         "Move to Trash"},
        {&BackupTimelineRow::trashButton, 2,
         "Move to Trash, backup-old — THE LAST BACKUP OF A CARD IS ALWAYS KEPT",
         "Move to Trash — THE LAST BACKUP OF A CARD IS ALWAYS KEPT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        M8IconButton *button = c.button(*timeline.rows()[c.row]);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(spoken(button), c.name);
        EXPECT_EQ(button->toolTip(), c.tooltip);
    }
    QStringList names;
    for (const BackupTimelineRow *row : timeline.rows())
        for (M8IconButton *button :
             {row->noteButton(), row->browseButton(), row->exportButton(), row->trashButton()})
            names << spoken(button);
    // Three rows with four buttons each make 12 names. If two were alike, removeDuplicates() would
    // leave fewer.
    EXPECT_EQ(names.size(), 12);
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 12) << names.join('\n').toStdString();

    // A refusal that comes later names the button anew.
    BackupTimelineView::Inputs later = inputs();
    later.trashRefusal = [](const BackupVersion &) -> std::optional<VersionTrashRefusal> {
        return VersionTrashRefusal(Reason::lastVersion);
    };
    // Now every version is refused, so the first row's trash button, which was free before, has to
    // take up the reason in its name.
    timeline.setInputs(std::move(later));
    EXPECT_EQ(spoken(timeline.rows()[0]->trashButton()),
              "Move to Trash, backup-2024-03-02-101500 — THE LAST BACKUP OF A CARD IS ALWAYS KEPT");
}

TEST_F(BackupTimelineViewTest, OptionalActionsRefusalsAndSelection)
{
    BackupTimelineView::Inputs in = inputs();
    in.trashRefusal = [](const BackupVersion &v) -> std::optional<VersionTrashRefusal> {
        if (v.folderName == "backup-old")
            return VersionTrashRefusal(Reason::lastVersion);
        return std::nullopt;
    };
    // Another form of the older version's path still selects its row.
    in.selectedVersion = BackupVersion(kOlder + "/../backup-2024-03-01-090000/", false);
    BackupTimelineView &timeline = show(std::move(in));
    EXPECT_FALSE(timeline.rows()[0]->isSelected());
    // The selected path steps into the older folder, back out through ".." and in again, with a
    // slash at the end. Cleaned up it is kOlder, so paths cannot be compared as plain text.
    EXPECT_TRUE(timeline.rows()[1]->isSelected());
    EXPECT_TRUE(timeline.rows()[0]->trashButton()->isEnabled());
    EXPECT_EQ(timeline.rows()[0]->trashButton()->accessibilityLabel(), "Move to Trash");
    // A refusal keeps the button in the row but disables it and adds the reason to the tooltip.
    // Without onTrash, as further down, there is no button at all.
    EXPECT_FALSE(timeline.rows()[2]->trashButton()->isEnabled());
    EXPECT_EQ(timeline.rows()[2]->trashButton()->toolTip(),
              "Move to Trash — THE LAST BACKUP OF A CARD IS ALWAYS KEPT");

    // Without the optional callbacks: no trash (the rule is never asked), no APPLY, no note
    // or browse; the pending badge stays.
    int asked = 0;
    BackupTimelineView::Inputs bare = inputs();
    bare.onTrash = {};
    bare.onApplyPending = {};
    bare.onEditNote = {};
    bare.onBrowse = {};
    // Counts its calls and would allow the move, so a missing trash button comes from the empty
    // onTrash and not from a refusal.
    bare.trashRefusal = [&asked](const BackupVersion &) {
        ++asked;
        return std::optional<VersionTrashRefusal>();
    };
    bare.pendingEditCounts = {{"backup-old", 4}};
    timeline.setInputs(std::move(bare));
    // Fetched anew because the buttons that went may have caused new rows to be built.
    const BackupTimelineRow *row = timeline.rows()[2];
    EXPECT_EQ(row->trashButton(), nullptr);
    EXPECT_EQ(row->applyButton(), nullptr);
    EXPECT_EQ(row->noteButton(), nullptr);
    EXPECT_EQ(row->browseButton(), nullptr);
    ASSERT_NE(row->pendingBadge(), nullptr);
    EXPECT_EQ(row->pendingBadge()->displayedText(), "4 PENDING");
    EXPECT_EQ(asked, 0);
    // The new inputs name no selected version, which clears the selection made by the first ones.
    for (const BackupTimelineRow *r : timeline.rows())
        EXPECT_FALSE(r->isSelected());

    // An empty list: an empty scroll area.
    timeline.setInputs({});
    EXPECT_TRUE(timeline.rows().isEmpty());
}

} // namespace
} // namespace quillo
