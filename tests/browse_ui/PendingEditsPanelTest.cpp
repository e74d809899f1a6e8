/*
 * Drives the pending edits panel against a real manifest store and the browse model's own session.
 * Tests stage entries straight into the store, which the session does not notice until it reads
 * the set again; the panel then follows the session's rows, selection and error. Selection lives
 * in the session, so the keys, the list, the menu and play are checked by the id it holds
 * afterwards. Reads, source checks, openings and discards finish later, which is why the tests
 * wait on a callback, a signal or the panel's busy state before they compare.
 */
#include "browse/ui/PendingEditsPanel.h"

#include "browse/BrowseSidebarFixture.h"
#include "browse/ui/ChangeTargetSheet.h"
#include "browse/ui/PendingEditPreview.h"
#include "browse/ui/PendingEditRowsModel.h"
#include "core/DateText.h"
#include "core/FileSizeText.h"
#include "design/M8Accessible.h"
#include "design/Theme.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8GhostButton.h"
#include "edits/EditFixtures.h"
#include "edits/EditManifestStore.h"
#include "edits/ui/staging/SampleFolderPicker.h"
#include "support/AnnouncedLines.h"
#include "support/SoundFiles.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <sndfile.h>

namespace quillo {
namespace pendingpanel {
namespace {

using test::waitUntil;

const QString kSet = QStringLiteral("M8_AAAA0001");
const QString kVersion = QStringLiteral("backup-2024-01-01-100000");
const QString kOne = QStringLiteral("00000001-0000-0000-0000-000000000000");
const QString kTwo = QStringLiteral("00000002-0000-0000-0000-000000000000");
const QString kThree = QStringLiteral("00000003-0000-0000-0000-000000000000");

// The base fixture builds the model and the file tree first, so the members here can be
// initialized from them. The session is a reference into the model: what a test does through it is
// what the model and the panels see.
class PendingEditsPanelTest : public BrowseSidebarFixture
{
protected:
    BrowsePendingEdits &edits = model.pendingEdits();
    std::shared_ptr<EditManifestStore> store =
        std::make_shared<EditManifestStore>(tree.path(QStringLiteral("Backups")));

    void stage(const QString &id, const QString &target, int minutes)
    {
        // The source name comes from the first four characters of the id. The three ids above all
        // begin with 0000, so their edits share the source /Samples/0000.wav.
        EditEntry entry =
            test::trimEdit(id, QStringLiteral("/Samples/") + id.left(4) + ".wav", target);
        entry.sourceVersionFolder = kVersion;
        // The offset in minutes decides the order of the rows, since the newest edit is listed
        // first.
        entry.createdAt = entry.createdAt.addSecs(60 * minutes);
        stageEntry(entry);
    }

    void stageEntry(const EditEntry &entry)
    {
        // The staged file holds four bytes, a size the accessible text of a line repeats. It is
        // enough for listing, but not for playing.
        const QString file = tree.writeFile("work/" + entry.stagedFileName, "wave");
        store->addEdit(entry, file, kSet);
    }

    // An edit made from a file of this computer, "Here/<name>", as it is now.
    EditEntry stageMac(const QString &id, const QString &name, int minutes)
    {
        // The file has to be written before its fingerprint is taken below; that fingerprint is
        // what later tells an unchanged file from a changed one.
        const QString file = tree.writeFile("Here/" + name, "mac bytes");
        EditEntry entry = test::trimEdit(id, "/.quillo-mac/F/" + name, "/Samples/" + name);
        entry.sourceVersionFolder = QStringLiteral("mac-folder");
        entry.createdAt = entry.createdAt.addSecs(60 * minutes);
        entry.sourceOrigin =
            SourceOrigin{file, FileFingerprint::compute(file), false, std::nullopt};
        stageEntry(entry);
        // Handed back so that a test can compare against the id and the outside path that were
        // stored.
        return entry;
    }

    // The set's version with /Samples/one.wav staged, then /Samples/two.wav.
    void showTwoEdits()
    {
        cardVersion(kSet, kVersion);
        load();
        // Being a minute newer, two.wav becomes row 0 and the selected edit, and one.wav becomes
        // row 1. Several tests count on that order.
        stage(kOne, "/Samples/one.wav", 0);
        stage(kTwo, "/Samples/two.wav", 1);
        show();
    }

    static void settle(const PendingEditsPanel &panel)
    {
        // A failed assertion here leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(waitUntil([&] { return !panel.isBusy(); }));
        // The base's function needs its full name, because the overload declared here hides it.
        BrowseSidebarFixture::settle();
    }

    static QStringList labels(const QList<PendingEditAction> &actions)
    {
        QStringList made;
        // A disabled action is marked with (off), so one list comparison checks both wording and
        // state. Separators come out as empty strings.
        for (const PendingEditAction &action : actions)
            made.append(action.enabled ? action.label : action.label + " (off)");
        return made;
    }

    // Makes the session read the set's edits from the store and waits for its callback. It shows
    // no widget: a test calls it again after staging to let a panel that already exists catch up.
    void show()
    {
        bool done = false;
        edits.showPendingEdits(set(kSet), store, [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
};

// The panel is built on an empty set and never touched again. The two edits can reach it only
// through the session's second read.
TEST_F(PendingEditsPanelTest, ListsTheSetsEditsNewestFirstAndFollowsTheSession)
{
    cardVersion(kSet, kVersion);
    load();
    show();
    PendingEditsPanel panel(edits, set(kSet), store, settings);
    EXPECT_EQ(panel.countText(), QStringLiteral("0"));
    EXPECT_TRUE(panel.lineTexts().isEmpty());
    EXPECT_TRUE(panel.errorText().isEmpty());

    stage(QStringLiteral("00000001-0000-0000-0000-000000000000"),
          QStringLiteral("/Samples/old.wav"), 0);
    // Five minutes newer than old.wav and staged after it, yet expected on the first line.
    stage(QStringLiteral("00000002-0000-0000-0000-000000000000"),
          QStringLiteral("/Samples/new.wav"), 5);
    show();
    EXPECT_EQ(panel.countText(), QStringLiteral("2"));
    EXPECT_EQ(panel.lineTexts(), (QStringList{QStringLiteral("TRIM /Samples/new.wav"),
                                              QStringLiteral("TRIM /Samples/old.wav")}));
}

// Breaks the manifest on disk after a good read, so that the failed reload has rows to keep, then
// checks that the long error text wraps instead of being cut.
TEST_F(PendingEditsPanelTest, ShowsTheSessionsErrorAboveTheRowsItKeeps)
{
    cardVersion(kSet, kVersion);
    load();
    stage(QStringLiteral("00000003-0000-0000-0000-000000000000"), QStringLiteral("/Samples/a.wav"),
          0);
    show();
    PendingEditsPanel panel(edits, set(kSet), store, settings);
    ASSERT_EQ(panel.lineTexts().size(), 1);

    // A manifest that no longer reads: the error shows, the rows read before stay.
    QFile manifest(tree.path(QStringLiteral("Backups/.edits/%1/manifest.json").arg(kSet)));
    // Truncating matters: without it the tail of the old manifest could remain behind the new
    // text.
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly | QIODevice::Truncate));
    manifest.write("{ not json");
    manifest.close();
    bool done = false;
    edits.reloadPendingEdits(store, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // Stops the test before the optional is dereferenced in the next comparison.
    ASSERT_TRUE(edits.pendingError().has_value());
    EXPECT_EQ(panel.errorText(), *edits.pendingError());
    EXPECT_EQ(panel.lineTexts().size(), 1);

    // In a narrow column the text shows whole, on as many lines as it takes.
    panel.resize(PendingEditsPanel::kDetailWidth + 1 + 200, 400);
    // Showing the panel starts a read of its own, so the error is asserted again once that has
    // settled and before the line is measured.
    panel.show();
    settle(panel);
    ASSERT_EQ(panel.errorText(), *edits.pendingError());
    QWidget &line = *panel.errorLine();
    const QFontMetricsF metrics(
        Theme::current().m8Typography().font(M8Theme::TextRole::caption, QFont::Normal));
    // Precondition for the height checks: on one line the text would not fit the width, so it has
    // to wrap.
    ASSERT_GT(metrics.horizontalAdvance(panel.errorText()), line.width());
    const double lineHeight = metrics.height();
    // At least two lines of text, less one pixel for rounding.
    EXPECT_GE(line.height(), 2 * lineHeight - 1);
    // The line gets exactly the height its text needs at this width, so no wrapped line is cut
    // off.
    EXPECT_EQ(line.height(), line.heightForWidth(line.width()));
}

// A parent that records the keys its child lets pass.
class KeyCatcher : public QWidget
{
public:
    QList<int> keys;

protected:
    // The event stays accepted because the base handler is not called, so a key that arrives here
    // climbs no further.
    void keyPressEvent(QKeyEvent *event) override { keys.append(event->key()); }
};

// Checks moveSelection directly with a table of starting points, then the same step through key
// events sent to the list. The parent's record shows which keys the list did not use.
TEST_F(PendingEditsPanelTest, ArrowKeysMoveTheSelectionWithoutWrapping)
{
    cardVersion(kSet, kVersion);
    load();
    show();
    KeyCatcher parent;
    // As a child of the catcher, the panel lets an unused key climb from the list to the parent,
    // which also deletes the panel.
    auto *panel = new PendingEditsPanel(edits, set(kSet), store, settings, &parent);
    // Without rows the arrows pass on.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(panel->list(), &down);
    EXPECT_EQ(parent.keys, QList<int>{Qt::Key_Down});
    // With no row to land on the step reports false, which matches the arrow passing on above.
    EXPECT_FALSE(panel->moveSelection(1));

    stage(kOne, "/Samples/one.wav", 0);
    stage(kTwo, "/Samples/two.wav", 1);
    stage(kThree, "/Samples/three.wav", 2);
    show();
    EXPECT_TRUE(panel->showsSelectAnEdit() == false);
    const QUuid rows[] = {QUuid(kThree), QUuid(kTwo), QUuid(kOne)}; // newest first
    struct Case {
        const char *name;
        std::optional<QUuid> from;
        int step;
        QUuid to;
    };
    // With three rows, a step of -1 from nothing lands on rows[2], the oldest edit, while the same
    // step from rows[0] stays there. An unknown id behaves like an empty selection.
    const Case cases[] = {
        {"down from nothing takes the first", std::nullopt, 1, rows[0]},
        {"up from nothing takes the last", std::nullopt, -1, rows[2]},
        {"an id no row has counts as nothing", QUuid::createUuid(), -1, rows[2]},
        {"down", rows[0], 1, rows[1]},
        {"up", rows[2], -1, rows[1]},
        {"up on the first stays", rows[0], -1, rows[0]},
        {"down on the last stays", rows[2], 1, rows[2]},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        edits.setSelectedPendingID(c.from);
        // True even where the selection cannot move further: at either end the step counts as
        // handled.
        EXPECT_TRUE(panel->moveSelection(c.step));
        EXPECT_EQ(edits.selectedPendingID(), c.to);
    }
    // Through the list itself: handled there, nothing reaches the parent.
    edits.setSelectedPendingID(rows[0]);
    QApplication::sendEvent(panel->list(), &down);
    EXPECT_EQ(edits.selectedPendingID(), rows[1]);
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(panel->list(), &other);
    // The one Down in the record is from before there were rows. The second was used by the list,
    // and only the letter came through.
    EXPECT_EQ(parent.keys, (QList<int>{Qt::Key_Down, Qt::Key_A}));
}

// Assistive technology reads the session's selected line as selected and current, hears it move
// with the keys, and choosing a line selects its edit as a click does.
TEST_F(PendingEditsPanelTest, TheSelectedLineIsTheListsSelection)
{
    showTwoEdits();
    PendingEditsPanel panel(edits, set(kSet), store, settings);
    panel.show();
    QListView *list = panel.list();
    QAccessibleInterface *lines = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->text(QAccessible::Name), QStringLiteral("Pending edits"));
    ASSERT_EQ(lines->childCount(), 2);
    // Reads the selection as a screen reader would, from the state of the accessible children and
    // not from the list's selection model.
    const auto selectedRows = [&] {
        QList<int> rows;
        for (int row = 0; row < lines->childCount(); ++row)
            if (lines->child(row)->state().selected)
                rows << row;
        return rows;
    };
    // Newest first: two.wav, then one.wav; the first is selected as the edits show.
    EXPECT_EQ(selectedRows(), QList<int>{0});
    // From here the session drives the list: selected state and current index both have to follow
    // it.
    edits.setSelectedPendingID(QUuid(kOne));
    EXPECT_EQ(selectedRows(), QList<int>{1});
    EXPECT_EQ(list->currentIndex().row(), 1);
    list->setFocus();
    EXPECT_EQ(list->currentIndex().row(), 1) << "the focus leaves the current line where it is";
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(list, &up);
    EXPECT_EQ(selectedRows(), QList<int>{0}) << "the keys move it";
    EXPECT_EQ(list->currentIndex().row(), 0);

    // Now the other direction, a choice made in the list's selection model as assistive technology
    // would make it.
    list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(edits.selectedPendingID(), QUuid(kOne)) << "choosing a line selects its edit";
    EXPECT_EQ(selectedRows(), QList<int>{1});
    // Deselecting is not passed on to the session. The list has to restore its own state from the
    // id the session still holds.
    list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::Deselect);
    EXPECT_EQ(edits.selectedPendingID(), QUuid(kOne)) << "taking the line away chooses none";
    EXPECT_EQ(selectedRows(), QList<int>{1}) << "the line reads as selected again";

    // Clearing the selection works from the session's side, and then no line reads as selected.
    edits.setSelectedPendingID(std::nullopt);
    EXPECT_TRUE(selectedRows().isEmpty());
}

// The pane is told as it opens; each line reads the edit and its facts; the line the arrows land on
// is the list's current one, which a screen reader hears as it moves.
TEST_F(PendingEditsPanelTest, TheOpenedPaneIsToldAndEachLineReadsTheEditWithItsFacts)
{
    showTwoEdits();
    // Has to exist before the panel opens, or the line told at opening would be missed.
    test::AnnouncedLines told;
    PendingEditsPanel panel(edits, set(kSet), store, settings);
    panel.show();
    settle(panel);
    EXPECT_EQ(told.take(), QStringList{"Pending Edits, 2 edits"}) << "told as it opens";
    // Hiding and showing the same panel must not announce it a second time.
    panel.hide();
    panel.show();
    EXPECT_TRUE(told.take().isEmpty()) << "once";
    QListView *list = panel.list();
    QAccessibleInterface *lines = QAccessible::queryAccessibleInterface(list);
    ASSERT_EQ(lines->childCount(), 2);
    // two.wav, staged a minute after one.wav.
    const QString staged = abbreviatedDateTimeText(test::trimEdit(kTwo).createdAt.addSecs(60));
    // The source reads 0000.wav because stage names it from the id, and the size is that of the
    // four bytes stageEntry wrote.
    const QString two = "TRIM /Samples/two.wav, from /Samples/0000.wav \u00B7 " + kVersion +
                        ", staged " + staged + ", WAV, " + fileSizeText(4);
    EXPECT_EQ(lines->child(0)->text(QAccessible::Name), two);
    // Nothing is reloaded between this removal and the reading of the name, so the line has to
    // look for the staged file when its text is asked for.
    QFile::remove(*edits.stagedURL(QUuid(kOne)));
    const QString one = lines->child(1)->text(QAccessible::Name);
    EXPECT_TRUE(one.startsWith("TRIM /Samples/one.wav, from ")) << one.toStdString();
    EXPECT_TRUE(one.endsWith(", WAV, staged file missing")) << one.toStdString();

    list->setFocus();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // The current index must carry the same text that the accessible child gave, since that is
    // what gets read out as the line changes.
    QApplication::sendEvent(list, &down);
    EXPECT_EQ(list->currentIndex().data(Qt::AccessibleTextRole).toString(), one);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(list, &up);
    EXPECT_EQ(list->currentIndex().data(Qt::AccessibleTextRole).toString(), two);
}

// Opened from the sidebar, the pane shows before the set's edits are read: it tells the count of
// the list it then shows, once, the first edit chosen; entered, its list tells its current line as
// focused, which the arrows, Home and End move.
TEST_F(PendingEditsPanelTest, ThePaneTellsTheCountItShowsAndItsListItsCurrentLine)
{
    cardVersion(kSet, kVersion);
    load();
    stage(kOne, "/Samples/one.wav", 0);
    stage(kTwo, "/Samples/two.wav", 1);
    stage(kThree, "/Samples/three.wav", 2);
    test::AnnouncedLines told;
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *panel = new PendingEditsPanel(edits, set(kSet), store, settings);
    column->addWidget(panel);
    window.resize(900, 500);
    // The pane shows as the set's edits are asked for, as BROWSE shows it: its own reload goes
    // first and is overtaken.
    const QMetaObject::Connection showing = QObject::connect(
        &edits, &BrowsePendingEdits::pendingEditsChanged, &window, [&] { window.show(); });
    // No callback is passed; the announcement itself is what the test waits for below.
    edits.showPendingEdits(set(kSet), store, {});
    // The connection has served once the window is up. Later changes of the session must not show
    // it again.
    QObject::disconnect(showing);
    // The signal came during the call above, so the window is already visible without any waiting.
    ASSERT_TRUE(panel->isVisible());
    QStringList heard;
    // Collects until something has been told. The second take after settling would catch a count
    // told twice, or an early count that a later read corrected.
    ASSERT_TRUE(waitUntil([&] {
        heard << told.take();
        return !heard.isEmpty();
    }));
    settle(*panel);
    heard << told.take();
    EXPECT_EQ(heard, QStringList{"Pending Edits, 3 edits"});

    QListView *list = panel->list();
    QStringList focused; // the lines told as taking the focus
    // Keeps only focus events of this list that have a focused child, and records the text of that
    // child, the line a screen reader would speak.
    M8Accessible::setChangeWatcher([&](QAccessible::Event type, QObject *object) {
        QAccessibleInterface *element =
            object == list ? QAccessible::queryAccessibleInterface(list) : nullptr;
        if (type == QAccessible::Focus && element && element->focusChild())
            focused << element->focusChild()->text(QAccessible::Name);
    });
    const auto line = [&](int row) {
        return list->model()->index(row, 0).data(Qt::AccessibleTextRole).toString();
    };
    // Focus events reach a widget only in the active window, so the window is activated and waited
    // for before the list takes the focus.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &window; }));
    list->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(waitUntil([&] { return !focused.isEmpty(); }));
    EXPECT_EQ(focused, QStringList{line(0)}) << "the current line on entry";
    // Run in order on three rows: End goes to row 2, Up to row 1, Home to row 0, and a second Home
    // stays on row 0.
    const struct {
        Qt::Key key;
        int row;
    } moves[] = {{Qt::Key_End, 2}, {Qt::Key_Up, 1}, {Qt::Key_Home, 0}, {Qt::Key_Home, 0}};
    for (const auto &move : moves) {
        QTest::keyClick(list, move.key);
        EXPECT_EQ(list->currentIndex().row(), move.row)
            << QKeySequence(move.key).toString().toStdString();
        // The session's selection has to move along with the current line, including for Home and
        // End.
        EXPECT_EQ(edits.selectedPendingID(), panel->rowsModel()->items().at(move.row).row.id);
    }
    // The watcher refers to local variables of this test, so it must be gone before they are.
    M8Accessible::setChangeWatcher({});
}

// Follows three edits through the source check: one whose version folder does not exist, one whose
// source is present, and one whose source is removed from a version that remains. The preview's
// warning and the menu have to agree in each case.
TEST_F(PendingEditsPanelTest, PreviewsTheSelectedEditAndItsMissingBackupSource)
{
    cardVersion(kSet, kVersion);
    // Put at the path stage derives from the ids, so this one file is the source of both kOne and
    // kTwo.
    const QString source = tree.writeFile(
        QStringLiteral("Backups/%1/%2/Samples/0000.wav").arg(kSet, kVersion), "source");
    load();
    stage(kOne, "/Samples/one.wav", 0); // its source is /Samples/0000.wav: present
    stage(kTwo, "/Samples/two.wav", 1); // /Samples/0000.wav too, then removed below
    EditEntry gone = test::trimEdit(kThree, "/Samples/gone.wav", "/Samples/three.wav");
    gone.sourceVersionFolder = QStringLiteral("backup-2020-01-01-000000"); // rotated away
    // Ten minutes later than the shared base time, which makes this edit the newest.
    gone.createdAt = gone.createdAt.addSecs(600);
    stageEntry(gone);
    show();
    PendingEditsPanel panel(edits, set(kSet), store, settings);
    settle(panel);
    EXPECT_FALSE(panel.showsSelectAnEdit());

    edits.setSelectedPendingID(QUuid(kThree));
    settle(panel);
    const PendingEditPreview &preview = *panel.preview();
    EXPECT_EQ(preview.headerText(), QStringLiteral("three.wav"));
    // Cutting seven characters off the last fact and putting the word and its space back checks
    // only that it begins with STAGED; the date itself is left open.
    EXPECT_EQ(preview.factTexts(),
              (QStringList{"KIND TRIM", "TARGET /Samples/three.wav", "SOURCE /Samples/gone.wav",
                           "ROTATION backup-2020-01-01-000000",
                           "STAGED " + preview.factTexts().last().mid(7)}));
    EXPECT_EQ(preview.warningText(), QStringLiteral("SOURCE VERSION NO LONGER EXISTS"));
    // A missing source does not remove the opening item but replaces it with a disabled one that
    // gives the reason. Changing the target and discarding need no source and stay on.
    EXPECT_EQ(labels(panel.actions(QUuid(kThree))),
              (QStringList{"CHANGE TARGET\u2026", "SOURCE VERSION NO LONGER EXISTS (off)", "",
                           "DISCARD"}));
    // Playing uses the staged file, which is still there, so the missing source does not affect
    // it.
    EXPECT_EQ(preview.playTitle(), QStringLiteral("\u25B6 PLAY"));
    EXPECT_FALSE(preview.showsStagedMissing());

    edits.setSelectedPendingID(QUuid(kOne));
    settle(panel);
    EXPECT_EQ(preview.warningText(), std::nullopt);
    EXPECT_TRUE(panel.sourceExists(*edits.selectedPendingEntry()));
    // No editor to open in yet: no OPEN IN EDITOR.
    EXPECT_EQ(labels(panel.actions(QUuid(kOne))),
              (QStringList{"CHANGE TARGET\u2026", "", "DISCARD"}));
    // An opener that does nothing is enough, because the item depends on one being set.
    panel.setOpenInEditor([](const PendingEditOpening &) {});
    EXPECT_EQ(labels(panel.actions(QUuid(kOne))),
              (QStringList{"CHANGE TARGET\u2026", "OPEN IN EDITOR", "", "DISCARD"}));

    // The source file leaves a version that still exists: the next look finds it gone.
    ASSERT_TRUE(QFile::remove(source));
    // The other edit is selected to make the panel look again. It shares the removed file, so it
    // must now warn although its version folder still exists.
    edits.setSelectedPendingID(QUuid(kTwo));
    settle(panel);
    EXPECT_EQ(preview.warningText(), QStringLiteral("SOURCE VERSION NO LONGER EXISTS"));
    EXPECT_EQ(labels(panel.actions(QUuid(kTwo)))[1],
              QStringLiteral("SOURCE VERSION NO LONGER EXISTS (off)"));
}

// The outside file is written three times: with the same bytes, with others, and with the first
// bytes again. The mark has to follow the content and not the fact that the file was written.
TEST_F(PendingEditsPanelTest, MarksAnOutsideFileThatChangedUntilItIsBack)
{
    cardVersion(kSet, kVersion);
    load();
    const EditEntry mac = stageMac(kOne, "kick.wav", 0);
    stage(kTwo, "/Samples/two.wav", 1);
    show();
    PendingEditsPanel panel(edits, set(kSet), store, settings);
    std::optional<PendingEditOpening> opened;
    panel.setOpenInEditor([&](const PendingEditOpening &opening) { opened = opening; });

    edits.setSelectedPendingID(mac.id);
    settle(panel);
    EXPECT_TRUE(panel.macSourceGone().isEmpty());
    EXPECT_EQ(labels(panel.actions(mac.id))[1], QStringLiteral("OPEN IN EDITOR"));

    // Touched with the same bytes: still the same file.
    tree.writeFile("Here/kick.wav", "mac bytes");
    panel.runAction(mac.id, PendingEditAction::Kind::openInEditor);
    ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }));
    // The editor gets the real path on this computer; the placeholder stored as the entry's source
    // travels only in the context.
    EXPECT_EQ(opened->sourceURL, mac.sourceOrigin->macPath);
    ASSERT_TRUE(opened->macContext);
    EXPECT_EQ(opened->macContext->placeholderPath, QStringLiteral("/.quillo-mac/F/kick.wav"));
    EXPECT_EQ(opened->macContext->defaultTarget, QStringLiteral("/Samples/kick.wav"));

    // Changed: opening finds it, marks it and opens nothing.
    tree.writeFile("Here/kick.wav", "other bytes");
    // Emptied so that a value left from the first opening cannot pass for a second one.
    opened.reset();
    // Reports that an opening was decided even when nothing opens, which gives the refused case
    // something to wait for. Created here, it counts from the second opening.
    QSignalSpy decided(&panel, &PendingEditsPanel::openingDecided);
    panel.runAction(mac.id, PendingEditAction::Kind::openInEditor);
    ASSERT_TRUE(waitUntil([&] { return decided.size() == 1; }));
    EXPECT_FALSE(opened);
    EXPECT_TRUE(panel.macSourceGone().contains(mac.id));
    EXPECT_EQ(labels(panel.actions(mac.id))[1], QStringLiteral("FILE MISSING / CHANGED (off)"));
    EXPECT_EQ(panel.preview()->warningText(), QStringLiteral("FILE MISSING / CHANGED"));

    // Back as it was: selecting it again after another edit clears the mark.
    tree.writeFile("Here/kick.wav", "mac bytes");
    // Selecting a different edit must leave the mark alone: the file is good again, but it has not
    // been looked at.
    edits.setSelectedPendingID(QUuid(kTwo));
    settle(panel);
    EXPECT_TRUE(panel.macSourceGone().contains(mac.id));
    edits.setSelectedPendingID(mac.id);
    ASSERT_TRUE(waitUntil([&] { return panel.macSourceGone().isEmpty(); }));
}

// Goes from the menu to the question, cancels once, then confirms for both edits, so that the
// panel ends with no rows.
TEST_F(PendingEditsPanelTest, DiscardsFromARowsMenuAfterAsking)
{
    showTwoEdits();
    PendingEditsPanel panel(edits, set(kSet), store, settings);
    ASSERT_EQ(edits.selectedPendingID(), QUuid(kTwo));

    // The menu of a row that is not selected selects it first.
    std::unique_ptr<QMenu> menu(panel.contextMenu(QUuid(kOne), nullptr));
    // A separator is listed as an empty string, to match the shape the labels helper gives for the
    // same actions.
    QStringList items;
    for (QAction *action : menu->actions())
        items.append(action->isSeparator() ? QString() : action->text());
    EXPECT_EQ(items, (QStringList{"CHANGE TARGET\u2026", "", "DISCARD"}));
    // Discard is the last item. Triggering it only opens the question; the store is not touched
    // until the dialog is confirmed.
    menu->actions().last()->trigger();
    EXPECT_EQ(edits.selectedPendingID(), QUuid(kOne));
    ASSERT_TRUE(panel.discardDialog());
    EXPECT_EQ(panel.discardDialog()->title(), QStringLiteral("DISCARD THIS EDIT?"));
    EXPECT_EQ(panel.discardDialog()->message(),
              QStringLiteral("/Samples/one.wav will not be written to the card."));
    EXPECT_EQ(panel.discarding()->id, QUuid(kOne));
    // The signal is raised directly, as the dialog would for its button. Afterwards the question
    // is gone, while the selection and both stored edits remain.
    Q_EMIT panel.discardDialog()->cancelled();
    EXPECT_FALSE(panel.discarding());
    EXPECT_EQ(edits.selectedPendingID(), QUuid(kOne));
    EXPECT_EQ(store->pendingEdits(kSet).size(), 2);

    for (const QString &id : {kOne, kTwo}) {
        panel.runAction(QUuid(id), PendingEditAction::Kind::discard);
        ASSERT_TRUE(panel.discardDialog());
        Q_EMIT panel.discardDialog()->confirmed();
        EXPECT_FALSE(panel.discarding());
        // The question closes at once but the removal finishes later, so the wait is for the
        // selection to leave the discarded id. After the last edit there is no selected entry, and
        // that is tested first so that nothing empty is dereferenced.
        ASSERT_TRUE(waitUntil([&] {
            return !edits.selectedPendingEntry() || edits.selectedPendingEntry()->id != QUuid(id);
        }));
        settle(panel);
    }
    EXPECT_TRUE(store->pendingEdits(kSet).isEmpty());
    EXPECT_EQ(panel.countText(), QStringLiteral("0"));
    // The two empty states are separate: one for the list without rows, the other for the detail
    // side without a selection.
    EXPECT_TRUE(panel.showsNothingStaged());
    EXPECT_TRUE(panel.showsSelectAnEdit());
}

// Moves one edit to a new target through the sheet, past a name that is taken, then tries the same
// on an edit that the store will not rename.
TEST_F(PendingEditsPanelTest, RetargetsAgainstTheEditsOwnSet)
{
    cardVersion(kSet, kVersion);
    tree.writeFile(QStringLiteral("Backups/%1/%2/Samples/Kits/taken.wav").arg(kSet, kVersion), "w");
    load();
    stage(kOne, "/Samples/one.wav", 0);
    // Given no separate target, this edit writes over its own source, /Samples/two.wav; stage
    // passes a target of its own and makes an edit that can be renamed.
    EditEntry overwrite = test::trimEdit(kTwo, "/Samples/two.wav");
    overwrite.sourceVersionFolder = kVersion;
    overwrite.createdAt = overwrite.createdAt.addSecs(60);
    stageEntry(overwrite);
    show();
    PendingEditsPanel panel(edits, set(kSet), store, settings);

    panel.runAction(QUuid(kOne), PendingEditAction::Kind::changeTarget);
    ChangeTargetSheet *sheet = panel.changeTargetSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(panel.retargeting()->id, QUuid(kOne));
    // The folders are read in the background, so the picker is only asked once the panel is idle.
    settle(panel);
    // The folders and the taken names are the set's newest version's.
    EXPECT_TRUE(sheet->picker()->folders().contains(QStringLiteral("/Samples/Kits")));
    sheet->picker()->choose(QStringLiteral("/Samples/Kits"));
    // The backup holds taken.wav in small letters; the name typed in capitals still has to
    // collide.
    sheet->setName(QStringLiteral("TAKEN.wav"));
    ASSERT_TRUE(waitUntil([&] { return !sheet->isChecking(); }));
    EXPECT_EQ(sheet->problem(),
              QStringLiteral("A FILE WITH THIS PATH ALREADY EXISTS IN THE BACKUP."));
    // Free in the Kits folder, although the other edit already targets a two.wav directly under
    // /Samples: whole paths are compared, not names.
    sheet->setName(QStringLiteral("two.wav"));
    ASSERT_TRUE(waitUntil([&] { return !sheet->isChecking(); }));
    EXPECT_EQ(sheet->problem(), std::nullopt);
    sheet->changeTarget();
    // The edit being retargeted is let go once the store has accepted the change, so this is the
    // point to read the result.
    ASSERT_TRUE(waitUntil([&] { return !panel.retargeting(); }));
    settle(panel);
    EXPECT_EQ(store->pendingEdits(kSet).first().targetRelativePath,
              QStringLiteral("/Samples/Kits/two.wav"));
    EXPECT_TRUE(panel.lineTexts().contains(QStringLiteral("TRIM /Samples/Kits/two.wav")));

    // An overwrite edit is offered the sheet; the store refuses and the panel shows why.
    panel.runAction(QUuid(kTwo), PendingEditAction::Kind::changeTarget);
    sheet = panel.changeTargetSheet();
    ASSERT_TRUE(sheet);
    sheet->setName(QStringLiteral("elsewhere.wav"));
    ASSERT_TRUE(waitUntil([&] { return !sheet->isChecking(); }));
    sheet->changeTarget();
    // On refusal the sheet stays open with its general failure text, while the store's own message
    // goes to the panel's error line.
    ASSERT_TRUE(waitUntil([&] { return sheet->problem() == ChangeTargetSheet::kFailure; }));
    EXPECT_EQ(panel.errorText(),
              QStringLiteral(
                  "Mode invariant violated: renameEditTarget only allowed on saveAsNew edits"));
    // The refused change must leave the row with its old target.
    EXPECT_TRUE(panel.lineTexts().contains(QStringLiteral("TRIM /Samples/two.wav")));
    sheet->cancel();
    ASSERT_TRUE(waitUntil([&] { return !panel.changeTargetSheet(); }));
    EXPECT_FALSE(panel.retargeting());
}

// The first half covers the panel's own read on being shown, the second a panel that has the
// session's rows but no store to change them with.
TEST_F(PendingEditsPanelTest, ReadsTheSetsEditsWhenShownAndDiscardsNothingWithoutAStore)
{
    cardVersion(kSet, kVersion);
    load();
    show();
    // Staged after the session's read, so the session still holds an empty list and the new panel
    // starts at 0. Showing it is what brings the count to 1.
    stage(kOne, "/Samples/one.wav", 0);
    PendingEditsPanel panel(edits, set(kSet), store, settings);
    EXPECT_EQ(panel.countText(), QStringLiteral("0"));
    panel.show();
    ASSERT_TRUE(waitUntil([&] { return panel.countText() == QStringLiteral("1"); }));
    settle(panel);

    // Without a store the question closes and nothing changes, with no error.
    PendingEditsPanel storeless(edits, set(kSet), nullptr, settings);
    // This panel shares the session with the one above, so it knows the edit and can ask about it
    // without a store.
    storeless.runAction(QUuid(kOne), PendingEditAction::Kind::discard);
    ASSERT_TRUE(storeless.discardDialog());
    Q_EMIT storeless.discardDialog()->confirmed();
    settle(storeless);
    EXPECT_FALSE(storeless.discardDialog());
    EXPECT_EQ(store->pendingEdits(kSet).size(), 1);
    EXPECT_EQ(storeless.lineTexts(), QStringList{QStringLiteral("TRIM /Samples/one.wav")});
    EXPECT_TRUE(storeless.errorText().isEmpty());
}

// Opens the same edit three times: with no version browsed, with its version browsed, and with the
// source file gone.
TEST_F(PendingEditsPanelTest, OpensABackupSourcedEditFromItsVersionBrowsedOrNot)
{
    cardVersion(kSet, kVersion);
    const QString source = tree.writeFile(
        QStringLiteral("Backups/%1/%2/Samples/0000.wav").arg(kSet, kVersion), "source");
    load();
    stage(kOne, "/Samples/one.wav", 0);
    show();
    PendingEditsPanel panel(edits, set(kSet), store, settings);
    // Counts across the whole test, so the third opening is the one that brings it to 3.
    QSignalSpy decided(&panel, &PendingEditsPanel::openingDecided);
    std::optional<PendingEditOpening> opened;
    panel.setOpenInEditor([&](const PendingEditOpening &opening) { opened = opening; });
    settle(panel);

    // Nothing browsed: it opens all the same.
    ASSERT_EQ(model.browser(), nullptr);
    panel.runAction(QUuid(kOne), PendingEditAction::Kind::openInEditor);
    ASSERT_TRUE(waitUntil([&] { return decided.size() == 1; }));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->selectedVersion, set(kSet).versions.first());
    // Cleared before each further opening, so that the next wait cannot be met by an old value.
    opened.reset();

    model.selectVersion(set(kSet).versions.first(), set(kSet));
    settle(panel);
    ASSERT_NE(model.browser(), nullptr);
    show();
    settle(panel);
    panel.runAction(QUuid(kOne), PendingEditAction::Kind::openInEditor);
    ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }));
    // Canonical paths are compared because the same file may be reached through a symbolic link.
    // The file has to exist for that, so this comes before its removal.
    EXPECT_EQ(QFileInfo(opened->sourceURL).canonicalFilePath(),
              QFileInfo(source).canonicalFilePath());
    EXPECT_EQ(opened->replacing.id, QUuid(kOne));
    EXPECT_TRUE(opened->claimedVersion.has_value());
    EXPECT_EQ(edits.selectedPendingID(), QUuid(kOne));

    // The version's file goes: the next opening finds nothing and the item turns off.
    opened.reset();
    ASSERT_TRUE(QFile::remove(source));
    panel.runAction(QUuid(kOne), PendingEditAction::Kind::openInEditor);
    // The refused opening is still reported as decided, which is what allows the check that
    // nothing opened.
    ASSERT_TRUE(waitUntil([&] { return decided.size() == 3; }));
    EXPECT_FALSE(opened);
    // Setting the id that is already selected would be no change, so the selection is cleared
    // first to bring about a new look at the source.
    edits.setSelectedPendingID(std::nullopt);
    edits.setSelectedPendingID(QUuid(kOne));
    settle(panel);
    EXPECT_EQ(labels(panel.actions(QUuid(kOne)))[1],
              QStringLiteral("SOURCE VERSION NO LONGER EXISTS (off)"));
}

// Uses no opener on the panel itself: the one set on the model has to be enough to offer the item
// and to receive the request.
TEST_F(PendingEditsPanelTest, OpenInEditorGoesToTheTabsEditorOpenerAsARework)
{
    cardVersion(kSet, kVersion);
    const QString source = tree.writeFile(
        QStringLiteral("Backups/%1/%2/Samples/0000.wav").arg(kSet, kVersion), "source");
    load();
    stage(kOne, "/Samples/one.wav", 0);
    model.selectVersion(set(kSet).versions.first(), set(kSet));
    show();
    std::optional<SampleEditorRequest> asked;
    model.setSampleEditorOpener([&](const SampleEditorRequest &request) { asked = request; });
    PendingEditsPanel panel(edits, set(kSet), store, settings);
    settle(panel);
    ASSERT_NE(model.browser(), nullptr);
    EXPECT_EQ(labels(panel.actions(QUuid(kOne)))[1], QStringLiteral("OPEN IN EDITOR"));

    panel.runAction(QUuid(kOne), PendingEditAction::Kind::openInEditor);
    ASSERT_TRUE(waitUntil([&] { return asked.has_value(); }));
    EXPECT_EQ(QFileInfo(asked->url).canonicalFilePath(), QFileInfo(source).canonicalFilePath());
    ASSERT_TRUE(asked->prepared);
    // The prepared file must name the same path as the request. It has no context, since the
    // source comes from a backup and not from a file of this computer.
    EXPECT_EQ(asked->prepared->url, asked->url);
    EXPECT_FALSE(asked->prepared->context);
    // With a version open in the tab, the request carries that very browser and no second one.
    EXPECT_EQ(asked->browser, model.browser());
    EXPECT_EQ(asked->backupSet, set(kSet));
    EXPECT_EQ(asked->selectedVersion, set(kSet).versions.first());
    EXPECT_EQ(asked->editStore, store);
    EXPECT_FALSE(asked->skipOpenCheck);
    // The rework ties the request to the staged edit: its id and its present target go along with
    // the source.
    ASSERT_TRUE(asked->rework);
    EXPECT_EQ(asked->rework->id, QUuid(kOne));
    EXPECT_EQ(asked->rework->target, QStringLiteral("/Samples/one.wav"));
    EXPECT_FALSE(asked->rework->browsesFileFolder);
}

// With no version open in the tab the editor browses the edit's own version; the tab stays
// where it is.
TEST_F(PendingEditsPanelTest, OpenInEditorWithNothingBrowsedBrowsesTheEditsVersion)
{
    cardVersion(kSet, kVersion);
    tree.writeFile(QStringLiteral("Backups/%1/%2/Samples/0000.wav").arg(kSet, kVersion), "source");
    load();
    stage(kOne, "/Samples/one.wav", 0);
    show();
    std::optional<SampleEditorRequest> asked;
    model.setSampleEditorOpener([&](const SampleEditorRequest &request) { asked = request; });
    PendingEditsPanel panel(edits, set(kSet), store, settings);
    settle(panel);
    ASSERT_EQ(model.browser(), nullptr);
    EXPECT_EQ(labels(panel.actions(QUuid(kOne)))[1], QStringLiteral("OPEN IN EDITOR"));

    panel.runAction(QUuid(kOne), PendingEditAction::Kind::openInEditor);
    ASSERT_TRUE(waitUntil([&] { return asked.has_value(); }));
    const BackupVersion version = set(kSet).versions.first();
    // The tab has no browser to lend, so the request must bring one that stands on the edit's own
    // version.
    ASSERT_NE(asked->browser, nullptr);
    EXPECT_EQ(asked->browser->versionURL(), version.url);
    EXPECT_EQ(asked->selectedVersion, version);
    ASSERT_TRUE(asked->rework);
    EXPECT_EQ(asked->rework->id, QUuid(kOne));
    // The browser made for the editor must not become the tab's, and the session must stay on the
    // same set.
    EXPECT_EQ(model.browser(), nullptr);
    EXPECT_EQ(edits.pendingSetName(), kSet);
}

// Starts from a row that is not selected, which changes selection, focus and playback together,
// then stops from the preview, which may change playback only.
TEST_F(PendingEditsPanelTest, PlaysTheStagedFileOfARowItSelectsAndOfThePreview)
{
    showTwoEdits();
    // The staged files as real sound.
    for (const QString &id : {kOne, kTwo}) {
        // Overwrites the four bytes stageEntry left, which no decoder would take as sound, at the
        // path the session gives for the edit.
        const QString staged = *edits.stagedURL(QUuid(id));
        ASSERT_TRUE(test::writeSoundFile(staged, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                         test::toneFrames(1, 44100, 44100)));
    }
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    // Gives the focus somewhere else to be first; otherwise the list could hold it already and the
    // later check would prove nothing.
    auto *elsewhere = new QLineEdit;
    column->addWidget(elsewhere);
    auto *panel = new PendingEditsPanel(edits, set(kSet), store, settings);
    column->addWidget(panel);
    window.show();
    settle(*panel);
    ASSERT_EQ(edits.selectedPendingID(), QUuid(kTwo));

    const QString one = *edits.stagedURL(QUuid(kOne));
    elsewhere->setFocus();
    // The window's own record of its focus widget is used, which does not need the window to be
    // active.
    ASSERT_EQ(window.focusWidget(), elsewhere);
    panel->playRow(QUuid(kOne));
    EXPECT_EQ(edits.selectedPendingID(), QUuid(kOne));
    // The list takes the window's focus (its keys then move the selection).
    EXPECT_EQ(window.focusWidget(), panel->list());
    // Playback starts later than the call, and the row's mark follows the player, so each is
    // waited for in turn.
    ASSERT_TRUE(waitUntil([&] { return model.audition().playingURL() == one; }));
    // Index 1 is one.wav, the older edit; the row of two.wav must stay unmarked.
    ASSERT_TRUE(waitUntil([&] { return panel->rowsModel()->items()[1].isPlaying; }));
    EXPECT_FALSE(panel->rowsModel()->items()[0].isPlaying);
    EXPECT_EQ(panel->preview()->playTitle(), QStringLiteral("\u25A0 STOP"));

    // The preview's play stops it and leaves the selection where it is.
    panel->playSelected();
    // The same control that starts playback stops it when the selected edit is the one being
    // played, so the player ends with no file.
    ASSERT_TRUE(waitUntil([&] { return !model.audition().playingURL(); }));
    EXPECT_EQ(edits.selectedPendingID(), QUuid(kOne));
    EXPECT_EQ(panel->preview()->playTitle(), QStringLiteral("\u25B6 PLAY"));
}

} // namespace
} // namespace pendingpanel
} // namespace quillo
