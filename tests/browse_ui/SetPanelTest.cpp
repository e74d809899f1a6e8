/*
 * Tests a panel that lists the files of one sample set, covering its header, rows, keys, menus,
 * preview and accessibility. Two tests call static functions of the panel with hand-made data; the
 * others run on a fixture that joins a store, a browse session and the panel. A change to the
 * store reaches the panel through the session, which publishes its rows again some time later, so
 * tests wait for a row count or a toast before they compare. The cursor belongs to the session as
 * well: keys and selections in the panel move it there, and the panel's preview follows it.
 */
#include "browse/ui/SetPanel.h"

#include "browse/BrowseLabels.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/MacFolderStore.h"
#include "browse/SampleSetStore.h"
#include "browse/ui/AddToSetMenu.h"
#include "browse/ui/BrowseDetailPane.h"
#include "browse/ui/BrowseFileRowDelegate.h"
#include "browse/ui/FilePreview.h"
#include "browse/ui/SamplePreview.h"
#include "core/AppSettings.h"
#include "design/components/LineText.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8Segmented.h"
#include "support/BrowseCards.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QSettings>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sndfile.h>

namespace quillo {
namespace {

using test::waitUntil;
using Availability = SampleEditStore::Availability;

// Base for the ADDED times. The time is in UTC, and each member lies a whole number of days after
// it, so the order by date does not depend on the zone of the machine.
const QDateTime kFirst = QDateTime(QDate(2026, 1, 10), QTime(9, 0), Qt::UTC);

// Titles of a menu's actions, submenus by their titles, separators as "—".
QStringList menuTitles(const QMenu &menu)
{
    QStringList titles;
    for (const QAction *action : menu.actions())
        titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return titles;
}

// Finds the first action with exactly this title, at the top level of the menu only. To reach an
// entry in a submenu, take the menu() of the action found and search again. The result is null
// when no title matches.
QAction *menuAction(const QMenu &menu, const QString &title)
{
    for (QAction *action : menu.actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

// A set "Kit" with a subset "Snares", over real WAV files in a folder of this computer: a.wav
// (added first), c.wav, b.wav (added last) and a member whose file is gone; the subset holds
// snare.wav.
class SetPanelTest : public ::testing::Test
{
protected:
    // The steps with assertions sit in void helpers because a fatal gtest assertion returns from
    // the function it is in and cannot be used in a constructor. A failed helper therefore ends
    // only itself, and the constructor goes on with the next step.
    SetPanelTest()
    {
        for (const char *name : {"a.wav", "b.wav", "c.wav", "snare.wav"})
            writeWav(QString::fromLatin1(name));
        kit = *sets.createSet(QStringLiteral("Kit"), std::nullopt);
        snares = *sets.createSet(QStringLiteral("Snares"), kit);
        // The last number is the day of adding. Name order gives a, b, c, gone, while newest first
        // gives gone, b, c, a, and the stored order a, c, b, gone differs from both. A mix-up
        // between the three orders thus shows in the results.
        member(kit, QStringLiteral("a.wav"), 0);
        member(kit, QStringLiteral("c.wav"), 1);
        member(kit, QStringLiteral("b.wav"), 2);
        member(kit, QStringLiteral("gone.wav"), 3, /*exists=*/false);
        member(snares, QStringLiteral("snare.wav"), 4);
        show(kit, 4);
    }

    void writeWav(const QString &name)
    {
        tree.mkdir(QStringLiteral("Kit"));
        ASSERT_TRUE(test::writeSoundFile(tree.path(QStringLiteral("Kit/") + name),
                                         SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                         test::toneFrames(1, 44100, 441)));
    }

    // Appends straight to the stored set, without going through the session or the panel. The day
    // is an offset from kFirst, so day 3 means 13 January 2026, 09:00 UTC.
    void member(const QUuid &set, const QString &name, int day, bool exists = true)
    {
        SetItem item;
        item.id = QUuid::createUuid();
        item.kind = SetItem::Kind::mac;
        // A missing member gets a path joined by hand in the same folder, where no file of that
        // name was written.
        item.path = exists ? tree.path(QStringLiteral("Kit/") + name)
                           : tree.root() + QStringLiteral("/Kit/") + name;
        item.addedAt = kFirst.addDays(day);
        ASSERT_TRUE(sets.update(set, [&](SampleSet &s) { s.items.append(item); }));
    }

    // Selects the set, waits for its rows and only then builds the panel, so the panel starts with
    // complete rows. The wait looks at the number of rows alone, so it can tell the new set from
    // the one before only if their counts differ, as with 4 and then 1.
    void show(const QUuid &set, qsizetype rows)
    {
        session.selectSampleSet(set);
        ASSERT_TRUE(waitUntil([&] { return session.sets().setRows().size() == rows; }));
        // On a second call the new panel is built before the old one is destroyed, so for a moment
        // both are attached to the same session.
        panel = std::make_unique<SetPanel>(session.sets(), session, settings, set, nullptr);
        // The panel is also the context object, so the connection ends with it. Requests from a
        // replaced panel stay in the list, which is not cleared here.
        QObject::connect(panel.get(), &SetPanel::setRequested, panel.get(),
                         [this](const SetSheetRequest &request) { requests.append(request); });
        panel->resize(1100, 500);
    }

    QStringList names() const
    {
        QStringList shown;
        for (const BrowseSetRow &row : panel->rows())
            shown << row.node.name;
        return shown;
    }

    // Looks a row up by file name. A missing name is recorded as a failure, and the first row is
    // returned so that there is still something to refer to; the panel must therefore have at
    // least one row.
    const BrowseSetRow &row(const QString &name) const
    {
        for (const BrowseSetRow &held : panel->rows())
            if (held.node.name == name)
                return held;
        ADD_FAILURE() << "no row " << name.toStdString();
        return panel->rows().first();
    }

    // Relies on the model having one model row for each entry of rows(), in the same order.
    QModelIndex index(const QString &name) const
    {
        return panel->model().index(int(panel->rows().indexOf(row(name))));
    }

    std::optional<QString> cursorName() const
    {
        const std::optional<BrowseSetRow> cursor = panel->cursorRow();
        return cursor ? std::optional(cursor->node.name) : std::nullopt;
    }

    // Moves the cursor in the session rather than in the panel, so the tests that use it also
    // check that the panel follows a cursor set elsewhere.
    void cursorOn(const QString &name) { session.moveCursor(row(name).node); }

    // Tells whether the key was used. The event goes directly to the list view and is handled
    // before sendEvent returns, so neither focus nor a visible window is needed. Qt offers an
    // ignored key event to the parent widgets in turn, so false means that the list view and its
    // parents all left it alone.
    bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {})
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(panel->listView(), &event);
        return event.isAccepted();
    }

    // Waits for the session's rows to be published again and the panel to take them.
    void settleRows(qsizetype count)
    {
        ASSERT_TRUE(waitUntil([&] { return panel->rows().size() == count; }));
    }

    // The order of these members matters, since C++ builds them from top to bottom and destroys
    // them in reverse. The settings file lies in the tree, the session takes the settings and
    // pointers to both stores, and the panel takes the session, so each is declared after what it
    // uses.
    test::TestTree tree;
    QSettings defaults{tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat};
    AppSettings settings{defaults};
    test::BrowseCards browseCards{settings};
    MacFolderStore macFolders;
    SampleSetStore sets;
    // The dependencies are filled in by a lambda that is called on the spot. It takes the
    // addresses of two members declared above, which already exist at this point.
    BrowseSessionViewModel session{settings, browseCards.access(), [this] {
                                       BrowseSessionViewModel::Dependencies deps;
                                       deps.macFolders = &macFolders;
                                       deps.sampleSets = &sets;
                                       return deps;
                                   }()};
    QUuid kit;
    QUuid snares;
    std::unique_ptr<SetPanel> panel;
    QList<SetSheetRequest> requests;
};

TEST(SetPanelTextTest, CountAndPathTitles)
{
    const struct {
        qsizetype count;
        // Only a count of one takes the singular, and 1000 is written without a thousands
        // separator.
        const char *text;
    } counts[] = {{0, "0 ITEMS"}, {1, "1 ITEM"}, {2, "2 ITEMS"}, {1000, "1000 ITEMS"}};
    for (const auto &c : counts)
        EXPECT_EQ(SetPanel::countText(c.count), QString::fromUtf8(c.text));

    SampleSetStore store;
    const QUuid a = *store.createSet(QStringLiteral("Drums"), std::nullopt);
    const QUuid b = *store.createSet(QStringLiteral("Kicks 808"), a);
    EXPECT_EQ(SetPanel::pathTitle(store.sets(), a), QStringLiteral("DRUMS"));
    // The title runs from the top-level set down to the one asked for, in capitals. An id that the
    // store does not hold gives no title text instead of failing.
    EXPECT_EQ(SetPanel::pathTitle(store.sets(), b), QStringLiteral("DRUMS › KICKS 808"));
    EXPECT_EQ(SetPanel::pathTitle(store.sets(), QUuid::createUuid()), QString());
}

// Badge, tooltip, size and ADDED text of a row, by origin, edit and availability.
TEST(SetPanelRowLookTest, BadgesTooltipsAndTexts)
{
    QTemporaryDir dir;
    QSettings defaults(dir.filePath(QStringLiteral("Quillo.conf")), QSettings::IniFormat);
    AppSettings settings(defaults);
    settings.setBackupSetLabels({{QStringLiteral("M8_LABELLED"), QStringLiteral("Live rig")}});
    // The two backup sets differ in one point that matters: the settings hold a label for the
    // first and none for the second, which must fall back to its volume name.
    BackupSet labelled;
    labelled.folderName = QStringLiteral("M8_LABELLED");
    labelled.volumeName = QStringLiteral("M8");
    BackupSet plain;
    plain.folderName = QStringLiteral("M8_PLAIN");
    plain.volumeName = QStringLiteral("STUDIO");
    const QDateTime versionDate(QDate(2026, 2, 3), QTime(10, 0));
    for (BackupSet *set : {&labelled, &plain})
        set->versions.append(
            BackupVersion(QStringLiteral("/b/") + set->folderName + QStringLiteral("/v"),
                          QStringLiteral("backup-2026-02-03-100000"), versionDate, true));
    const QList<BackupSet> sets{labelled, plain};
    // A fixed clock is handed to every call, so relative texts do not change with the day of the
    // run. The version is two days and two hours old, and the rows are added 120 seconds before
    // now, at 11:58.
    const QDateTime now(QDate(2026, 2, 5), QTime(12, 0));

    const auto row = [&](BrowseOrigin origin, Availability availability, bool edited,
                         const QString &label) {
        BrowseSetRow made;
        made.item.addedAt = now.addSecs(-120);
        made.node.name = QStringLiteral("kick.wav");
        made.node.url = QStringLiteral("/x/kick.wav");
        made.node.fileSize = 2048;
        made.origin = std::move(origin);
        made.availability = availability;
        made.isEdited = edited;
        made.sourceLabel = label;
        return made;
    };
    const auto backup = [](const char *set, const char *version) {
        return BrowseOrigin::backup(QString::fromLatin1(set), QString::fromLatin1(version),
                                    QStringLiteral("Samples/kick.wav"));
    };
    // The expected badges for backup origins, from most to least known: label and date, volume
    // name and date, volume name without a date, and the bare folder name.
    const BrowseBadge labelledBadge = BrowseBadge::nameAndDate(
        QStringLiteral("Live rig"), QStringLiteral("M8"), versionDate, now);
    const BrowseBadge plainBadge =
        BrowseBadge::nameAndDate(std::nullopt, QStringLiteral("STUDIO"), versionDate, now);
    const BrowseBadge noDate =
        BrowseBadge::nameAndDate(std::nullopt, QStringLiteral("STUDIO"), std::nullopt, now);
    const BrowseBadge unlisted =
        BrowseBadge::nameAndDate(std::nullopt, QStringLiteral("M8_GONE"), std::nullopt, now);
    const struct {
        const char *name;
        BrowseSetRow row;
        BrowseBadge shown;
        // The part of the tooltip before the separator. The check adds the path, which ends the
        // tooltip in every case.
        QString tipStart;
    } cases[] = {
        {"labelled backup set names its label",
         row(backup("M8_LABELLED", "backup-2026-02-03-100000"), Availability::present, false, {}),
         labelledBadge, labelledBadge.tooltip},
        {"unlabelled backup set names its card",
         row(backup("M8_PLAIN", "backup-2026-02-03-100000"), Availability::present, false, {}),
         plainBadge, plainBadge.tooltip},
        {"a version gone: no date",
         row(backup("M8_PLAIN", "backup-2020-01-01-000000"), Availability::present, false, {}),
         noDate, noDate.tooltip},
        {"a set no longer listed: its folder name",
         row(backup("M8_GONE", "x"), Availability::present, false, {}), unlisted, unlisted.tooltip},
        {"a folder file: the neutral source label",
         row(BrowseOrigin{}, Availability::present, false, QStringLiteral("MAC · KIT")),
         BrowseBadge::make({QStringLiteral("MAC · KIT")}, M8Tone::neutral),
         QStringLiteral("MAC · KIT")},
        {"edited and present: EDITED",
         row(backup("M8_PLAIN", "backup-2026-02-03-100000"), Availability::present, true, {}),
         BrowseBadge::make({QStringLiteral("EDITED")}, M8Tone::accent),
         QStringLiteral("EDITED · ") + plainBadge.tooltip},
        {"edited and gone: the warning",
         row(BrowseOrigin{}, Availability::notFound, true, QStringLiteral("NOT FOUND")),
         BrowseBadge::make({QStringLiteral("NOT FOUND")}, M8Tone::warn),
         QStringLiteral("EDITED · NOT FOUND")},
        {"not mounted",
         row(backup("M8_PLAIN", "backup-2026-02-03-100000"), Availability::notMounted, false,
             QStringLiteral("NOT MOUNTED")),
         BrowseBadge::make({QStringLiteral("NOT MOUNTED")}, M8Tone::warn),
         QStringLiteral("NOT MOUNTED")},
    };
    // The cases show an order of precedence. A file that is not present shows its warning even if
    // it is edited or comes from a backup; a present edited file shows EDITED; otherwise the
    // origin decides. The tooltip keeps what the badge drops, such as "EDITED · NOT FOUND". The
    // date comes from the listed versions and not from the folder name: "backup-2020-01-01-000000"
    // has a readable date but is not listed, so none is shown.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SetPanel::RowLook look = SetPanel::rowLook(c.row, sets, settings, now);
        EXPECT_EQ(look.shownBadge, c.shown);
        EXPECT_EQ(look.toolTip, c.tipStart + QStringLiteral(" — /x/kick.wav"));
        const bool present = c.row.availability == Availability::present;
        EXPECT_EQ(look.present, present);
        // The row holds a size of 2048 in each case, yet a file that is not present gets a dash
        // instead of that number.
        EXPECT_EQ(look.sizeText, present ? browseSizeText(c.row.node) : QStringLiteral("—"));
        EXPECT_EQ(look.addedText, BrowseLabels::relativeTimeLabel(c.row.item.addedAt, now,
                                                                  QTimeZone::systemTimeZone()));
    }
}

TEST_F(SetPanelTest, HeaderListsTheSetAndItsRowsInBothSorts)
{
    EXPECT_EQ(panel->pathLabel()->text(), QStringLiteral("KIT"));
    EXPECT_EQ(panel->countLabel()->text(), QStringLiteral("4 ITEMS"));
    EXPECT_TRUE(panel->stageButton()->isEnabled());
    // isHidden is asked because the panel itself is not shown here. isVisible would be false for
    // every child and would prove nothing.
    EXPECT_TRUE(panel->emptyState()->isHidden());
    EXPECT_EQ(panel->columnHeaders()->modifiedTitle(), QStringLiteral("ADDED"));
    EXPECT_EQ(names(), (QStringList{"a.wav", "b.wav", "c.wav", "gone.wav"}));

    // The sort is one stop with a name; its chosen option is its focused child.
    QAccessibleInterface *sort = QAccessible::queryAccessibleInterface(panel->sortControl());
    EXPECT_EQ(sort->text(QAccessible::Name), "Sort by, NAME");
    EXPECT_EQ(sort->child(0)->text(QAccessible::Name), "NAME");
    EXPECT_TRUE(sort->child(0)->state().checked);
    panel->sortControl()->clickOption(1);
    EXPECT_EQ(session.sets().setSort(), BrowseSetSort::added);
    EXPECT_TRUE(sort->child(1)->state().checked);
    // Sorting leaves the count at four, so settleRows would return at once with the old order.
    // Waiting for the new first name makes sure that the sorted rows have arrived.
    ASSERT_TRUE(waitUntil([&] { return names().first() == QStringLiteral("gone.wav"); }));
    EXPECT_EQ(names(), (QStringList{"gone.wav", "b.wav", "c.wav", "a.wav"})) << "newest first";

    panel->subsetsToggle()->accessiblePress();
    EXPECT_TRUE(session.sets().includeSubsets());
    settleRows(5);
    // The sort by date is still on, and snare.wav has day 4, one later than gone.wav, so it comes
    // first.
    EXPECT_EQ(names().first(), QStringLiteral("snare.wav"));
    EXPECT_EQ(panel->countLabel()->text(), QStringLiteral("5 ITEMS"));

    // Sends the signal itself instead of a mouse click, so the result does not depend on layout or
    // visibility.
    QMetaObject::invokeMethod(panel->stageButton(), "clicked");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first(), SetSheetRequest::stage(kit));
}

TEST_F(SetPanelTest, AGoneFileIsDimmedWithItsWarningAndNoPlayButton)
{
    const QModelIndex gone = index(QStringLiteral("gone.wav"));
    EXPECT_DOUBLE_EQ(gone.data(BrowseFileRowDelegate::OpacityRole).toDouble(), 0.4);
    EXPECT_FALSE(gone.data(BrowseFileRowDelegate::HasAuditionRole).toBool());
    EXPECT_EQ(gone.data(BrowseFileRowDelegate::SizeTextRole).toString(), QStringLiteral("—"));
    const auto badge = gone.data(BrowseFileRowDelegate::BadgeRole).value<BrowseBadge>();
    EXPECT_EQ(badge.forms, QStringList{QStringLiteral("NOT FOUND")});
    EXPECT_EQ(badge.tone, M8Tone::warn);

    const QModelIndex present = index(QStringLiteral("a.wav"));
    EXPECT_FALSE(present.data(BrowseFileRowDelegate::OpacityRole).isValid()) << "fully drawn";
    EXPECT_TRUE(present.data(BrowseFileRowDelegate::HasAuditionRole).toBool());
    // The column for the modified time carries the time of adding in this list, which for a.wav is
    // kFirst itself.
    EXPECT_EQ(present.data(BrowseFileRowDelegate::ModifiedTextRole).toString(),
              BrowseLabels::relativeTimeLabel(kFirst, QDateTime::currentDateTime(),
                                              QTimeZone::systemTimeZone()));
    EXPECT_TRUE(present.data(Qt::ToolTipRole)
                    .toString()
                    .endsWith(QStringLiteral(" — ") + row(QStringLiteral("a.wav")).node.url));
}

TEST_F(SetPanelTest, AnEmptySetShowsItsEmptyStateAndIgnoresTheKeys)
{
    const QUuid empty = *sets.createSet(QStringLiteral("Empty"), std::nullopt);
    session.selectSampleSet(empty);
    ASSERT_TRUE(waitUntil([&] { return session.sets().setRows().isEmpty(); }));
    // Built directly and not through show, so requests of this panel are not recorded.
    panel = std::make_unique<SetPanel>(session.sets(), session, settings, empty, nullptr);
    EXPECT_EQ(panel->countLabel()->text(), QStringLiteral("0 ITEMS"));
    EXPECT_FALSE(panel->stageButton()->isEnabled());
    EXPECT_FALSE(panel->emptyState()->isHidden());
    EXPECT_NE(qobject_cast<EmptyPreview *>(panel->preview()), nullptr);
    // With no rows even the arrow keys are refused, so they remain free for the widgets around the
    // list. F is the one key here that comes with text, as it would from a keyboard.
    for (const int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Space, Qt::Key_Backspace, Qt::Key_F}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(
            press(key, Qt::NoModifier, key == Qt::Key_F ? QStringLiteral("f") : QString()));
    }
}

TEST_F(SetPanelTest, ArrowsStepTheCursorAndStopAtTheEnds)
{
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(cursorName(), QStringLiteral("a.wav")) << "no cursor: Down takes the first row";
    session.moveCursor(std::nullopt);
    EXPECT_TRUE(press(Qt::Key_Up));
    EXPECT_EQ(cursorName(), QStringLiteral("gone.wav")) << "no cursor: Up takes the last row";
    // At the end of the list the key still counts as used although the cursor does not move, so it
    // does not travel on to a parent widget.
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(cursorName(), QStringLiteral("gone.wav")) << "Down on the last row stays";
    EXPECT_TRUE(press(Qt::Key_Up));
    EXPECT_EQ(cursorName(), QStringLiteral("c.wav"));
}

TEST_F(SetPanelTest, SpaceAuditionsPresentRowsOnly)
{
    EXPECT_TRUE(press(Qt::Key_Space)) << "no cursor: the first row";
    EXPECT_EQ(cursorName(), QStringLiteral("a.wav"));
    EXPECT_EQ(session.audition().auditionURL(), row(QStringLiteral("a.wav")).node.url);
    cursorOn(QStringLiteral("gone.wav"));
    // A refused Space does not switch off the audition that a.wav started, which is why Escape
    // still has something to end below.
    EXPECT_FALSE(press(Qt::Key_Space));
    EXPECT_FALSE(press(Qt::Key_Return)) << "a gone file has no folder to show";
    EXPECT_FALSE(press(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("R")));

    // Escape ends audition when there is some, else travels on.
    EXPECT_TRUE(session.audition().isAuditionOn());
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(session.audition().isAuditionOn());
    // The switch is already off; stopping the player too means that the second Escape finds
    // neither audition nor playback to end.
    session.audition().player().stop();
    EXPECT_FALSE(press(Qt::Key_Escape));
}

TEST_F(SetPanelTest, RightOpensAPresentRowInTheEditorOnceAnOpenerIsSet)
{
    cursorOn(QStringLiteral("a.wav"));
    EXPECT_FALSE(press(Qt::Key_Right)) << "no editor to open in";
    QList<SampleEditorRequest> opened;
    session.setSampleEditorOpener(
        [&opened](const SampleEditorRequest &request) { opened.append(request); });
    EXPECT_TRUE(press(Qt::Key_Right));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().url, row(QStringLiteral("a.wav")).node.url);
    EXPECT_NE(opened.first().browser, nullptr);
    cursorOn(QStringLiteral("gone.wav"));
    EXPECT_FALSE(press(Qt::Key_Right)) << "a gone file does not open";
    // The count is still one, so the refused key did not call the opener either.
    EXPECT_EQ(opened.size(), 1);
}

// Delete removes the cursor row and puts the cursor where the list goes on; Undo from the
// toast puts the member back at its index.
TEST_F(SetPanelTest, DeleteMovesTheCursorOnAndUndoPutsTheRowBack)
{
    const struct {
        const char *name;
        QString removed;
        // The cursor keeps its position in the list, limited to the new last row. Removing b.wav
        // at position 1 leaves a, c, gone, and position 1 is now c.wav. Removing gone.wav at
        // position 3 leaves positions 0 to 2, so the cursor goes to c.wav at 2.
        std::optional<QString> next;
    } cases[] = {
        {"the last row: the new last", QStringLiteral("gone.wav"), QStringLiteral("c.wav")},
        {"the first row: the row that moved up", QStringLiteral("a.wav"), QStringLiteral("b.wav")},
        {"a middle row: the one after", QStringLiteral("b.wav"), QStringLiteral("c.wav")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        cursorOn(c.removed);
        EXPECT_TRUE(press(Qt::Key_Backspace));
        settleRows(3);
        EXPECT_EQ(cursorName(), c.next);
        EXPECT_EQ(session.sets().setToast(), QStringLiteral("REMOVED ") + c.removed.toUpper());
        // Each round undoes its removal, so the next case starts again from all four rows.
        session.sets().undoSetRemoval();
        settleRows(4);
        EXPECT_EQ(names(), (QStringList{"a.wav", "b.wav", "c.wav", "gone.wav"}));
        EXPECT_EQ(session.sets().setToast(), QStringLiteral("BACK IN KIT"));
    }
    // Back at its index in the store too.
    QStringList stored;
    // The set is kept in a local variable because the loop runs over one of its members. Before
    // C++23, a range-for over a member of a temporary would read it after its destruction.
    const std::optional<SampleSet> stillKit = sets.findSet(kit);
    ASSERT_TRUE(stillKit);
    for (const SetItem &item : stillKit->items)
        stored << QFileInfo(*item.path).fileName();
    // The panel sorts by name and would look the same if Undo had appended the member at the end.
    // Only the stored order, which is that of the fixture, proves the index.
    EXPECT_EQ(stored, (QStringList{"a.wav", "c.wav", "b.wav", "gone.wav"}));

    // The only row: no cursor after.
    show(snares, 1);
    cursorOn(QStringLiteral("snare.wav"));
    EXPECT_TRUE(press(Qt::Key_Delete));
    settleRows(0);
    EXPECT_FALSE(session.cursorID());
}

TEST_F(SetPanelTest, TheAddToSetKeyTakesShiftOnlyAndNeedsACursor)
{
    EXPECT_FALSE(press(Qt::Key_F, Qt::NoModifier, QStringLiteral("f"))) << "no cursor";
    cursorOn(QStringLiteral("gone.wav"));
    for (const auto modifiers :
         {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::AltModifier)})
        EXPECT_FALSE(press(Qt::Key_F, modifiers, QStringLiteral("f")));
    // The key is used as soon as there is a cursor, even on a missing file. That no target is set
    // is reported by the toast, which may come later than the key press.
    EXPECT_TRUE(press(Qt::Key_F, Qt::NoModifier, QStringLiteral("f")));
    ASSERT_TRUE(waitUntil([&] { return session.sets().setToast().has_value(); }));
    EXPECT_EQ(session.sets().setToast(), QStringLiteral("NO TARGET SET"));

    sets.setTarget(snares);
    cursorOn(QStringLiteral("a.wav"));
    EXPECT_TRUE(press(Qt::Key_F, Qt::ShiftModifier, QStringLiteral("F")));
    // Compares the text because the earlier toast may still be up, and a check for just any toast
    // could then pass too soon.
    ASSERT_TRUE(
        waitUntil([&] { return session.sets().setToast() == QStringLiteral("ADDED TO SNARES"); }));
}

TEST_F(SetPanelTest, AFocusRequestTakesTheKeysAndPutsTheCursorOnTheFirstRow)
{
    // Qt gives the keyboard focus only to a widget that is visible, so this test shows the panel
    // first.
    panel->show();
    session.requestFocus(BrowseFocusRequest::list);
    EXPECT_EQ(cursorName(), QStringLiteral("a.wav"));
    cursorOn(QStringLiteral("c.wav"));
    session.requestFocus(BrowseFocusRequest::list);
    EXPECT_EQ(cursorName(), QStringLiteral("c.wav")) << "a cursor on a row stays";

    EXPECT_TRUE(press(Qt::Key_Left));
    // Left does not move the focus by itself here; it leaves a request in the session for the
    // sidebar to take the keys.
    EXPECT_EQ(session.focusRequest(), BrowseFocusRequest::sidebar);
    session.setKeysIn(BrowseFocusRequest::sidebar, true);
    EXPECT_FALSE(panel->delegate()->isPaneActive()) << "rows are drawn inactive";
    session.setKeysIn(BrowseFocusRequest::sidebar, false);
    EXPECT_TRUE(panel->delegate()->isPaneActive());
}

TEST_F(SetPanelTest, RowMenusOfferTheirActionsByAvailability)
{
    // The caller owns the menu that contextMenu returns, hence the unique_ptr.
    const std::unique_ptr<QMenu> present(
        panel->contextMenu(int(panel->rows().indexOf(row("a.wav")))));
    ASSERT_TRUE(present);
    const QStringList titles = menuTitles(*present);
    const qsizetype addAt = titles.indexOf(QStringLiteral("ADD TO SET"));
    ASSERT_GE(addAt, 0);
    // For a present file the menu is compared only from ADD TO SET on, so entries above it are
    // left open. The menu of a missing file is compared as a whole and must start with ADD TO SET.
    EXPECT_EQ(titles.mid(addAt),
              (QStringList{"ADD TO SET", "REMOVE FROM SET", "The file stays where it is", "—",
                           "SHOW IN FILE MANAGER"}));
    // The sentence about the file is a menu entry too, but disabled, so it can be read and not
    // chosen.
    EXPECT_FALSE(menuAction(*present, QStringLiteral("The file stays where it is"))->isEnabled());
    EXPECT_TRUE(menuAction(*present, QStringLiteral("SHOW IN FILE MANAGER"))->isEnabled());

    const std::unique_ptr<QMenu> gone(
        panel->contextMenu(int(panel->rows().indexOf(row("gone.wav")))));
    ASSERT_TRUE(gone);
    EXPECT_EQ(menuTitles(*gone),
              (QStringList{"ADD TO SET", "REMOVE FROM SET", "The file stays where it is", "—",
                           "SHOW IN FILE MANAGER"}));
    EXPECT_FALSE(menuAction(*gone, QStringLiteral("SHOW IN FILE MANAGER"))->isEnabled());

    // NEW SET… asks for a top-level set holding the file.
    auto *add = menuAction(*gone, QStringLiteral("ADD TO SET"))->menu();
    ASSERT_NE(add, nullptr);
    menuAction(*add, QStringLiteral("NEW SET…"))->trigger();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first(),
              SetSheetRequest::newSet(std::nullopt, row(QStringLiteral("gone.wav")).node.url));

    // REMOVE FROM SET on a row not under the cursor leaves the cursor.
    cursorOn(QStringLiteral("c.wav"));
    // This menu was made for gone.wav before the cursor moved to c.wav. Its action must remove the
    // row it was opened on and not the one under the cursor.
    menuAction(*gone, QStringLiteral("REMOVE FROM SET"))->trigger();
    settleRows(3);
    EXPECT_EQ(cursorName(), QStringLiteral("c.wav"));
}

TEST_F(SetPanelTest, ThePreviewFollowsTheCursorAndAddsToSets)
{
    EXPECT_NE(qobject_cast<EmptyPreview *>(panel->preview()), nullptr);
    // Without a cursor there is no file to act on, so no menu is made.
    EXPECT_EQ(panel->previewMenu(), nullptr);
    EXPECT_EQ(panel->previewColumn()->width(), 300);
    cursorOn(QStringLiteral("b.wav"));
    // Read without waiting, because the preview changes in the same call that moves the cursor.
    auto *preview = qobject_cast<SamplePreview *>(panel->preview());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->node().url, row(QStringLiteral("b.wav")).node.url);

    const std::unique_ptr<QMenu> menu(panel->previewMenu());
    ASSERT_TRUE(menu);
    auto *add = menuAction(*menu, QStringLiteral("ADD TO SET"))->menu();
    ASSERT_NE(add, nullptr);
    QMenu *kitMenu = menuAction(*add, QStringLiteral("KIT"))->menu();
    ASSERT_NE(kitMenu, nullptr) << "a set with subsets is a submenu";
    menuAction(*kitMenu, QStringLiteral("SNARES"))->trigger();
    ASSERT_TRUE(
        waitUntil([&] { return session.sets().setToast() == QStringLiteral("ADDED TO SNARES"); }));
}

// Assistive technology reads the rows and the switches' states, and pressing a row (selecting
// it) puts the cursor there as a click does.
TEST_F(SetPanelTest, AssistiveTechnologyReadsRowsAndSwitchesAndPressesRows)
{
    panel->show();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(panel->listView());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Files in the set"));
    QStringList read;
    for (int i = 0; i < list->childCount(); ++i)
        read << list->child(i)->text(QAccessible::Name);
    ASSERT_EQ(read.size(), 4);
    EXPECT_TRUE(read.at(0).contains(QStringLiteral("a.wav")));
    EXPECT_TRUE(read.at(3).contains(QStringLiteral("NOT FOUND")));

    // Switched on in the session and read from the panel's toggle. The other two must stay off, so
    // loop does not bring audition with it.
    session.audition().setLoopOn(true);
    const auto checked = [](QWidget *widget) {
        return QAccessible::queryAccessibleInterface(widget)->state().checked;
    };
    EXPECT_TRUE(checked(panel->loopToggle()));
    EXPECT_FALSE(checked(panel->auditionToggle()));
    EXPECT_FALSE(checked(panel->subsetsToggle()));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(panel->stageButton())->text(QAccessible::Name),
              QStringLiteral("Stage Set for Card…"));

    const QModelIndex c = index(QStringLiteral("c.wav"));
    // Selects through the selection model, without a mouse event or a key, since assistive
    // technology changes the selection in the same way.
    panel->listView()->selectionModel()->select(c, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(cursorName(), QStringLiteral("c.wav"));
    // Moving the cursor acts back on the selection, which must end as exactly this row and be
    // neither cleared nor extended.
    EXPECT_EQ(panel->listView()->selectionModel()->selectedIndexes(), QModelIndexList{c})
        << "the selection is the cursor's row alone";
    EXPECT_TRUE(list->child(c.row())->state().selected);
}

} // namespace
} // namespace quillo
