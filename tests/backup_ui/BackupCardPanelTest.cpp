/*
 * Drives the backup screen as a user would, with clicks, keys and assistive technology's view of
 * it, and checks both what the widgets show and what the model and settings then hold.
 * BackupPanelFixture supplies the tree, the fake volumes, the clock, the settings, the model and
 * the view; a test mounts a card, calls showView, and reaches the card's widgets through panel().
 * Panels and their sections are rebuilt as the card's state changes, so widgets are looked up
 * again after each step, or held in a QPointer. Work off the main thread is waited for with
 * waitUntil, and held in place through beforeRsync where a test must look at a running backup.
 * Focus tests activate the window first, since focus changes are reported for the active window.
 */
#include "backup/ui/BackupCardHeader.h"
#include "backup/ui/BackupConfirmation.h"
#include "backup/ui/BackupOptions.h"
#include "backup/ui/BackupProgressSection.h"
#include "backup/ui/FolderSelectionList.h"
#include "backup/ui/NewCardBanner.h"
#include "backup/ui/NextBackupBox.h"
#include "backup/ui/OutcomeBanner.h"
#include "backup/ui/RecentBackups.h"
#include "core/AppNotifications.h"
#include "design/M8Accessible.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8LCDPanel.h"
#include "design/components/M8NumberStepper.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8SelectCard.h"
#include "design/components/M8TextField.h"
#include "design/components/M8Toggle.h"
#include "design/components/WrappedText.h"
#include "design/windows/LogView.h"
#include "platform/VolumeEvents.h"
#include "support/AnnouncedLines.h"
#include "support/ScreenOrder.h"
#include "support/ToldFocus.h"
#include "support/Unreadable.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTest>

#include "BackupPanelFixture.h"

#include <condition_variable>
#include <functional>
#include <latch>
#include <mutex>
#include <semaphore>

namespace quillo::test {
namespace {

using namespace std::chrono_literals;

// Takes the result of a lookup directly, null included. The ASSERT leaves this helper alone, not
// the calling test: a missing button is reported here and the test goes on to its next line.
void click(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Widgets added to a shown parent appear on the next event-loop turn.
template <typename T> T *shown(const QWidget &scope)
{
    // One turn of the event loop, no waiting: a widget that depends on work still running gives
    // nullptr. isVisibleTo asks whether the widget would show if the scope did, so hidden sections
    // are passed over even when the window itself is not up.
    QCoreApplication::processEvents();
    for (T *widget : scope.findChildren<T *>())
        if (widget->isVisibleTo(&scope))
            return widget;
    return nullptr;
}

// Looks at the widgets as they are now, without running events. If two shown buttons share the
// title, the last one in findChildren order is returned.
M8TextButton *shownButton(const QWidget &scope, const QString &title)
{
    M8TextButton *found = nullptr;
    for (M8TextButton *candidate : scope.findChildren<M8TextButton *>())
        if (candidate->title() == title && candidate->isVisibleTo(&scope))
            found = candidate;
    return found;
}

// The shown button with this title; sections rebuilt by the model's signals show theirs on a
// later event-loop turn, so a missing one is waited for.
M8TextButton *button(const QWidget &scope, const QString &title)
{
    M8TextButton *found = nullptr;
    // Each poll assigns found anew, so the pointer returned comes from the last look and not from
    // a section replaced while waiting. When the wait runs out it is nullptr, which click()
    // reports.
    waitUntil([&] { return (found = shownButton(scope, title)) != nullptr; });
    return found;
}

// True when no button with this title shows once the events posted so far have run.
bool noButton(const QWidget &scope, const QString &title)
{
    QCoreApplication::processEvents();
    return shownButton(scope, title) == nullptr;
}

// Adds to the fixture the one starting point that several tests share: a card with a finished
// backup and a single modified file.
class BackupCardPanelTest : public BackupPanelFixture
{
protected:
    // A first backup of the card by clicks, then a sample on the card made longer: one file
    // modified since the card's latest backup.
    void backUpOnceThenChange(BackupCardPanel &p, const QString &id)
    {
        // The clicks go the whole way through the panel, so the card ends idle with "Run Backup"
        // offered. The wait before Confirm is needed because Confirm is disabled until the card's
        // folders are listed and selected. Callers wrap this in ASSERT_NO_FATAL_FAILURE, as an
        // ASSERT in here would not stop them.
        click(button(*p.stateArea(), "Start Backup"));
        ASSERT_TRUE(waitUntil([&] { return model->selection().hasBackupSelection(id); }));
        click(button(*p.stateArea(), "Confirm"));
        ASSERT_TRUE(finishBackup(id));
        click(button(*p.stateArea(), "Close"));
        tree.writeFile(id + "/M8/Samples/kick.wav", "a longer kick");
        // The model is told that the card changed, then its counts are waited for. The arguments
        // of changes() count new files first and modified ones second: the rewritten sample gives
        // (0, 1, 0), and a test that adds a song on top gets (1, 1, 0).
        model->content().contentMayHaveChanged(id);
        ASSERT_TRUE(waitUntil([&] {
            return model->content().cardFreshness().value(id) == BackupFreshness::changes(0, 1, 0);
        }));
    }
};

TEST_F(BackupCardPanelTest, ScreenFollowsTheCardsAndThePickerShowsFromTwoCards)
{
    showView();
    // The first scan must be over, or "no card" could not be told from "not looked yet".
    ASSERT_TRUE(waitUntil([&] { return !cards->isScanning(); }));
    EXPECT_EQ(view->screen(), BackupView::Screen::noCard);
    EXPECT_EQ(view->screenTitle(), "NO M8 DETECTED");
    EXPECT_NE(view->rescanButton(), nullptr);
    // Its first stop says the title and what to do: a reader speaks a label's name alone.
    const QList<QWidget *> stops = KeyboardFocus::tabStops(*view);
    ASSERT_FALSE(stops.isEmpty());
    const QString told =
        QAccessible::queryAccessibleInterface(stops.first())->text(QAccessible::Name);
    EXPECT_TRUE(told.startsWith(QStringLiteral("NO M8 DETECTED. "))) << told.toStdString();
    for (const QString &line : BackupCardTexts::noCardMessage(std::nullopt))
        EXPECT_TRUE(told.contains(line)) << line.toStdString();

    const SDCard m8 = mountCard("M8", "AAAA-00000001");
    ASSERT_TRUE(waitUntil([&] { return view->screen() == BackupView::Screen::card; }));
    EXPECT_EQ(view->cardPanel()->cardID(), m8.diskUtilUUID);
    EXPECT_EQ(view->picker(), nullptr);

    // Labels are kept under the card's set folder name, not its volume name. In the picker the
    // label takes the place of the volume name, so "Live|M8" reads as name and kind.
    settings.setBackupSetLabels({{m8.setFolderName(), "Live"}});
    const SDCard other = mountCard("STICK", "BBBB-00000002", false);
    ASSERT_TRUE(waitUntil([&] { return view->pickerNames().size() == 2; }));
    EXPECT_EQ(view->pickerNames(), (QStringList{"Live|M8", "STICK|OTHER CARD"}));

    // Another card gets a fresh panel: an open label editor does not survive.
    view->cardPanel()->header()->beginLabelEdit();
    // The selection changes in the model, and the view follows by swapping the panel. A pointer to
    // the old panel must not be used past this point, which is why the panel is asked for again
    // each time.
    model->setSelectedCardID(other.diskUtilUUID);
    ASSERT_TRUE(waitUntil([&] { return view->cardPanel()->cardID() == other.diskUtilUUID; }));
    EXPECT_FALSE(view->cardPanel()->header()->isEditingLabel());
}

// Choosing another of the same cards moves the mark in the picker it has; only other cards
// make it anew.
// The no-card screen read, then a card arriving: the screen stays whole as the scans come and go,
// and the focus on it goes once, straight to the panel's first stop, which names the card.
TEST_F(BackupCardPanelTest, TheFocusOnTheNoCardScreenGoesOnceToTheArrivingCardsPanel)
{
    showView();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), kEventWaitMs));
    ASSERT_TRUE(waitUntil([&] { return view->rescanButton() != nullptr; }));
    // The focus is set before ToldFocus starts to listen, so the list begins empty and holds
    // nothing but moves that the scans or the new card caused.
    KeyboardFocus::focus(*view->rescanButton(), Qt::TabFocusReason);
    ToldFocus focus;
    rescan();
    rescan();
    QCoreApplication::processEvents();
    EXPECT_EQ(focus.widgets, QStringList()) << "the screen made again, or Scan Now hidden";
    mountCard("M8", "AAAA-00000001");
    ASSERT_TRUE(waitUntil([&] { return view->screen() == BackupView::Screen::card; }));
    QCoreApplication::processEvents();
    // Exactly one move: a stop in between, on a hidden button or a half-built panel, would be read
    // aloud and would show here as a second entry.
    ASSERT_EQ(focus.widgets.size(), 1) << focus.widgets.join(" → ").toStdString();
    EXPECT_TRUE(focus.widgets[0].startsWith("M8, ")) << focus.widgets[0].toStdString();
    EXPECT_EQ(QApplication::focusWidget(), KeyboardFocus::tabStops(*view->cardPanel()).value(0));
}

// Compares widget identity, not looks: a change of selection must leave the same picker object
// with another entry marked, while a new label must replace the picker.
TEST_F(BackupCardPanelTest, ThePickerKeepsItsEntriesWhileTheCardsStay)
{
    showView();
    ASSERT_TRUE(waitUntil([&] { return !cards->isScanning(); }));
    const SDCard m8 = mountCard("M8", "AAAA-00000001");
    const SDCard other = mountCard("STICK", "BBBB-00000002", false);
    ASSERT_TRUE(waitUntil([&] { return view->pickerNames().size() == 2; }));
    // A QPointer turns null when the picker is deleted. The raw entry pointers are used again
    // below after the picker has been found alive, and they are its children.
    const QPointer<QWidget> picker = view->picker();
    const QList<M8SelectCard *> entries = picker->findChildren<M8SelectCard *>();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0]->isSelected());

    model->setSelectedCardID(other.diskUtilUUID);
    ASSERT_TRUE(waitUntil([&] { return view->cardPanel()->cardID() == other.diskUtilUUID; }));
    // processEvents alone may leave deleteLater requests waiting. Sending them here makes a
    // replaced picker really go, so that the next check can't pass on an object that is merely
    // about to be deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(view->picker(), picker.data());
    EXPECT_FALSE(entries[0]->isSelected());
    EXPECT_TRUE(entries[1]->isSelected());

    settings.setBackupSetLabels({{m8.setFolderName(), "Live"}});
    ASSERT_TRUE(waitUntil([&] { return view->pickerNames().contains("Live|M8"); }));
    EXPECT_NE(view->picker(), picker.data());
}

// The widgets below `scope` that a shown parent would show only on a later event-loop turn.
QStringList showingLate(const QWidget &scope)
{
    // A child made under a parent that is already shown stays hidden until something shows it. A
    // widget hidden on purpose carries the explicit show/hide attribute, so it is told apart from
    // one that merely has not had its turn. Windows are left out, as they don't show with a
    // parent.
    QStringList late;
    for (const QWidget *widget : scope.findChildren<QWidget *>())
        if (!widget->isWindow() && widget->parentWidget()->isVisible() && widget->isHidden() &&
            !widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
            late << QString::fromLatin1(widget->metaObject()->className());
    return late;
}

TEST_F(BackupCardPanelTest, RebuiltSectionsShowTheirContentInTheSameTurn)
{
    const SDCard card = mountCard("M8", "AAAA-00000001");
    settings.setAutoBackupDelaySeconds(10);
    showView();
    BackupCardPanel &p = panel();
    // The rows build on each other: "back to idle" cancels what "confirmation" requested, "label
    // saved" closes the editor opened before it, and the last row leaves the first card. Moving a
    // row changes what the others test.
    struct Case {
        const char *what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"confirmation", [&] { model->run().requestBackup(card); }},
        {"back to idle", [&] { model->run().cancelBackupRequest(card); }},
        {"countdown", [&] { model->run().startAutoBackupCountdown(card); }},
        {"countdown cancelled", [&] { model->run().cancelAutoBackup(card); }},
        {"label editor", [&] { p.header()->beginLabelEdit(); }},
        {"label saved", [&] { p.header()->saveLabel(); }},
        {"side column", [&] { settings.setKeepCount(3); }},
        {"another card's panel",
         [&] { model->setSelectedCardID(mountCard("M8B", "BBBB-00000002").diskUtilUUID); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A scan or diff that finished during a row would rebuild sections for its own reasons, so
        // both must be at rest before the change is made.
        waitUntil([&] {
            return !cards->isScanning() &&
                   !model->content().cardDiffLoading().contains(card.diskUtilUUID);
        });
        QCoreApplication::processEvents();
        c.change();
        // Checked right after the change with no event processing in between; running the loop
        // first would show the late widgets and hide the very thing looked for.
        EXPECT_EQ(showingLate(*view), QStringList());
    }
}

TEST_F(BackupCardPanelTest, IdleCardShowsDetailsActionsAndOptionsByKind)
{
    const SDCard card = mountCard("M8", "1111-2222-AABBCCDD");
    int shownFolders = 0;
    QString folderShown;
    // The hook captures this by reference, so flipping it later makes the same button meet a
    // machine without a file manager.
    bool fileManager = true;
    showView({.showFolder = [&](const QString &folder, std::function<void()> unavailable) {
        ++shownFolders;
        folderShown = folder;
        if (!fileManager)
            unavailable();
    }});
    BackupCardPanel &p = panel();
    const auto rows = p.header()->detailRows();
    // At least five rows, so that the fixed indexes below are valid.
    ASSERT_GE(rows.size(), 5);
    // The row keeps the last eight characters of the identifier: "1111-2222-AABBCCDD" is cut to
    // "···AABBCCDD". The FOLDER row joins the volume name to the same eight, giving "M8_AABBCCDD".
    EXPECT_EQ(rows[0], (QPair<QString, QString>{"UUID", "···AABBCCDD"}));
    EXPECT_EQ(rows[1], (QPair<QString, QString>{"MOUNT", card.mountPath}));
    EXPECT_TRUE(rows[2].second.contains(" / "));
    EXPECT_EQ(rows[3], (QPair<QString, QString>{"FOLDER", "M8_AABBCCDD"}));
    EXPECT_EQ(p.header()->displayName(), "M8");

    EXPECT_NE(button(*p.stateArea(), "Start Backup"), nullptr);
    click(button(*p.stateArea(), "History"));
    EXPECT_EQ(shownFolders, 1);
    EXPECT_EQ(folderShown, settings.backupBaseURL() + "/M8_AABBCCDD");
    EXPECT_TRUE(p.helperNotice().isEmpty());
    // Without a file manager the screen says so, not only the log.
    fileManager = false;
    click(button(*p.stateArea(), "History"));
    const QString notice = "No file manager could open " + folderShown + ".";
    EXPECT_EQ(p.helperNotice(), notice);
    // helperNotice() is what the panel reports; this gathers the texts that actually show, so a
    // notice set but not drawn fails.
    QStringList texts;
    for (const WrappedText *text : p.stateArea()->findChildren<WrappedText *>())
        if (text->isVisibleTo(&p))
            texts << text->text();
    EXPECT_TRUE(texts.contains(notice)) << texts.join(u'|').toStdString();
    EXPECT_TRUE(p.options()->isVisibleTo(&p));
    EXPECT_NE(p.options()->ejectToggle(), nullptr);
    EXPECT_FALSE(p.pendingEditsNote()->isVisibleTo(&p));
    EXPECT_FALSE(p.ejectErrorLine()->isVisibleTo(&p));

    const SDCard other = mountCard("STICK", "BBBB-00000002", false);
    model->setSelectedCardID(other.diskUtilUUID);
    ASSERT_TRUE(waitUntil([&] { return view->cardPanel()->cardID() == other.diskUtilUUID; }));
    // For a card of the other kind the toggle does not exist at all, so callers of ejectToggle()
    // must expect null.
    EXPECT_EQ(view->cardPanel()->options()->ejectToggle(), nullptr);
}

// A failed eject and a missing file manager show beside the button that was pressed: each is
// told as it appears, once; again for a new try that fails anew; not as it clears.
TEST_F(BackupCardPanelTest, AFailedEjectAndAMissingFileManagerAreToldAsTheyAppear)
{
    const SDCard card = mountCard("M8", "AAAA-00000001");
    showView(
        {.showFolder = [](const QString &, std::function<void()> unavailable) { unavailable(); }});
    BackupCardPanel &p = panel();
    ejector.failure = QStringLiteral("The disk service (UDisks2) is not available.");
    AnnouncedLines told;
    // A row is a button, the line its failure must bring, and a test for that line being up.
    // toldAgain separates the two behaviours on a second press: an eject is tried afresh and tells
    // its failure again, while the unchanged file manager notice stays silent.
    struct Case {
        const char *button;
        QString line;
        std::function<bool()> shows;
        bool toldAgain; // on the second press
    };
    const Case cases[] = {
        {"Eject", "Failed to eject: The disk service (UDisks2) is not available.",
         [&] { return p.ejectError().has_value(); }, true},
        {"History", "No file manager could open " + p.setFolder() + ".",
         [&] { return !p.helperNotice().isEmpty(); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        for (int press = 0; press < 2; ++press) {
            click(button(*p.stateArea(), c.button));
            // The clock is moved one second per poll, so work that waits on the injected clock can
            // go on instead of stalling the loop.
            ASSERT_TRUE(waitUntil([&] {
                clock.advance(1s);
                return c.shows();
            }));
            QCoreApplication::processEvents();
            // take() hands over the lines told since the last take, so each press is judged alone.
            EXPECT_EQ(told.take(), press == 0 || c.toldAgain ? QStringList{c.line} : QStringList{})
                << "press " << press;
        }
    }
    // The notice goes with the idle step; the eject error stays.
    model->run().requestBackup(card);
    ASSERT_TRUE(waitUntil([&] { return p.helperNotice().isEmpty(); }));
    model->run().cancelBackupRequest(card);
    QCoreApplication::processEvents();
    EXPECT_EQ(told.take(), QStringList{});
    EXPECT_TRUE(p.ejectErrorLine()->isVisibleTo(&p));
}

// "· UPDATING…" shows while the card's content is scanned and goes when the scan ends, also
// when the counts stay the same. Sixty samples make the scan report counts on its way.
TEST_F(BackupCardPanelTest, ContentsSayUpdatingOnlyWhileTheScanRuns)
{
    // Written before the card is mounted, so that the first scan meets all of them. With the
    // sample the card already holds, the 60 files make the 61 Wavs expected below.
    for (int i = 0; i < 60; ++i)
        tree.writeFile(QString("AAAA-00000001/M8/Samples/s%1.wav").arg(i), "s");
    const SDCard card = mountCard("M8", "AAAA-00000001");
    showView();
    BackupCardHeader &header = *panel().header();
    // Reads the row afresh at each call, as the rows are rebuilt; an empty string means that there
    // is no such row yet.
    const auto contents = [&] {
        for (const auto &[label, value] : header.detailRows())
            if (label == "CONTENTS")
                return value;
        return QString();
    };
    const QString id = card.diskUtilUUID;
    // The first pass covers the scan after mounting, the second a rescan after one sample's
    // content changed. The second leaves the count at 61, so a header that dropped its suffix only
    // on new counts would keep saying it is updating.
    for (int change = 0; change < 2; ++change) {
        SCOPED_TRACE(change);
        if (change > 0) {
            tree.writeFile("AAAA-00000001/M8/Samples/s0.wav", "changed");
            AppNotifications::postCardContentMayHaveChanged(id);
        }
        ASSERT_TRUE(waitUntil([&] { return !model->content().isContentScanning(id); }));
        QCoreApplication::processEvents();
        // The comparison is exact, so a leftover "· UPDATING…" fails it.
        EXPECT_EQ(contents(), "1 Song, 61 Wavs");
    }
}

// A new label, or a refresh, is written into the header's widgets: none is made anew.
TEST_F(BackupCardPanelTest, TheHeaderKeepsItsWidgetsWhileItsTextsChange)
{
    const SDCard card = mountCard("M8", "AAAA-00000001");
    showView();
    BackupCardHeader &header = *panel().header();
    const auto shows = [&](const QString &text) {
        const QList<LineText *> lines = header.findChildren<LineText *>();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const LineText *line) { return line->text() == text; });
    };
    ASSERT_TRUE(waitUntil([&] { return header.detailRows().size() >= 5; }));
    // Widgets already given up but not yet deleted would be counted in the list taken next and be
    // missing from the later one, which would look like a change.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QWidget *> before = header.findChildren<QWidget *>();

    settings.setBackupSetLabels({{card.setFolderName(), "Live set"}});
    header.refresh();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shows("Live set"));
    // The lists hold pointers, so this demands the very same widgets in the same order, not merely
    // as many.
    EXPECT_EQ(header.findChildren<QWidget *>(), before);
}

TEST_F(BackupCardPanelTest, OptionsWriteTheSettingsAndFollowThem)
{
    mountCard("M8", "AAAA-00000001");
    showView();
    BackupOptions &options = *panel().options();
    EXPECT_FALSE(options.verifyToggle()->isOn());
    EXPECT_TRUE(options.rotateToggle()->isOn());
    EXPECT_EQ(options.keepStepper()->value(), 5);
    EXPECT_EQ(options.rotationSubtitle(), "Keep 5 per device, auto-prune.");

    click(options.verifyToggle());
    EXPECT_TRUE(settings.verifyAfterBackup());
    click(options.ejectToggle());
    EXPECT_TRUE(settings.autoEjectOnCompletion());

    settings.setKeepCount(1);
    // No wait is needed between the setting and the control: the options follow the settings'
    // signal within the call.
    EXPECT_EQ(options.keepStepper()->value(), 1);
    EXPECT_EQ(options.snapshotUnit(), "snapshot");
    // The signal is raised by hand, as though the stepper had proposed 40. The stored value is
    // held at 30.
    Q_EMIT options.keepStepper()->valueProposed(40);
    EXPECT_EQ(settings.keepCount(), 30);

    click(options.rotateToggle());
    EXPECT_FALSE(settings.rotateBackups());
    EXPECT_FALSE(options.keepStepper()->isVisibleTo(&options));
    EXPECT_EQ(options.rotationSubtitle(), "Nothing is pruned — disk usage grows unbounded.");
    EXPECT_EQ(settings.keepCount(), 30); // kept while rotation is off
}

// Where a text's first baseline lies in `scope`.
double baselineIn(const QWidget *text, const QWidget *scope)
{
    // A LineText centres its line in its height, so half of the spare height is added to the
    // font's ascent: a 20-pixel label with a 16-pixel font of ascent 12 has its baseline at 2 + 12
    // = 14. A WrappedText supplies the offset of its first line itself. For any other widget the
    // ascent stays 0 and the result is its top edge.
    double ascent = 0;
    if (const auto *line = qobject_cast<const LineText *>(text)) {
        const QFontMetricsF metrics(line->style().font());
        ascent = (line->height() - metrics.height()) / 2 + metrics.ascent();
    } else if (const auto *wrapped = qobject_cast<const WrappedText *>(text)) {
        ascent = WrappedText::firstAscent(wrapped->text(), wrapped->style().font());
    }
    // Mapped into a shared ancestor, so that texts with different parents can be compared.
    return text->mapTo(scope, QPoint(0, 0)).y() + ascent;
}

TEST_F(BackupCardPanelTest, TagsAndCaptionsStandOnTheirTextsBaseline)
{
    mountCard("M8", "AAAA-00000001");
    showView();
    BackupCardPanel &p = panel();
    ASSERT_TRUE(waitUntil([&] { return p.header()->detailRows().size() >= 5; }));
    // Positions are read next, so the layout is settled first instead of at some later turn.
    p.layout()->activate();
    QCoreApplication::processEvents();

    // Each option tag ("── VERIFY") beside its title; each detail caption beside its value.
    struct Pair {
        QString caption;
        const QWidget *captionText;
        const QWidget *text;
    };
    QList<Pair> pairs;
    // A tag is recognised by the rule character it starts with, and the title is sought in the
    // widgets beside it. If a neighbour holds no LineText, the pair keeps a null text, which the
    // loop below turns into a failure naming the caption.
    for (LineText *tag : p.options()->findChildren<LineText *>())
        if (tag->text().startsWith(u'─'))
            for (QWidget *titles :
                 tag->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (titles != tag)
                    pairs.append({tag->text(), tag, titles->findChild<LineText *>()});
    const QStringList captions{"UUID", "MOUNT", "SIZE", "FOLDER", "CONTENTS"};
    for (LineText *caption : p.header()->findChildren<LineText *>())
        if (captions.contains(caption->text()))
            for (QWidget *value :
                 caption->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (value != caption)
                    pairs.append({caption->text(), caption, value});
    // Three option tags and five detail captions make eight pairs. Without this count, a renamed
    // caption would drop out of the lists and the loop would pass with less to check.
    EXPECT_EQ(pairs.size(), 3 + captions.size());
    for (const Pair &pair : pairs) {
        ASSERT_NE(pair.text, nullptr) << pair.caption.toStdString();
        // One pixel of play allows for fonts of different sizes whose centred positions fall on
        // fractions.
        EXPECT_NEAR(baselineIn(pair.captionText, &p), baselineIn(pair.text, &p), 1.0)
            << pair.caption.toStdString();
    }
}

TEST_F(BackupCardPanelTest, LabelEditingCutsClearsAndEscapeKeeps)
{
    const SDCard card = mountCard("M8", "AAAA-00000001");
    showView();
    BackupCardHeader &header = *panel().header();
    const QString key = card.setFolderName();

    header.beginLabelEdit();
    ASSERT_NE(header.labelField(), nullptr);
    EXPECT_EQ(header.labelField()->text(), "");
    EXPECT_EQ(header.labelField()->prompt(), "M8");
    QLineEdit *edit = header.labelField()->findChild<QLineEdit *>();
    ASSERT_NE(edit, nullptr);
    // 29 characters are typed and 23 are stored: the name is cut to the length allowed, and what
    // remains ends on a whole word without a trailing blank.
    QTest::keyClicks(edit, "Live set number one two three");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(header.isEditingLabel());
    EXPECT_EQ(settings.backupSetLabel(key), "Live set number one two");
    EXPECT_EQ(header.displayName(), "Live set number one two");

    header.beginLabelEdit();
    // The editor is built anew each time it opens, so the input from the previous round must not
    // be reused.
    edit = header.labelField()->findChild<QLineEdit *>();
    QTest::keyClicks(edit, " more");
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(header.isEditingLabel());
    EXPECT_EQ(settings.backupSetLabel(key), "Live set number one two");

    header.beginLabelEdit();
    edit = header.labelField()->findChild<QLineEdit *>();
    // The old name is selected so that typing replaces it. A name of blanks counts as none: the
    // stored label is removed rather than saved empty, and the header falls back to the volume
    // name.
    edit->selectAll();
    QTest::keyClicks(edit, "   ");
    header.saveLabel();
    EXPECT_EQ(settings.backupSetLabel(key), std::nullopt);
    EXPECT_EQ(header.displayName(), "M8");
}

// The label's edit takes the focus straight from Edit label to the field and back, by way of no
// other control: Return opens it, Escape and Return close it.
TEST_F(BackupCardPanelTest, LabelEditingMovesTheFocusOnceEachWay)
{
    mountCard("M8", "AAAA-00000001");
    showView();
    BackupCardHeader &header = *panel().header();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), kEventWaitMs));
    // Found by its accessible name at each use, as the row with the button is rebuilt whenever
    // editing starts or ends.
    const auto editButton = [&]() -> QWidget * {
        for (QWidget *widget : header.findChildren<QWidget *>())
            if (widget->isVisibleTo(&header) && widget->accessibleName() == "Edit label")
                return widget;
        return nullptr;
    };
    ASSERT_NE(editButton(), nullptr);
    KeyboardFocus::focus(*editButton(), Qt::TabFocusReason);
    ASSERT_TRUE(editButton()->hasFocus());
    QStringList moves;
    const QMetaObject::Connection watch =
        QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget *, QWidget *now) {
            // The new focus widget is null when the focus is lost altogether, and that is not
            // counted as a move. Widgets without an accessible name are listed by class, so a
            // stray stop can be identified in the failure text.
            if (now)
                moves << (now->accessibleName().isEmpty()
                              ? QString::fromLatin1(now->metaObject()->className())
                              : now->accessibleName());
        });
    // An ASSERT below returns early; without the guard the connection would outlive the locals
    // that its lambda refers to.
    const auto unwatch = qScopeGuard([&] { QObject::disconnect(watch); });
    const auto field = [&]() -> QWidget * {
        return header.labelField() ? header.labelField()->findChild<QLineEdit *>() : nullptr;
    };
    const struct {
        const char *what;
        Qt::Key key;
        bool editing; // after the key
    } steps[] = {
        {"Return on Edit label", Qt::Key_Return, true},
        {"Escape in the field", Qt::Key_Escape, false},
        {"Return on Edit label again", Qt::Key_Return, true},
        {"Return in the field", Qt::Key_Return, false},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        moves.clear();
        // Sent to whatever holds the focus, as a real key would be. If a step left the focus
        // astray, the next one would fail here too.
        QTest::keyClick(QApplication::focusWidget(), step.key);
        ASSERT_EQ(header.isEditingLabel(), step.editing);
        QWidget *landed = step.editing ? field() : editButton();
        ASSERT_NE(landed, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), landed);
        // One entry exactly: two would mean that the focus stopped over somewhere between the
        // button and the field.
        EXPECT_EQ(moves.size(), 1) << moves.join(u'|').toStdString();
    }
}

TEST_F(BackupCardPanelTest, NewCardBannerSavesOrIsPutOffForGood)
{
    const SDCard first = mountCard("M8", "AAAA-00000001");
    // Both cards are called M8, but their set folder names differ by identifier. A name given to
    // the first must not reach the second, which is checked after the save.
    const SDCard twin = mountCard("M8", "BBBB-00000002"); // the same volume name
    showView();
    model->setSelectedCardID(first.diskUtilUUID);
    model->setNewCardIDs({first.diskUtilUUID, twin.diskUtilUUID});
    NewCardBanner *banner = panel().newCardBanner();
    ASSERT_TRUE(banner->isVisibleTo(&panel()));
    // Linux has a system tray, not a menu bar item.
    QStringList texts;
    for (const WrappedText *text : banner->findChildren<WrappedText *>())
        texts << text->text();
    EXPECT_TRUE(texts.contains(
        "A name shows wherever the card does — Backup, Browse, History, the system tray."))
        << texts.join(u'|').toStdString();

    // Blanks are refused twice over: the button is disabled, and save() called directly does
    // nothing either. The banner and the draft stay as they were, so nothing typed is lost.
    banner->setDraft("   ");
    EXPECT_FALSE(banner->saveButton()->isEnabled());
    banner->save();
    EXPECT_TRUE(banner->isVisibleTo(&panel()));
    EXPECT_EQ(banner->draft(), "   ");

    // A line break in the draft is stored as a space, since a label stands on one line.
    banner->setDraft("Live\nrig");
    click(banner->saveButton());
    EXPECT_FALSE(banner->isVisibleTo(&panel()));
    EXPECT_EQ(banner->draft(), "");
    EXPECT_EQ(settings.backupSetLabel(first.setFolderName()), "Live rig");
    EXPECT_EQ(settings.backupSetLabel(twin.setFolderName()), std::nullopt);

    model->setSelectedCardID(twin.diskUtilUUID);
    ASSERT_TRUE(waitUntil([&] { return view->cardPanel()->cardID() == twin.diskUtilUUID; }));
    // Selecting the other card brought a new panel with a banner of its own; the earlier pointer
    // belongs to the panel that was replaced.
    banner = view->cardPanel()->newCardBanner();
    ASSERT_TRUE(banner->isVisibleTo(view->cardPanel()));
    click(banner->laterButton());
    EXPECT_FALSE(banner->isVisibleTo(view->cardPanel()));
    // Marked new again (a remount): still not asked.
    model->insertNewCardID(twin.diskUtilUUID);
    EXPECT_FALSE(banner->isVisibleTo(view->cardPanel()));
}

// The naming prompt's words are read with its field, which is a stop; a name saved from it or
// from the header's label edit is told once, by a line drawn nowhere.
// The label's edit ends where it began, on Edit label, however it ends: Return or Save in the
// field, Escape; the row is made anew under the focus each time.
TEST_F(BackupCardPanelTest, TheLabelsEditEndsOnEditLabel)
{
    mountCard("M8", "AAAA-00000001");
    showView();
    BackupCardHeader &header = *panel().header();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), kEventWaitMs));
    // Uses isVisible rather than visibility within the header, as this window is really shown and
    // active. It returns null while the editor replaces the row.
    const auto editLabel = [&header] {
        for (auto *widget : header.findChildren<QWidget *>())
            if (widget->isVisible() && widget->accessibleName() == QLatin1String("Edit label"))
                return widget;
        return static_cast<QWidget *>(nullptr);
    };
    // The ways out of the editor. The Save row first tabs from the field to the button, so it also
    // depends on Save being the field's next stop.
    const struct {
        const char *how;
        std::function<void(QLineEdit &)> end;
    } ends[] = {
        {"Escape", [](QLineEdit &edit) { QTest::keyClick(&edit, Qt::Key_Escape); }},
        {"Return", [](QLineEdit &edit) { QTest::keyClick(&edit, Qt::Key_Return); }},
        {"Save",
         [](QLineEdit &edit) {
             QTest::keyClick(&edit, Qt::Key_Tab);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
         }},
    };
    for (const auto &end : ends) {
        SCOPED_TRACE(end.how);
        QWidget *edit = editLabel();
        ASSERT_NE(edit, nullptr);
        KeyboardFocus::focus(*edit, Qt::TabFocusReason);
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_TRUE(header.isEditingLabel());
        auto *field = header.labelField()->findChild<QLineEdit *>();
        // Typing goes to the field directly, so this check is what proves that opening the editor
        // gave it the focus.
        ASSERT_EQ(QApplication::focusWidget(), field);
        QTest::keyClicks(field, "Drums");
        end.end(*field);
        ASSERT_FALSE(header.isEditingLabel());
        ASSERT_NE(editLabel(), nullptr);
        // editLabel() is looked up again, because the button that opened the editor was replaced.
        // Focus left on nothing would send a keyboard user back to the start of the window.
        EXPECT_EQ(QApplication::focusWidget(), editLabel());
    }
}

TEST_F(BackupCardPanelTest, TheNamingPromptReadsWithItsFieldAndASavedNameIsToldOnce)
{
    const SDCard card = mountCard("M8", "AAAA-00000001");
    showView();
    model->setNewCardIDs({card.diskUtilUUID});
    BackupCardPanel &p = panel();
    NewCardBanner *banner = p.newCardBanner();
    ASSERT_TRUE(banner->isVisibleTo(&p));
    // The prompt's words are not stops themselves, so a screen reader meets them as the
    // description of the field they belong to.
    QLineEdit *input = banner->field()->findChild<QLineEdit *>();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(input)->text(QAccessible::Description),
              "NEW CARD FOUND — NAME IT. A name shows wherever the card does — Backup, Browse, "
              "History, the system tray.");

    AnnouncedLines told;
    banner->setDraft("Drums");
    click(banner->saveButton());
    EXPECT_EQ(told.take(), QStringList{"Card named Drums."});
    // The line that carries the announcement takes no room and does not show: the name is visible
    // in the header already, and the line serves assistive technology alone.
    EXPECT_EQ(p.namedLine()->height(), 0);
    EXPECT_FALSE(p.namedLine()->line()->isVisible());

    BackupCardHeader &header = *p.header();
    header.beginLabelEdit();
    QLineEdit *edit = header.labelField()->findChild<QLineEdit *>();
    ASSERT_NE(edit, nullptr);
    // The field opens with the saved name in it, so it is selected for "Bass" to replace "Drums"
    // and not to be added to it.
    edit->selectAll();
    QTest::keyClicks(edit, "Bass");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(told.take(), QStringList{"Card named Bass."});
    // Cancelled, it tells nothing.
    header.beginLabelEdit();
    edit = header.labelField()->findChild<QLineEdit *>();
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(told.take(), QStringList());
}

TEST_F(BackupCardPanelTest, ConfirmationOverrideSelectionAndCancel)
{
    const SDCard card = mountCard("M8", "AAAA-00000001");
    const QString external = tree.mkdir("External");
    // The folder chooser hook returns this at each call: a value stands for a folder picked,
    // nullopt for a dialog dismissed.
    std::optional<QString> choice = external;
    QString askedMessage;
    showView(
        {.chooseFolder = [&](QWidget *, const QString &, const QString &message, const QString &) {
            askedMessage = message;
            return choice;
        }});
    BackupCardPanel &p = panel();
    const QString id = card.diskUtilUUID;
    click(button(*p.stateArea(), "Start Backup"));
    // No wait is needed: the click reaches the model within the call, and the card is confirming
    // by the time it returns.
    ASSERT_EQ(model->cardState(id).kind, CardState::Kind::confirming);
    auto *confirmation = shown<BackupConfirmation>(*p.stateArea());
    ASSERT_NE(confirmation, nullptr);
    EXPECT_FALSE(p.options()->isVisibleTo(&p));
    EXPECT_TRUE(noButton(*p.stateArea(), "Start Backup"));
    EXPECT_EQ(confirmation->destinationLine(),
              "Backup to " + settings.backupBaseURL() + "/" + card.setFolderName() + "?");
    EXPECT_EQ(confirmation->rotationNote(), "Old backups will be rotated (keep 5).");
    // Never backed up: no selection summary yet.
    EXPECT_EQ(confirmation->selectionTitle(), std::nullopt);

    // "None" keeps the locked System folder, so the card still has something to copy.
    ASSERT_TRUE(waitUntil([&] { return model->selection().cardFolders().contains(id); }));
    // Clears what can be cleared. The locked System folder stays selected, which keeps Confirm
    // enabled here; the test with a card that has no locked folder shows the other side.
    model->selection().deselectAllFolders(id);
    EXPECT_TRUE(confirmation->confirmButton()->isEnabled());
    model->selection().selectAllFolders(id);

    choice.reset();
    click(confirmation->destinationButton());
    EXPECT_FALSE(model->run().destinationOverride().contains(id)); // dismissed: nothing changes
    EXPECT_EQ(askedMessage, BackupCardTexts::chooserMessage(card.setFolderName()));

    choice = external;
    // Clearing the selection first makes the next step tell something: picking another destination
    // resets the card to every folder selected.
    model->selection().deselectAllFolders(id);
    click(confirmation->destinationButton());
    EXPECT_EQ(model->run().destinationOverride().value(id), external);
    EXPECT_TRUE(confirmation->showsOverrideBadge());
    EXPECT_EQ(confirmation->destinationLine(),
              "Backup to " + external + "/" + card.setFolderName() + "?");
    EXPECT_EQ(confirmation->destinationButton()->title(), "Use Default");
    EXPECT_TRUE(confirmation->confirmButton()->isEnabled()); // every folder selected

    // The same button serves both ways. With an override set it reads "Use Default" and removes
    // the override; without one it opens the chooser.
    click(confirmation->destinationButton());
    EXPECT_FALSE(model->run().destinationOverride().contains(id));
    EXPECT_EQ(confirmation->destinationButton()->title(), "Change Destination…");
    for (const FolderSelection &folder : model->selection().cardFolders().value(id))
        EXPECT_TRUE(folder.selected) << folder.name.toStdString();

    click(confirmation->cancelButton());
    EXPECT_EQ(model->cardState(id).kind, CardState::Kind::idle);
    EXPECT_NE(button(*p.stateArea(), "Start Backup"), nullptr);
}

// Escape on any stop of the confirmation cancels the request, as its Cancel does, and gives the
// keys back to the button that asked.
TEST_F(BackupCardPanelTest, EscapeCancelsTheConfirmationFromEachOfItsStops)
{
    const SDCard card = mountCard("M8", "AAAA-00000001");
    showView();
    BackupCardPanel &p = panel();
    const QString id = card.diskUtilUUID;
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), kEventWaitMs));
    // Each request builds a new confirmation and each cancel drops it, so it is fetched at every
    // use; null means that none shows.
    const auto confirmation = [&] { return shown<BackupConfirmation>(*p.stateArea()); };
    // The stops are given as functions because the buttons don't exist yet when the table is made.
    const std::pair<const char *, std::function<QWidget *(BackupConfirmation &)>> stops[] = {
        {"Confirm", [](BackupConfirmation &c) { return c.confirmButton(); }},
        {"Cancel", [](BackupConfirmation &c) { return c.cancelButton(); }},
        {"Change Destination", [](BackupConfirmation &c) { return c.destinationButton(); }},
    };
    for (const auto &[name, stop] : stops) {
        SCOPED_TRACE(name);
        model->run().requestBackup(card);
        ASSERT_EQ(model->cardState(id).kind, CardState::Kind::confirming);
        ASSERT_NE(confirmation(), nullptr);
        QWidget *focused = stop(*confirmation());
        KeyboardFocus::focus(*focused, Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), focused);
        QTest::keyClick(focused, Qt::Key_Escape);
        EXPECT_EQ(model->cardState(id).kind, CardState::Kind::idle);
        // Idle alone would not show that no backup was started, so the absence of a running task
        // is checked as well.
        EXPECT_FALSE(model->run().hasRunningTask(id));
        EXPECT_EQ(confirmation(), nullptr);
        // The confirmation was opened through the model and not by a click, yet the focus must
        // still land on Start Backup, the button that stands for the request.
        EXPECT_EQ(QApplication::focusWidget(),
                  static_cast<QWidget *>(button(*p.stateArea(), "Start Backup")))
            << "back on the button that asked";
    }
}

// A confirmation opened by a key from elsewhere (Ctrl+B from another tab) leaves the focus on the
// page's first stop, the card's header: Escape there answers it as its Cancel does, the focus
// staying where it is.
TEST_F(BackupCardPanelTest, EscapeCancelsAConfirmationOpenedWithTheFocusOutsideIt)
{
    const SDCard card = mountCard("M8", "AAAA-00000001");
    showView();
    BackupCardPanel &p = panel();
    const QString id = card.diskUtilUUID;
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), kEventWaitMs));
    ASSERT_NE(button(*p.stateArea(), "Start Backup"), nullptr);
    QWidget *first = KeyboardFocus::tabStops(p).value(0);
    ASSERT_NE(first, nullptr);
    // The case depends on the focus being outside the state area, where the confirmation will
    // appear; otherwise this would repeat the test before it.
    ASSERT_FALSE(p.stateArea()->isAncestorOf(first));
    KeyboardFocus::focus(*first, Qt::ShortcutFocusReason);
    model->backUpSelectedCard();
    ASSERT_EQ(model->cardState(id).kind, CardState::Kind::confirming);
    ASSERT_NE(shown<BackupConfirmation>(*p.stateArea()), nullptr);
    // Made after the confirmation opened, so it records what Escape does and nothing earlier. The
    // empty list at the end means that the focus did not even leave and come back.
    ToldFocus focus;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(model->cardState(id).kind, CardState::Kind::idle);
    EXPECT_EQ(shown<BackupConfirmation>(*p.stateArea()), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_EQ(focus.widgets, QStringList());
}

// The opacity a control is drawn at.
double drawnOpacity(const QWidget *widget)
{
    // A control without an opacity effect is drawn in full, hence 1.0 when there is none.
    const auto *effect = qobject_cast<const QGraphicsOpacityEffect *>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// The one-line texts shown in `scope`.
QStringList lineTexts(const QWidget &scope)
{
    QStringList texts;
    for (const LineText *line : scope.findChildren<LineText *>())
        if (line->isVisibleTo(&scope))
            texts << line->text();
    return texts;
}

TEST_F(BackupCardPanelTest, ConfirmIsDimmedAndDeafUntilSomethingIsSelected)
{
    // An M8 card without locked folders, so that nothing at all can be selected.
    const QString id = "BBBB-00000009";
    // Two folders and no System, unlike the cards that mountCard makes, where the locked folder
    // would keep something selected. The volume is therefore mounted by hand and a rescan asked
    // for.
    tree.writeFile("Bare/Songs/a.m8s", "song a");
    tree.writeFile("Bare/Instruments/lead.m8i", "lead");
    volumes.mount(tree.path("Bare"), "/dev/fake-bare", InjectedVolumes::fatCard(id, "Bare"));
    rescan();
    showView();
    ASSERT_TRUE(waitUntil([&] { return view->cardPanel() && view->cardPanel()->cardID() == id; }));
    BackupCardPanel &p = panel();
    const SDCard card = p.card();
    ASSERT_EQ(card.kind, SDCard::Kind::m8);
    model->run().requestBackup(card);
    ASSERT_TRUE(waitUntil([&] { return model->selection().cardFolders().value(id).size() == 2; }));
    // Both lookups run again at each use and give null when there is no confirmation, since a
    // change of selection may rebuild parts of it.
    const auto confirmation = [&] { return p.stateArea()->findChild<BackupConfirmation *>(); };
    const auto confirm = [&] { return confirmation() ? confirmation()->confirmButton() : nullptr; };

    struct Case {
        const char *what;
        std::function<void()> select;
        bool enabled;
    };
    // Each row starts by clearing the folders, so none depends on the row before. Songs can be
    // picked singly once their folder is deselected, and their list arrives later, hence the
    // waits. The last row must stay one that leaves Confirm enabled, because the code after the
    // loop clicks it.
    const Case cases[] = {
        {"no folder and no song", [&] { model->selection().deselectAllFolders(id); }, false},
        {"one folder",
         [&] {
             model->selection().deselectAllFolders(id);
             model->selection().toggleFolder(id,
                                             model->selection().cardFolders().value(id).first().id);
         },
         true},
        {"songs listed, none picked",
         [&] {
             model->selection().deselectAllFolders(id);
             ASSERT_TRUE(
                 waitUntil([&] { return !model->selection().cardSongs().value(id).isEmpty(); }));
             model->selection().selectNoSongs(id);
         },
         false},
        {"one song picked",
         [&] {
             model->selection().deselectAllFolders(id);
             ASSERT_TRUE(
                 waitUntil([&] { return !model->selection().cardSongs().value(id).isEmpty(); }));
             model->selection().selectNoSongs(id);
             model->selection().toggleSong(id, model->selection().cardSongs().value(id).first().id);
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.select();
        ASSERT_NE(confirm(), nullptr);
        EXPECT_EQ(confirm()->isEnabled(), c.enabled);
        // The dimming is checked apart from the enabled state: a disabled button drawn at full
        // strength would look as though it could be pressed.
        EXPECT_DOUBLE_EQ(drawnOpacity(confirm()), c.enabled ? 1.0 : 0.5);
        // A dimmed Confirm shows and tells why.
        const std::optional<QString> reason =
            c.enabled ? std::nullopt
                      : std::optional(QStringLiteral("Nothing selected to back up."));
        EXPECT_EQ(confirmation()->confirmRefusal(), reason);
        EXPECT_EQ(confirm()->accessibleDescription(), reason.value_or(QString()));
        // For an enabled row the reason is empty, so the line checks that no empty text is shown
        // in its place.
        EXPECT_EQ(lineTexts(*confirmation()).contains(reason.value_or(QString())), !c.enabled);
        if (c.enabled)
            continue;
        // Pressing the disabled button and then running events shows that it is really deaf: the
        // card still confirms and no task was started.
        click(confirm());
        QCoreApplication::processEvents();
        EXPECT_EQ(model->cardState(id).kind, CardState::Kind::confirming);
        EXPECT_FALSE(model->run().hasRunningTask(id));
    }

    // The last case picked a song: now a click starts the backup.
    click(confirm());
    ASSERT_TRUE(
        waitUntil([&] { return model->cardState(id).kind != CardState::Kind::confirming; }));
    ASSERT_TRUE(finishBackup(id));
    EXPECT_EQ(model->cardState(id).kind, CardState::Kind::success);
}

TEST_F(BackupCardPanelTest, BackupRunsToSuccessAndTheRecentListShowsTheVersion)
{
    const SDCard card = mountCard("M8", "AAAA-00000001");
    showView();
    BackupCardPanel &p = panel();
    const QString id = card.diskUtilUUID;
    EXPECT_EQ(p.recentBackups()->rows(), QStringList{"No backups yet"});
    // The panel's first stop is the card's name, which reads its status and facts (a reader
    // speaks a label's name alone).
    const auto firstStop = [&] {
        // The name is read from the first tab stop of the whole view, as a screen reader arriving
        // by keyboard would get it. An empty string stands for no stops.
        const QList<QWidget *> stops = KeyboardFocus::tabStops(*view);
        return stops.isEmpty()
                   ? QString()
                   : QAccessible::queryAccessibleInterface(stops.first())->text(QAccessible::Name);
    };
    ASSERT_TRUE(waitUntil([&] { return firstStop().startsWith("M8, NO BACKUP YET. "); }))
        << firstStop().toStdString();
    EXPECT_TRUE(firstStop().endsWith(" used.")) << firstStop().toStdString();
    EXPECT_TRUE(firstStop().contains(" of ")) << firstStop().toStdString();

    // Holds the run just before rsync so that the progress section can be looked at. Only the
    // first call waits: exchange returns false once, and later calls go straight on, as there is a
    // single release to be had. held is atomic because the hook may run off the main thread.
    std::binary_semaphore release(0);
    std::atomic<bool> held = false;
    beforeRsync = [&](std::stop_token) {
        if (!held.exchange(true))
            release.acquire();
    };
    click(button(*p.stateArea(), "Start Backup"));
    // Confirm is enabled once the card's folders are listed.
    ASSERT_TRUE(
        waitUntil([&] { return model->selection().hasBackupSelection(card.diskUtilUUID); }));
    click(button(*p.stateArea(), "Confirm"));
    ASSERT_TRUE(waitUntil([&] { return model->cardState(id).kind == CardState::Kind::running; }));
    auto *progress = shown<BackupProgressSection>(*p.stateArea());
    ASSERT_NE(progress, nullptr);
    EXPECT_FALSE(p.options()->isVisibleTo(&p));
    ASSERT_TRUE(waitUntil([&] { return !progress->elapsedText().isEmpty(); }));
    EXPECT_EQ(progress->elapsedText(), "0:00");
    // The section follows the injected clock, so 61 seconds pass at once and read as "1:01".
    clock.advance(61s);
    EXPECT_EQ(progress->elapsedText(), "1:01");
    // Output is fed in by hand while rsync is held, then flushed, because lines are gathered and
    // shown in batches. With output just in, the quiet notice must be empty.
    model->run().handleBackupOutput("sending incremental file list", id);
    model->run().flushBackupOutput(id);
    EXPECT_TRUE(progress->quietNotice().isEmpty());
    // Five seconds without another line are enough for the notice to appear.
    clock.advance(5s);
    EXPECT_EQ(progress->quietNotice(), "· READING CARD…");
    EXPECT_TRUE(progress->log()->lines().contains("sending incremental file list"));
    EXPECT_EQ(unreadable(*p.stateArea()), QStringList());

    release.release();
    ASSERT_TRUE(finishBackup(id));
    ASSERT_EQ(model->cardState(id).kind, CardState::Kind::success);
    auto *outcome = shown<OutcomeBanner>(*p.stateArea());
    ASSERT_NE(outcome, nullptr);
    EXPECT_EQ(outcome->primaryButton()->title(), "Close");
    EXPECT_EQ(outcome->reportButton(), nullptr);
    EXPECT_NE(shown<LogView>(*p.stateArea()), nullptr);

    // The list of versions and their sizes arrive separately, the sizes after being measured, so
    // each is waited for.
    ASSERT_TRUE(waitUntil([&] { return p.recentVersions().size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return p.versionSizes().size() == 1; }));
    EXPECT_TRUE(p.recentBackups()->rows().first().startsWith("Today"));
    EXPECT_EQ(p.recentBackups()->badges(), QStringList{"FULL"}); // the card's first backup
    EXPECT_FALSE(p.recentBackups()->legend().isEmpty());
    EXPECT_EQ(p.nextBackupBox()->statusRows().at(1).second, "just now");

    click(outcome->primaryButton());
    EXPECT_EQ(model->cardState(id).kind, CardState::Kind::idle);
    ASSERT_TRUE(waitUntil([&] { return button(*p.stateArea(), "Run Backup") != nullptr; }));
    // The freshness after the backup is worked out in the background; until it is known, the
    // header can't say that the card is up to date.
    ASSERT_TRUE(waitUntil([&] {
        return firstStop().startsWith("M8, UP TO DATE. ") &&
               firstStop().endsWith(" used, last backup just now.");
    })) << firstStop().toStdString();
}

// The confirmation of a card backed up before, with a change since: its two disclosures read as
// expandable buttons named by their headers, pressed open with the change told; the icons beside
// words are decoration; the outcome and its named log read whole.
TEST_F(BackupCardPanelTest, TheConfirmationAndTheOutcomeReadWhole)
{
    const SDCard card = mountCard("M8", "AAAA-00000001");
    showView();
    BackupCardPanel &p = panel();
    const QString id = card.diskUtilUUID;
    const auto backUp = [&](const QString &start) {
        click(button(*p.stateArea(), start));
        ASSERT_TRUE(waitUntil([&] { return model->selection().hasBackupSelection(id); }));
    };
    ASSERT_NO_FATAL_FAILURE(backUpOnceThenChange(p, id));

    backUp("Run Backup");
    // Filled in by the wait below. The disclosures appear when the change counts and the folders
    // are known, and the confirmation may be rebuilt on the way, so the pointer is taken from the
    // poll that found all of them.
    BackupConfirmation *confirmation = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        confirmation = shown<BackupConfirmation>(*p.stateArea());
        return confirmation && confirmation->changeDisclosure() &&
               confirmation->selectionDisclosure();
    }));
    QList<QObject *> stateTold;
    // Collects the widgets whose state change is told to assistive technology. The watcher refers
    // to a local list, so it is taken off again before the test ends.
    M8Accessible::setChangeWatcher([&](QAccessible::Event type, QObject *object) {
        if (type == QAccessible::StateChanged)
            stateTold << object;
    });
    const struct {
        BackupDisclosure *disclosure;
        QString name;
    } disclosures[] = {
        {confirmation->changeDisclosure(), confirmation->changeTexts().join(", ")},
        {confirmation->selectionDisclosure(), confirmation->selectionTitle().value_or("")},
    };
    for (const auto &d : disclosures) {
        SCOPED_TRACE(d.name.toStdString());
        // An empty expected name would match a disclosure that has none, and the comparison below
        // would say nothing.
        ASSERT_FALSE(d.name.isEmpty());
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(d.disclosure);
        EXPECT_EQ(element->role(), QAccessible::Button);
        EXPECT_EQ(element->text(QAccessible::Name), d.name);
        EXPECT_TRUE(element->state().expandable);
        // Expandable and not expanded: collapsed, without a collapsed state a reader would keep
        // past the expansion.
        EXPECT_FALSE(element->state().expanded);
        EXPECT_FALSE(element->state().collapsed);
        ASSERT_EQ(element->childCount(), 1) << "the content alone, not the header's words";
        EXPECT_EQ(element->child(0)->object(), d.disclosure->content());
        // Opened through the accessibility interface, as a screen reader does it, rather than by a
        // click. The widget, the state read back and a single notice must all agree.
        element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(d.disclosure->isExpanded());
        EXPECT_TRUE(element->state().expanded);
        EXPECT_EQ(stateTold.count(d.disclosure), 1);
    }
    M8Accessible::setChangeWatcher({});
    EXPECT_EQ(unreadable(*p.stateArea()), QStringList());

    click(confirmation->confirmButton());
    ASSERT_TRUE(finishBackup(id));
    ASSERT_NE(shown<OutcomeBanner>(*p.stateArea()), nullptr);
    auto *log = shown<LogView>(*p.stateArea());
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(log->textView())->text(QAccessible::Name),
              "Backup log");
    EXPECT_EQ(unreadable(*p.stateArea()), QStringList());
}

// Tab goes through BACKUP as it shows, the confirmation of a card with a change on it: the change
// summary and the folder selection above its buttons before them.
TEST_F(BackupCardPanelTest, TabGoesThroughTheConfirmationAsItShows)
{
    const SDCard card = mountCard("M8", "AAAA-00000001");
    showView();
    BackupCardPanel &p = panel();
    const QString id = card.diskUtilUUID;
    ASSERT_NO_FATAL_FAILURE(backUpOnceThenChange(p, id));
    click(button(*p.stateArea(), "Run Backup"));
    BackupConfirmation *confirmation = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        confirmation = shown<BackupConfirmation>(*p.stateArea());
        return confirmation && confirmation->changeDisclosure() &&
               confirmation->selectionDisclosure() && confirmation->confirmButton()->isEnabled();
    }));
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), kEventWaitMs));
    // Kept alive for the rest of the test, as the round of Tab taken below depends on it.
    const TabsInTreeOrder tabs;
    KeyboardFocus::focus(*confirmation->confirmButton(), Qt::TabFocusReason);
    // The stops in the order that Tab reaches them. againstTheScreen lists where that order
    // departs from the layout, so an empty result means that the two agree.
    const QList<QWidget *> round = tabRound();
    EXPECT_EQ(againstTheScreen(round).join('\n'), "") << "the whole screen";
    QList<QWidget *> stops;
    // Keeps the confirmation's stops in the order met, so that its part of the round can be
    // compared by itself. The names are gathered for the failure messages.
    for (QWidget *stop : round)
        if (confirmation->isAncestorOf(stop))
            stops << stop;
    QStringList names;
    for (QWidget *stop : std::as_const(stops))
        names << stopName(*stop);
    EXPECT_EQ(stops.size(), 5) << names.join(", ").toStdString();
    EXPECT_EQ(againstTheScreen(stops).join('\n'), "");
    EXPECT_EQ(stops.value(0), confirmation->changeDisclosure()) << names.join(", ").toStdString();
}

// Assistive technology reads the confirmation as a question, the way it reads a message box: an
// alert named by where the backup goes, with the rotation note inside it. The outcome is a
// notification once, as the run reaches it; made anew (the tab shown again, a rebuilt step) it
// is shown without being told again.
TEST_F(BackupCardPanelTest, TheQuestionReadsAsAnAlertAndTheOutcomeIsToldOnce)
{
    const SDCard card = mountCard("M8", "AAAA-00000001");
    showView();
    BackupCardPanel &p = panel();
    const QString id = card.diskUtilUUID;
    click(button(*p.stateArea(), "Start Backup"));
    ASSERT_TRUE(waitUntil([&] { return model->selection().hasBackupSelection(id); }));
    auto *confirmation = shown<BackupConfirmation>(*p.stateArea());
    ASSERT_NE(confirmation, nullptr);
    QAccessibleInterface *question = QAccessible::queryAccessibleInterface(confirmation);
    EXPECT_EQ(question->role(), QAccessible::AlertMessage);
    EXPECT_EQ(question->text(QAccessible::Name), confirmation->destinationLine());
    EXPECT_TRUE(confirmation->destinationLine().endsWith('?'));
    QStringList inside;
    // Walks the accessible tree level by level from the question, collecting names. The rotation
    // note must turn up somewhere below it, at whatever depth, to be read along with the question.
    QList<QAccessibleInterface *> pending{question};
    while (!pending.isEmpty()) {
        QAccessibleInterface *element = pending.takeFirst();
        inside << element->text(QAccessible::Name);
        for (int i = 0; i < element->childCount(); ++i)
            pending << element->child(i);
    }
    EXPECT_TRUE(inside.contains("Old backups will be rotated (keep 5)."))
        << inside.join(" | ").toStdString();

    // Each banner as it shows: whether its appearance is told.
    struct Shows : QObject {
        QList<bool> told;
        // Catches the moment a banner shows and notes whether it has the notification role just
        // then, as that role is what makes its appearance announced. Returning false lets the
        // event go on to its widget, so the watching changes nothing.
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Show)
                if (auto *banner = qobject_cast<OutcomeBanner *>(watched))
                    told << (QAccessible::queryAccessibleInterface(banner)->role() ==
                             QAccessible::Notification);
            return false;
        }
    } shows;
    // Installed on the application, because the banner doesn't exist yet and several may be built
    // before the run settles.
    qApp->installEventFilter(&shows);
    click(confirmation->confirmButton());
    ASSERT_TRUE(finishBackup(id));
    ASSERT_EQ(model->cardState(id).kind, CardState::Kind::success);
    ASSERT_TRUE(waitUntil([&] { return shown<LogView>(*panel().stateArea()) != nullptr; }));
    ASSERT_FALSE(shows.told.isEmpty());
    EXPECT_TRUE(shows.told.first());
    // More than one banner may have been shown, but a single one may be told.
    EXPECT_EQ(shows.told.count(true), 1);

    shows.told.clear();
    // A new view over the same model: the card is still at its outcome, so the banner is built
    // again for a result already told.
    showView();
    ASSERT_TRUE(waitUntil([&] { return shown<OutcomeBanner>(*panel().stateArea()) != nullptr; }));
    // Proves that a banner did show to the filter; a count of 0 told ones would otherwise pass
    // with none seen.
    EXPECT_FALSE(shows.told.isEmpty());
    EXPECT_EQ(shows.told.count(true), 0);
    qApp->removeEventFilter(&shows);
}

// A backup by keys of a card with a change since its last backup, the naming prompt showing:
// Return on Run Backup takes the focus to Confirm once and nowhere on the way (not to the
// widgets the steps build and drop, the header's Edit label, Show changes or the prompt); Return
// on Confirm takes it to the run's title, which reads the start and how to reach Cancel (the
// Return held as it repeats, and a second Return, cancel nothing); Tab reaches the run's Cancel,
// named for what it cancels, and the outcome's Close takes the focus when the run ends.
TEST_F(BackupCardPanelTest, TheFocusGoesToConfirmOnceThenToTheOutcome)
{
    const SDCard card = mountCard("M8", "AAAA-00000001");
    showView();
    BackupCardPanel &p = panel();
    const QString id = card.diskUtilUUID;
    ASSERT_NO_FATAL_FAILURE(backUpOnceThenChange(p, id));
    // Marks the card as new so that the naming prompt shows too. It adds stops that the focus
    // might wrongly visit on its way.
    model->setNewCardIDs({id});
    ASSERT_TRUE(p.newCardBanner()->isVisibleTo(&p));
    ASSERT_NE(button(*p.nextBackupBox(), "Show changes"), nullptr);
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), kEventWaitMs));
    M8TextButton *runBackup = button(*p.stateArea(), "Run Backup");
    ASSERT_NE(runBackup, nullptr);
    KeyboardFocus::focus(*runBackup, Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), runBackup);

    // Every widget the focus went to, and whether it showed then.
    struct Move {
        QPointer<QWidget> to;
        QString what;
        bool showing;
    };
    QList<Move> moves;
    const QMetaObject::Connection watch =
        QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget *, QWidget *now) {
            if (now)
                moves.append(
                    {now,
                     QString::fromLatin1(now->metaObject()->className()) + " " + now->objectName(),
                     now->isVisible()});
        });
    // Keeps the backup at the hook before rsync, so that the keys below reach a run that can't
    // finish under them.
    std::binary_semaphore release(0);
    std::atomic<bool> held = false;
    beforeRsync = [&](std::stop_token) {
        if (!held.exchange(true))
            release.acquire();
    };
    // With no widget given, the key goes to whatever has the keyboard focus, which is the thing
    // under test.
    const auto key = [](Qt::Key pressed) {
        QTest::keyClick(static_cast<QWidget *>(nullptr), pressed);
    };

    key(Qt::Key_Return);
    BackupConfirmation *confirmation = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        confirmation = shown<BackupConfirmation>(*p.stateArea());
        return confirmation && confirmation->changeDisclosure() &&
               confirmation->selectionDisclosure() &&
               QApplication::focusWidget() == confirmation->confirmButton();
    }));
    const QPointer<QWidget> confirm = confirmation->confirmButton();
    AnnouncedLines told;
    key(Qt::Key_Return);
    // Once held is true the run is waiting at the hook, and the progress section stays up until
    // the release.
    ASSERT_TRUE(waitUntil([&] { return held.load(); })) << "the run reaches rsync";
    auto *progress = shown<BackupProgressSection>(*p.stateArea());
    ASSERT_NE(progress, nullptr);
    const QPointer<QWidget> title = progress->titleStop();
    const QPointer<QWidget> cancel = progress->cancelButton();
    EXPECT_EQ(QApplication::focusWidget(), title);
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(title);
    // How to stop it is in its name: a reader speaks no description of a label.
    EXPECT_EQ(read->text(QAccessible::Name),
              "Backing up M8… To stop it, Tab past Show only the progress to Cancel Backup.");
    // No group round it reads its words first.
    for (QAccessibleInterface *up = read->parent(); up; up = up->parent())
        EXPECT_FALSE(up->text(QAccessible::Name).startsWith("Backing up"))
            << up->text(QAccessible::Name).toStdString();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(cancel)->text(QAccessible::Name),
              "Cancel Backup");
    EXPECT_EQ(told.take(), QStringList()) << "the focus landing on the title reads the start";
    // The last argument marks the event as an auto-repeat, which a key held down sends. It is
    // built by hand because keyClick sends a fresh press.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r", true);
    QApplication::sendEvent(QApplication::focusWidget(), &repeat);
    QCoreApplication::processEvents();
    EXPECT_EQ(model->cardState(id).kind, CardState::Kind::running);
    // A second Return does not reach Cancel.
    key(Qt::Key_Return);
    EXPECT_EQ(model->cardState(id).kind, CardState::Kind::running);
    EXPECT_EQ(QApplication::focusWidget(), title);
    // Cancel is a deliberate move away: Tab, past the run's other controls.
    int tabs = 0;
    // At most three tabs, so a focus that runs in a circle ends the loop and fails the check after
    // it. The count is kept because the expected number of moves depends on it.
    while (QApplication::focusWidget() != cancel && tabs < 3) {
        key(Qt::Key_Tab);
        ++tabs;
        EXPECT_TRUE(progress->isAncestorOf(QApplication::focusWidget()));
    }
    EXPECT_EQ(QApplication::focusWidget(), cancel);
    EXPECT_EQ(model->cardState(id).kind, CardState::Kind::running);
    release.release();
    ASSERT_TRUE(finishBackup(id));
    OutcomeBanner *outcome = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        outcome = shown<OutcomeBanner>(*p.stateArea());
        return outcome && QApplication::focusWidget() == outcome->primaryButton();
    }));
    // Disconnected once the outcome has the focus, so that the list is complete and does not
    // change while it is read.
    QObject::disconnect(watch);

    QStringList path;
    for (const Move &move : std::as_const(moves))
        path << move.what + (move.showing ? "" : " (not showing)");
    // One move to Confirm, one to the title, one per Tab and one to Close. With two tabs that
    // makes five entries: the title at index 1, Cancel at 3 and Close at 4.
    ASSERT_EQ(moves.size(), 3 + tabs) << path.join(" → ").toStdString();
    EXPECT_EQ(moves[0].to, confirm);
    EXPECT_EQ(moves[1].to, title);
    EXPECT_EQ(moves[1 + tabs].to, cancel);
    EXPECT_EQ(moves[2 + tabs].to, outcome->primaryButton());
    for (const Move &move : std::as_const(moves))
        EXPECT_TRUE(move.showing) << move.what.toStdString();
    EXPECT_EQ(told.take(), QStringList()) << "the focus landing on Close reads the outcome";
    EXPECT_EQ(model->cardState(id).kind, CardState::Kind::success);
    // The focus landing in it reads the outcome: its appearance is not told as well.
    EXPECT_FALSE(outcome->isAnnounced());
}

// A card pulled mid-backup, its files gone with it: its panel stays, the run fails there and its
// failure is told once, in words, by the focus landing on Retry, the one move the focus makes
// without a key; Retry then gives the focus once to the no-card screen's heading.
TEST_F(BackupCardPanelTest, ACardPulledMidBackupIsToldAsTheBackupsFailure)
{
    const SDCard card = mountCard("M8", "AAAA-00000001");
    const QString id = card.diskUtilUUID;
    showView();
    BackupCardPanel &p = panel();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), kEventWaitMs));
    std::binary_semaphore release(0);
    std::atomic<bool> held = false;
    beforeRsync = [&](std::stop_token) {
        if (!held.exchange(true))
            release.acquire();
    };
    const auto key = [](Qt::Key pressed) {
        QTest::keyClick(static_cast<QWidget *>(nullptr), pressed);
    };
    M8TextButton *start = button(*p.stateArea(), "Start Backup");
    ASSERT_NE(start, nullptr);
    KeyboardFocus::focus(*start, Qt::TabFocusReason);
    key(Qt::Key_Return);
    // The focus must have arrived at Confirm before the second Return is sent, or the key would go
    // to another widget.
    ASSERT_TRUE(waitUntil([&] {
        auto *confirmation = shown<BackupConfirmation>(*p.stateArea());
        return confirmation && QApplication::focusWidget() == confirmation->confirmButton();
    }));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return held.load(); })) << "the run reaches rsync";
    auto *progress = shown<BackupProgressSection>(*p.stateArea());
    ASSERT_NE(progress, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), progress->titleStop());

    ToldFocus focus;
    AnnouncedLines told;
    // Listed no more (kept while its backup runs), its files gone with it.
    volumes.unmount(card.mountPath);
    // The card is no longer mounted, but it stays listed while its backup runs, so the panel and
    // the focus have to survive this scan.
    rescan();
    // Renaming the mount folder takes the files away from under rsync, which is still held at the
    // hook and meets the loss when it is released.
    ASSERT_TRUE(QDir().rename(card.mountPath, card.mountPath + "-pulled"));
    release.release();
    ASSERT_TRUE(finishBackup(id));
    ASSERT_EQ(model->cardState(id).kind, CardState::Kind::failed);
    // The next look for cards finds it gone.
    rescan();
    ASSERT_TRUE(waitUntil([&] { return !cards->detectedCard(id); }));
    OutcomeBanner *outcome = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The view is asked for its panel at each poll, because the rescan could have taken the
        // panel away and left this null.
        outcome =
            view->cardPanel() ? shown<OutcomeBanner>(*view->cardPanel()->stateArea()) : nullptr;
        return outcome && QApplication::focusWidget() == outcome->primaryButton();
    }));
    const QPointer<QWidget> retry = outcome->primaryButton();
    // Lets moves still pending happen before they are counted; one that came later would be
    // missed.
    QCoreApplication::processEvents();
    // The list runs from before the pull to the outcome, through two scans and the failure: one
    // entry means that none of them disturbed the focus.
    EXPECT_EQ(focus.widgets, QStringList{"Retry"});
    EXPECT_EQ(told.take(), QStringList()) << "the focus landing on Retry reads the failure";
    QAccessibleInterface *banner = QAccessible::queryAccessibleInterface(outcome);
    EXPECT_EQ(banner->text(QAccessible::Name), model->cardState(id).message);
    EXPECT_FALSE(model->cardState(id).message.isEmpty());
    EXPECT_TRUE(retry->isVisible());

    focus.clear();
    // Return on Retry puts the failed run away. The card is gone, so there is nothing to go back
    // to and the view changes to the no-card screen.
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return view->screen() == BackupView::Screen::noCard; }));
    rescan();
    QCoreApplication::processEvents();
    ASSERT_EQ(focus.widgets.size(), 1) << focus.widgets.join(" → ").toStdString();
    EXPECT_TRUE(focus.widgets[0].startsWith(view->screenTitle() + ". "))
        << focus.widgets[0].toStdString();
    EXPECT_EQ(told.take(), QStringList());
}

// The Next Backup box is a stop that reads its figures and every status row; as the changes'
// count changes, the focus on Show changes stays where it is.
TEST_F(BackupCardPanelTest, TheNextBackupBoxReadsItsFactsAndKeepsTheFocusAsTheyChange)
{
    const SDCard card = mountCard("M8", "AAAA-00000001");
    showView();
    BackupCardPanel &p = panel();
    const QString id = card.diskUtilUUID;
    ASSERT_NO_FATAL_FAILURE(backUpOnceThenChange(p, id));
    NextBackupBox *box = p.nextBackupBox();
    const QList<QWidget *> stops = KeyboardFocus::tabStops(*box);
    ASSERT_EQ(stops.size(), 2);
    EXPECT_EQ(stops[1], box->showChangesButton());
    // Read again at each call, through the stop taken above: the box writes new facts into the
    // same widget rather than replacing it.
    const auto spoken = [&] {
        return QAccessible::queryAccessibleInterface(stops[0])->text(QAccessible::Name);
    };
    // Built from the figures and rows that the box reports, so the check holds for whatever values
    // the card has: every row must be spoken, in order, as "label: value.".
    QString expected = "Next Backup: " + box->figures().first + ", " + box->figures().second + ".";
    for (const auto &[label, value] : box->statusRows())
        expected += " " + label + ": " + value + ".";
    EXPECT_EQ(spoken(), expected);
    EXPECT_TRUE(spoken().contains("Keep: ")) << spoken().toStdString();

    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), kEventWaitMs));
    KeyboardFocus::focus(*box->showChangesButton(), Qt::TabFocusReason);
    QStringList moves;
    const QMetaObject::Connection watch =
        QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget *, QWidget *now) {
            // A loss of focus is recorded too, as "nothing", so even a button hidden and shown
            // again between two events would leave a trace.
            moves << (now ? stopName(*now) : QString("nothing"));
        });
    const QString status = box->statusRows().first().second;
    tree.writeFile(id + "/M8/Songs/b.m8s", "song b");
    model->content().contentMayHaveChanged(id);
    ASSERT_TRUE(waitUntil([&] {
        return model->content().cardFreshness().value(id) == BackupFreshness::changes(1, 1, 0);
    }));
    // Shows that the box did refresh. Without it, the empty list of moves could mean simply that
    // nothing had changed.
    EXPECT_NE(box->statusRows().first().second, status);
    QCoreApplication::processEvents();
    QObject::disconnect(watch);
    EXPECT_EQ(moves, QStringList());
    EXPECT_EQ(QApplication::focusWidget(), box->showChangesButton());
}

// The picker reads as its cards: no nameless stop of its own, its dots pictures beside words.
TEST_F(BackupCardPanelTest, ThePickerReadsAsItsCards)
{
    showView();
    mountCard("M8", "AAAA-00000001");
    mountCard("STICK", "BBBB-00000002", false);
    ASSERT_TRUE(waitUntil([&] { return view->pickerNames().size() == 2; }));
    // Lists the parts that a screen reader could make nothing of; an empty list means that each
    // entry has a name to read.
    EXPECT_EQ(unreadable(*view->picker()), QStringList());
}

TEST_F(BackupCardPanelTest, FailureOffersReportProblemWithCardAndMessage)
{
    const SDCard card = mountCard("M8", "AAAA-00000001");
    std::optional<std::pair<SDCard, QString>> reported;
    showView({.reportProblem = [&](const SDCard &c, const QString &m) { reported.emplace(c, m); }});
    BackupCardPanel &p = panel();
    const QString id = card.diskUtilUUID;
    // Makes the backup location count as unavailable, whatever the disk says. The path set next is
    // one that can't be created by accident.
    model->backupLocationAvailable = [](const QString &) { return false; };
    settings.setBackupBaseDirPath("/nonexistent-drive/Backups");
    click(button(*p.stateArea(), "Start Backup"));
    // Confirm is enabled once the card's folders are listed.
    ASSERT_TRUE(
        waitUntil([&] { return model->selection().hasBackupSelection(card.diskUtilUUID); }));
    click(button(*p.stateArea(), "Confirm"));
    ASSERT_TRUE(waitUntil(
        [&] {
            // The run goes on by the injected clock, so each poll moves it by one flush interval.
            // The wait has a longer limit than usual, as the failure comes after several such
            // steps.
            clock.advance(BackupRun::kOutputFlushInterval);
            return model->cardState(id).kind == CardState::Kind::failed;
        },
        60000));
    auto *outcome = shown<OutcomeBanner>(*p.stateArea());
    ASSERT_NE(outcome, nullptr);
    EXPECT_EQ(outcome->primaryButton()->title(), "Retry");
    // The smaller report button stands on the centre line of its neighbours.
    const auto centreY = [outcome](const QWidget *w) {
        return w->mapTo(outcome, w->rect().center()).y();
    };
    EXPECT_NEAR(centreY(outcome->reportButton()), centreY(outcome->primaryButton()), 1);
    EXPECT_NEAR(centreY(outcome->ejectButton()), centreY(outcome->primaryButton()), 1);
    click(outcome->reportButton());
    ASSERT_TRUE(reported);
    // The report must carry the card and the very message that the panel shows, or a reader of it
    // would see another problem than the user did.
    EXPECT_EQ(reported->first, card);
    EXPECT_EQ(reported->second, model->cardState(id).message);
    EXPECT_FALSE(reported->second.isEmpty());
    click(outcome->primaryButton());
    EXPECT_EQ(model->cardState(id).kind, CardState::Kind::idle); // Retry starts nothing
}

TEST_F(BackupCardPanelTest, ACancelledBackupIsShownAsCancelledNotAsAFailure)
{
    const SDCard card = mountCard("M8", "AAAA-00000001");
    showView({.reportProblem = [](const SDCard &, const QString &) {}});
    BackupCardPanel &p = panel();
    const QString id = card.diskUtilUUID;
    beforeRsync = [](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock guard(mutex);
        // The predicate is always false, so the wait ends by the stop token alone. That makes the
        // cancel arrive while the backup is surely running, and no sleep is needed.
        stopped.wait(guard, stop, [] { return false; }); // held until cancelled
    };
    click(button(*p.stateArea(), "Start Backup"));
    ASSERT_TRUE(
        waitUntil([&] { return model->selection().hasBackupSelection(card.diskUtilUUID); }));
    click(button(*p.stateArea(), "Confirm"));
    ASSERT_TRUE(waitUntil([&] { return model->cardState(id).kind == CardState::Kind::running; }));
    auto *progress = shown<BackupProgressSection>(*p.stateArea());
    ASSERT_NE(progress, nullptr);
    click(progress->cancelButton());
    ASSERT_TRUE(finishBackup(id));

    // The whole state is compared, kind and message, so a cancel reported as a failure with the
    // same words would not pass.
    EXPECT_EQ(model->cardState(id), CardState::cancelled("Backup was cancelled."));
    auto *outcome = shown<OutcomeBanner>(*p.stateArea());
    ASSERT_NE(outcome, nullptr);
    // A cancel is the user's own doing: there is no problem to report and nothing to retry, so the
    // banner offers Close, uses another symbol than the failure's, and the card carries no status
    // badge.
    EXPECT_EQ(outcome->reportButton(), nullptr);
    EXPECT_NE(outcome->symbol(), "xmark.circle.fill");
    EXPECT_EQ(outcome->primaryButton()->title(), "Close");
    EXPECT_EQ(BackupCardTexts::statusBadge(model->cardState(id)), std::nullopt);
    click(outcome->primaryButton());
    EXPECT_EQ(model->cardState(id).kind, CardState::Kind::idle);
}

TEST_F(BackupCardPanelTest, CountdownTicksOnTheClockAndCancelReturnsToIdle)
{
    const SDCard card = mountCard("M8", "AAAA-00000001");
    settings.setAutoBackupDelaySeconds(10);
    showView();
    BackupCardPanel &p = panel();
    model->run().startAutoBackupCountdown(card);
    ASSERT_EQ(model->cardState(card.diskUtilUUID).kind, CardState::Kind::autoBackupCountdown);
    auto *countdown = shown<BackupCountdownSection>(*p.stateArea());
    ASSERT_NE(countdown, nullptr);
    EXPECT_EQ(countdown->text(), "Auto-backup starting in 10s…");
    // Moves to a point between two ticks, where rounding shows.
    clock.advance(1800ms);
    EXPECT_EQ(countdown->text(), "Auto-backup starting in 9s…"); // 8.5 s left, rounded up
    // The fraction of the countdown still to go: 10 s less 1.8 s leaves 8.2 s, and 8.2 / 10 =
    // 0.82. The text gives the same 8.2 s rounded up to 9.
    EXPECT_NEAR(*countdown->remaining(), 0.82, 1e-9);
    click(countdown->cancelButton());
    EXPECT_EQ(model->cardState(card.diskUtilUUID).kind, CardState::Kind::idle);
}

// An auto-backup by a card's arrival takes no focus: the countdown tells the seconds left and how
// to stop it once, not at every tick; the backup's start is told once more as it begins, with
// how to stop it, the focus still where it was.
TEST_F(BackupCardPanelTest, TheCountdownTakesNoFocusAndIsToldOnceThenTheStart)
{
    mountCard("M8", "AAAA-00000001");
    settings.setAutoBackupDelaySeconds(5);
    settings.setAutoBackupOnConnect(true);
    showView();
    BackupCardPanel *first = &panel();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), kEventWaitMs));
    ASSERT_TRUE(waitUntil([&] { return button(*first->stateArea(), "Start Backup"); }));
    // Held as a QPointer because the arriving card replaces the panel that this button belongs to.
    const QPointer<QWidget> before = button(*first->stateArea(), "Start Backup");
    KeyboardFocus::focus(*before, Qt::TabFocusReason);

    AnnouncedLines told;
    ToldFocus focus;
    // From here on the model listens for mounts. The first card was mounted before that, so it
    // starts no countdown of its own.
    model->observeVolumes();
    // The second card is put together by hand so that its arrival comes through the mount signal
    // raised below, the path that starts an auto-backup.
    const QString id = "BBBB-00000002";
    const QString path = tree.mkdir(id + "/GROOVEBOX");
    // A length of 10 takes in the terminating zero after the nine letters of the text.
    tree.writeFile(id + "/GROOVEBOX/System/STARTUP.m8s", QByteArray("M8VERSION", 10));
    tree.writeFile(id + "/GROOVEBOX/Songs/a.m8s", "song a");
    volumes.mount(path, "/dev/fake-" + id, InjectedVolumes::fatCard(id, "GROOVEBOX"));
    Q_EMIT VolumeEvents::instance().didMount(path);
    ASSERT_TRUE(waitUntil(
        [&] { return model->cardState(id).kind == CardState::Kind::autoBackupCountdown; }));
    BackupCountdownSection *countdown = nullptr;
    // Waits for the view to change to the new card and then for its countdown; the panel may be
    // missing or still be the old card's on an early poll.
    ASSERT_TRUE(waitUntil([&] {
        countdown = view->cardPanel() && view->cardPanel()->cardID() == id
                        ? shown<BackupCountdownSection>(*view->cardPanel()->stateArea())
                        : nullptr;
        return countdown != nullptr;
    }));
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(countdown->cancelButton())->text(QAccessible::Name),
        "Cancel Auto-backup");
    EXPECT_EQ(told.take(),
              QStringList{"Auto-backup starting in 5 seconds. Press Cancel to stop it."});
    // Its bar is not read: a reader would hear its percentage ("99 percent") at each tick.
    QStringList bars;
    // A std::function, since the lambda has to call itself to go down through the children.
    const std::function<void(QAccessibleInterface *)> findBars = [&](QAccessibleInterface *at) {
        if (at->role() == QAccessible::ProgressBar)
            bars << at->text(QAccessible::Name);
        for (int i = 0; i < at->childCount(); ++i)
            findBars(at->child(i));
    };
    findBars(QAccessible::queryAccessibleInterface(countdown));
    EXPECT_EQ(bars, QStringList());
    // Four ticks change the shown text from 4s to 1s. The check after the loop shows that none of
    // them was announced.
    for (int second = 4; second > 0; --second) {
        clock.advance(1s);
        EXPECT_EQ(countdown->text(), QString("Auto-backup starting in %1s…").arg(second));
    }
    EXPECT_EQ(told.take(), QStringList());

    // The fifth second ends the countdown and the backup starts by itself, with one announcement
    // of its own.
    clock.advance(1s);
    BackupProgressSection *progress = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        progress = shown<BackupProgressSection>(*view->cardPanel()->stateArea());
        return progress != nullptr;
    }));
    EXPECT_EQ(told.take(), QStringList{"Backing up GROOVEBOX… To stop it, press Cancel Backup."});
    ASSERT_TRUE(finishBackup(id));
    QCoreApplication::processEvents();
    EXPECT_FALSE(focus.widgets.contains("Cancel Auto-backup"))
        << focus.widgets.join(" → ").toStdString();
    EXPECT_FALSE(focus.widgets.contains("Cancel Backup"))
        << focus.widgets.join(" → ").toStdString();
    EXPECT_NE(QApplication::focusWidget(), progress->cancelButton());
}

TEST_F(BackupCardPanelTest, SelectionListLocksLoadsSongsAndNotesSamples)
{
    const SDCard card = mountCard("M8", "AAAA-00000001");
    const QString id = card.diskUtilUUID;
    showView();
    BackupCardPanel &p = panel();
    model->run().requestBackup(card);
    // Songs, Samples and the locked System folder must be listed before the selection list is
    // built from them.
    ASSERT_TRUE(waitUntil([&] { return model->selection().cardFolders().value(id).size() == 3; }));
    FolderSelectionList list(p);
    // Locked may mean that the toggle is disabled or the row round it; either is enough to keep
    // the user from changing it.
    EXPECT_FALSE(list.folderToggle("System")->isEnabled() &&
                 list.folderToggle("System")->parentWidget()->isEnabled());
    EXPECT_EQ(list.songCountText(), std::nullopt); // "Songs" is selected

    click(list.noFoldersButton());
    EXPECT_TRUE(
        model->selection().cardFolders().value(id).constLast().selected); // System is locked
    // The songs are loaded once their folder is no longer selected as a whole, so the count
    // appears late, with every song picked at first.
    ASSERT_TRUE(waitUntil([&] { return list.songCountText() == "1 of 1"; }));
    ASSERT_NE(list.songToggle("a"), nullptr);
    click(list.noSongsButton());
    EXPECT_EQ(list.songCountText(), "0 of 1");
    // With the whole Songs folder selected again there is nothing to pick singly, and the count
    // goes away.
    click(list.allFoldersButton());
    EXPECT_EQ(list.songCountText(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return model->selection().folderSizesLoaded().contains(id); }));
    EXPECT_TRUE(list.folderSizeText("Samples").has_value());
}

TEST_F(BackupCardPanelTest, RecentVersionsMeasureTheNewestTenAndDropStaleResults)
{
    const SDCard card = mountCard("M8", "AAAA-00000001");
    const QString set = card.setFolderName();
    // Twelve versions, dated 1 to 12 January, with files of 100 to 111 bytes. The differing sizes
    // tell which version a figure belongs to: the newest, first in the list, must measure 111.
    for (int i = 0; i < 12; ++i)
        tree.writeFile(QStringLiteral("Backups/%1/backup-2026-01-%2-120000/f.bin")
                           .arg(set)
                           .arg(i + 1, 2, 10, QLatin1Char('0')),
                       QByteArray(100 + i, 'x'));
    showView();
    BackupCardPanel &p = panel();
    ASSERT_TRUE(waitUntil([&] { return p.versionSizes().size() == 10; }));
    EXPECT_EQ(p.recentVersions().size(), 12);
    EXPECT_EQ(p.versionSizes().value(p.recentVersions().first().url), 111);
    // All twelve are listed but the oldest falls outside the ten that are measured, so it has no
    // size at all rather than a size of 0.
    EXPECT_FALSE(p.versionSizes().contains(p.recentVersions().last().url));

    tree.writeFile(QStringLiteral("Backups/%1/backup-2026-02-01-120000/f.bin").arg(set), "abc");
    AppNotifications::postBackupsDidChange(settings.backupBaseURL());
    // The new version pushes an older one out of the measured ten: 13 listed, still 10 sizes, with
    // the newest now the 3 bytes of "abc".
    ASSERT_TRUE(waitUntil(
        [&] { return p.recentVersions().size() == 13 && p.versionSizes().size() == 10; }));
    EXPECT_EQ(p.versionSizes().value(p.recentVersions().first().url), 3);

    // A base-folder change while sizes are measured: the old result is dropped.
    view.reset();
    // The latch tells the test that measuring the old folder has begun; the semaphore keeps it
    // from ending until the base folder has changed.
    std::latch measuring(1);
    std::binary_semaphore proceed(0);
    const QString oldBase = settings.backupBaseURL();
    showView({.measureSizes = [&](const QList<BackupVersion> &versions, std::stop_token) {
        // Blocks for versions of the old base alone, so the measurement of the new one can go
        // through and give its result.
        if (versions.first().url.startsWith(oldBase)) {
            measuring.count_down();
            proceed.acquire();
        }
        return QHash<QString, qint64>{{versions.first().url, 1}};
    }});
    // Polled rather than waited on: blocking here would stop the event loop that the panel needs
    // to start measuring.
    ASSERT_TRUE(waitUntil([&] { return measuring.try_wait(); }));
    const QString newBase = tree.mkdir("Other");
    tree.writeFile(QStringLiteral("Other/%1/backup-2026-03-01-120000/f.bin").arg(set), "x");
    // The change comes first and the release after it, so the old result is sure to arrive when it
    // no longer applies.
    settings.setBackupBaseDirPath(newBase);
    proceed.release();
    BackupCardPanel &fresh = panel();
    ASSERT_TRUE(waitUntil([&] { return fresh.versionSizes().size() == 1; }));
    EXPECT_EQ(fresh.recentVersions().size(), 1);
    // The single size belongs to the new base. A late result taken over by mistake would bring a
    // key that starts with the old path.
    EXPECT_TRUE(fresh.versionSizes().constBegin().key().startsWith(newBase));
}

TEST_F(BackupCardPanelTest, TheFirmwareBannerAndLineComeFromTheHooksAndMayAskForABackup)
{
    const SDCard card = mountCard("M8", "AAAA-00000009");
    std::function<void()> requestBackup;
    QStringList madeFor;
    QWidget *line = nullptr;
    // Each hook returns a widget that the panel places. The request callback is kept so that the
    // test can call it later, as a banner's button would.
    showView({.firmwareBanner =
                  [&](const SDCard &c, std::function<void()> request) {
                      madeFor << "banner " + c.diskUtilUUID;
                      requestBackup = std::move(request);
                      return new QWidget;
                  },
              .firmwareLine =
                  [&](const SDCard &c) {
                      madeFor << "line " + c.diskUtilUUID;
                      line = new QWidget;
                      return line;
                  }});
    panel();
    // One call per hook for the card, the line before the banner; building the panel's parts twice
    // would show here as extra entries.
    EXPECT_EQ(madeFor, (QStringList{"line AAAA-00000009", "banner AAAA-00000009"}));
    // The line closes the card's details panel.
    QWidget *details = line ? line->parentWidget() : nullptr;
    ASSERT_TRUE(details);
    // Climbs from the line to the LCD panel that encloses it; the loop ends at null if there is
    // none, and the check after it fails.
    QWidget *lcd = details;
    while (lcd && !qobject_cast<M8LCDPanel *>(lcd))
        lcd = lcd->parentWidget();
    EXPECT_TRUE(lcd);
    auto *column = qobject_cast<QVBoxLayout *>(details->layout());
    ASSERT_TRUE(column);
    // Last in its column, so rows added to the details have to go in before it.
    EXPECT_EQ(column->indexOf(line), column->count() - 1);
    ASSERT_TRUE(requestBackup);
    // Asking from the banner opens the confirmation like Start Backup does; it does not start
    // copying at once.
    requestBackup();
    EXPECT_EQ(model->cardState(card.diskUtilUUID).kind, CardState::Kind::confirming);
}

} // namespace
} // namespace quillo::test
