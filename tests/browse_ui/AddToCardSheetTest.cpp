/*
 * Drives the sheet that adds audio files to a card, from the first scan through planning and
 * running to the finished list, against a scripted service. A test scripts the service first and
 * opens the sheet afterwards, because showing it starts the scan. The phase of the sheet's model
 * then tells when background work has arrived, and the checks compare the visible texts, the
 * buttons and the service's call counts. Closed gates hold a scan or a run midway so that passing
 * states can be examined. Work is settled before a test claims that something did not happen.
 */
#include "browse/ui/AddToCardSheet.h"

#include "browse/AddToCardRig.h"
#include "core/ModelWorkers.h"
#include "design/components/M8Dropdown.h"
#include "design/components/M8DropdownButton.h"
#include "design/components/M8FieldFrame.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PressableButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8ProgressBar.h"
#include "design/components/M8TextField.h"
#include "edits/ui/staging/SampleFolderPicker.h"
#include "edits/ui/staging/StagingFormatNote.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using HandlingKind = MacAddService::Handling::Kind;
using Phase = AddToCardViewModel::Phase;
using test::ScriptedAddService;
using test::waitUntil;

// The reserve that has to stay free beyond the staged size, in binary units, while the sheet
// prints sizes in decimal MB: 1'048'576 bytes reads as "1.0 MB".
constexpr qint64 kMiB = 1'048'576;
const QString kHint =
    QStringLiteral("Files keep their folders below it. Names the card cannot take are cleaned.");
// Holds the card name that open() gives the sheet, so the two literals have to change together.
const QString kPending = QStringLiteral("They are pending for M8 Groovebox. Apply them in "
                                        "RESTORE › PENDING EDITS when the card is connected.");

class AddToCardSheetTest : public ::testing::Test, protected test::AddToCardFixture
{
protected:
    // The sheet for the card "M8 Groovebox", shown; ready unless the scan is held.
    std::unique_ptr<AddToCardSheet> open(const QList<MacAddService::ProbedItem> &items,
                                         std::optional<int> count = {})
    {
        // The script has to be in place before show(), which sets off the reading. A count given
        // here stands apart from the items, so a large find can be reported without building its
        // files.
        service.find(items, count);
        auto sheet = std::make_unique<AddToCardSheet>(model(), QStringLiteral("M8 Groovebox"));
        sheet->show();
        return sheet;
    }

    std::unique_ptr<AddToCardSheet> openReady(const QList<MacAddService::ProbedItem> &items,
                                              std::optional<int> count = {})
    {
        auto sheet = open(items, count);
        // An EXPECT, since gtest's ASSERT macros need a function returning void. After a timeout
        // the sheet is still returned, and the caller's own checks run on a sheet that is not
        // ready.
        EXPECT_TRUE(waitUntil([&] { return sheet->model().phase() == Phase::ready; }));
        return sheet;
    }

    static QList<MacAddService::ProbedItem> copies(int count)
    {
        QList<MacAddService::ProbedItem> items;
        // The index keeps the names distinct, s0.wav, s1.wav and so on, which lets a test script a
        // failure for a single one of them.
        for (int i = 0; i < count; ++i)
            items.append(ScriptedAddService::item(QStringLiteral("s%1.wav").arg(i)));
        return items;
    }

    // isVisibleTo() asks whether the widget would show if its window did, so a button hidden by
    // the sheet is told apart from one whose window is merely hidden.
    static bool shown(const QWidget *widget) { return widget->isVisibleTo(widget->window()); }

    // Lets every task end and hand back its result: a scan or plan not begun by then never was.
    static void settleWork()
    {
        // A failed ASSERT leaves just this helper, not the test that called it. Callers therefore
        // wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
        // Finished tasks may have posted their results to this thread as events; they take effect
        // once those are processed.
        QCoreApplication::processEvents();
    }
};

// The most opaque pixel of a widget drawn on a transparent ground.
int maxAlpha(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before drawing. Rendering with
    // DrawChildren alone leaves out the window background, which would otherwise make the ground
    // opaque and the result 255 for any widget.
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            most = std::max(most, qAlpha(image.pixel(x, y)));
    return most;
}

TEST_F(AddToCardSheetTest, ReadsTheFilesOnceWhenShown)
{
    // Closed before the sheet opens, so the scan cannot end while the reading state is being
    // checked.
    service.scanGate.close();
    auto sheet = open({ScriptedAddService::item("kick.wav")});
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_GE(sheet->minimumWidth(), 560);
    EXPECT_GE(sheet->minimumHeight(), 440);
    ASSERT_EQ(sheet->findChildren<StagingFormatNote *>().size(), 1);
    EXPECT_EQ(sheet->findChildren<StagingFormatNote *>().first()->text(),
              "Written for the M8 as 44.1 kHz · 16-bit WAV");
    EXPECT_EQ(sheet->bodyTexts(), QStringList{"READING FILES…"});
    EXPECT_TRUE(shown(sheet->cancelButton()));
    EXPECT_TRUE(shown(sheet->addButton()));
    EXPECT_EQ(sheet->addButton()->title(), "ADD 0 FILES");
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    EXPECT_FALSE(shown(sheet->doneButton()));

    // Shown again while reading: read once all the same.
    sheet->hide();
    sheet->show();
    service.scanGate.open();
    ASSERT_TRUE(waitUntil([&] { return sheet->model().phase() == Phase::ready; }));
    sheet->hide();
    sheet->show();
    // A second scan would start in the background, so the count is read after pending work has
    // ended. Read at once, it could still be 1 with another scan on its way.
    ASSERT_NO_FATAL_FAILURE(settleWork());
    EXPECT_EQ(service.scans, 1);
}

TEST_F(AddToCardSheetTest, ReadyBodyShowsThePlanItsFiguresAndEachFile)
{
    // The two numbers are the source size and the staged size. The accepted files give 1'000'000 +
    // 2'000'000 = 3.0 MB and 1'100'000 + 2'200'000 = 3.3 MB, while the refused one stays out of
    // FILES: 2 and out of the button's count.
    auto convert =
        ScriptedAddService::item("Loops/break.aif", HandlingKind::convert, 2'000'000, 2'200'000);
    // Both flags add a remark to this file's line, joined to CONVERTED with " · " in the order
    // loop, then clipping.
    convert.second.handling.pingPongLoop = true;
    convert.second.clipsOverFullScale = true;
    service.listed = {"/Samples", "/Samples/Kits"};
    auto sheet =
        openReady({ScriptedAddService::item("kick.wav", HandlingKind::copy, 1'000'000, 1'100'000),
                   convert, ScriptedAddService::item("pad.m4a", HandlingKind::refuse, 500)});
    EXPECT_EQ(
        sheet->bodyTexts(),
        (QStringList{"FOLDER ON THE CARD", kHint, "FILES: 2", "SIZE: 3.0 MB",
                     "COPIED AS THEY ARE: 1", "CONVERTED: 1", "STAGED SIZE: ≈ 3.3 MB",
                     "FREE ON BACKUP DRIVE: —", "FILES", "kick.wav", "→ /Samples/My Drums/kick.wav",
                     "COPIED AS IT IS", "Loops/break.aif", "→ /Samples/My Drums/Loops/break.wav",
                     "CONVERTED · PING-PONG LOOP PLAYS FORWARD · PEAKS OVER 0 DBFS CLIPPED",
                     "pad.m4a", "NOT ADDED", "UNSUPPORTED FORMAT"}));
    // /Samples/My Drums is not among the listed folders; the picker offers it all the same because
    // it is the proposed destination, and it starts out selected.
    EXPECT_EQ(sheet->picker()->folders(),
              (QStringList{"/Samples", "/Samples/Kits", "/Samples/My Drums"}));
    EXPECT_EQ(sheet->picker()->dropdown()->selectedLabel(), "/Samples/My Drums");
    EXPECT_EQ(sheet->addButton()->title(), "ADD 2 FILES");
    EXPECT_TRUE(sheet->addButton()->isEnabled());
}

TEST_F(AddToCardSheetTest, AtMostTwoHundredFilesAtATime)
{
    // 200 is the last count taken and 201 the first refused, so the two sheets pin both sides of
    // the limit.
    auto at = openReady(copies(200));
    EXPECT_TRUE(at->bodyTexts().contains("FILES: 200"));
    EXPECT_EQ(at->addButton()->title(), "ADD 200 FILES");
    EXPECT_TRUE(at->addButton()->isEnabled());

    // No items come with the count: the message has to follow from the number alone. The model
    // still reaches ready, but the body is that single line and nothing can be added.
    auto over = openReady({}, 201);
    EXPECT_EQ(over->bodyTexts(), QStringList{"201 FILES — ADD AT MOST 200 AT A TIME"});
    EXPECT_EQ(over->addButton()->title(), "ADD 0 FILES");
    EXPECT_FALSE(over->addButton()->isEnabled());
}

TEST_F(AddToCardSheetTest, TheButtonCountsAcceptedFilesAndDimsWhenItCannotStart)
{
    // The title counts accepted files, not found ones: a single refused file gives "ADD 0 FILES",
    // just as an empty find does. One file takes the singular.
    const struct {
        const char *name;
        QList<MacAddService::ProbedItem> items;
        QString title;
        bool enabled;
    } cases[] = {
        {"one", {ScriptedAddService::item("a.wav")}, "ADD 1 FILE", true},
        {"two", copies(2), "ADD 2 FILES", true},
        {"none accepted",
         {ScriptedAddService::item("a.m4a", HandlingKind::refuse)},
         "ADD 0 FILES",
         false},
        {"none found", {}, "ADD 0 FILES", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = openReady(c.items);
        M8PrimaryButton &add = *sheet->addButton();
        EXPECT_EQ(add.title(), c.title);
        EXPECT_EQ(add.isEnabled(), c.enabled);
        if (c.enabled)
            continue;
        // The same button is measured disabled and then enabled, so the ratio does not depend on
        // its colours. The tolerance of 3 alpha steps out of 255 absorbs rounding. Enabling it by
        // hand touches the widget alone, not the model.
        const int dimmed = maxAlpha(add);
        add.setEnabled(true);
        EXPECT_NEAR(dimmed, maxAlpha(add) * M8PressableButton::kDisabledOpacity, 3);
    }
    // contains() compares whole entries, so "FILES" here means the heading above the file rows and
    // would not match a figure such as "FILES: 2".
    auto empty = openReady({});
    EXPECT_TRUE(empty->bodyTexts().contains("NO AUDIO FILES HERE"));
    EXPECT_FALSE(empty->bodyTexts().contains("FILES"));
}

TEST_F(AddToCardSheetTest, NotEnoughSpaceUnlessMoreThanOneMiBStaysFree)
{
    // Free space must exceed the staged size plus 1 MiB. With 1100 bytes staged the limit is
    // 1'049'676: exactly that warns, 1'049'677 does not, and both print as "1.0 MB". Unknown space
    // never warns in these cases. With nothing accepted the limit is 1'048'576 itself, which warns
    // too.
    const struct {
        const char *name;
        QList<MacAddService::ProbedItem> items;
        std::optional<qint64> available;
        QString free;
        bool warned;
    } cases[] = {
        {"exactly staged + 1 MiB",
         {ScriptedAddService::item("a.wav")},
         1100 + kMiB,
         "1.0 MB",
         true},
        {"one byte more", {ScriptedAddService::item("a.wav")}, 1100 + kMiB + 1, "1.0 MB", false},
        {"unknown", {ScriptedAddService::item("a.wav")}, std::nullopt, "—", false},
        {"nothing accepted, 1 MiB free",
         {ScriptedAddService::item("a.m4a", HandlingKind::refuse)},
         kMiB,
         "1.0 MB",
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the sheet opens, so that this case's plan is made with its own figure.
        service.available = c.available;
        auto sheet = openReady(c.items);
        const QStringList texts = sheet->bodyTexts();
        EXPECT_TRUE(texts.contains("FREE ON BACKUP DRIVE: " + c.free));
        EXPECT_EQ(texts.contains("NOT ENOUGH SPACE ON THE BACKUP DRIVE"), c.warned);
        // Two conditions have to hold: no warning and at least one accepted file. The last case
        // fails both.
        EXPECT_EQ(sheet->addButton()->isEnabled(),
                  !c.warned && !sheet->model().acceptedFiles().isEmpty());
    }
}

TEST_F(AddToCardSheetTest, AProblemIsShownAsItIs)
{
    // The model still reaches ready with this failure, and the message must appear as an entry of
    // its own, unchanged down to the typographic apostrophes.
    service.takenFailure = "The data couldn’t be read because it isn’t in the correct format.";
    auto sheet = openReady({ScriptedAddService::item("a.wav")});
    EXPECT_TRUE(sheet->bodyTexts().contains(*service.takenFailure));
    EXPECT_FALSE(sheet->addButton()->isEnabled());
}

TEST_F(AddToCardSheetTest, AnotherFolderReplansAndTheSameOneDoesNot)
{
    service.listed = {"/Samples", "/Samples/Kits"};
    auto sheet = openReady({ScriptedAddService::item("kick.wav")});
    // Opening the sheet accounts for this first plan; the later counts build on it.
    EXPECT_EQ(service.plans, 1);
    // The signal is emitted directly in place of a click in the list. The path is the one already
    // selected, so the count must stay at 1 even after the work has settled.
    Q_EMIT sheet->picker()->dropdown()->selectionPicked(QStringLiteral("/Samples/My Drums"));
    ASSERT_NO_FATAL_FAILURE(settleWork());
    EXPECT_EQ(service.plans, 1);

    Q_EMIT sheet->picker()->dropdown()->selectionPicked(QStringLiteral("/Samples/Kits"));
    // Waits for the new destination in the body, which shows that the plan was made and also
    // reached the sheet.
    ASSERT_TRUE(waitUntil([&] { return sheet->bodyTexts().contains("→ /Samples/Kits/kick.wav"); }));
    EXPECT_EQ(service.plans, 2);
    EXPECT_EQ(sheet->model().baseFolder(), "/Samples/Kits");

    // A new folder inside the chosen one, through the picker's row.
    sheet->picker()->choose(SampleFolderPicker::kNewFolderValue);
    QTest::keyClicks(sheet->picker()->nameField()->field()->input(), "808");
    QTest::mouseClick(sheet->picker()->addButton(), Qt::LeftButton);
    ASSERT_TRUE(
        waitUntil([&] { return sheet->bodyTexts().contains("→ /Samples/Kits/808/kick.wav"); }));
    EXPECT_EQ(service.plans, 3);
    EXPECT_TRUE(sheet->addButton()->isEnabled());
}

TEST_F(AddToCardSheetTest, RunningShowsProgressAndOnlyCancelWhichStopsTheRun)
{
    auto sheet = openReady(copies(4));
    // The closed gate with openFiles at 2 lets two files through and holds the run before the
    // third. Both are set before the click, since the run starts there.
    service.runGate.close();
    service.openFiles = 2;
    QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    // No wait in between: the phase has to change within the click itself, or a second click could
    // start another run.
    ASSERT_EQ(sheet->model().phase(), Phase::running);
    EXPECT_EQ(sheet->bodyTexts(),
              (QStringList{"ADDING 0 OF 4…", "CANCEL stops after the file being added now."}));
    EXPECT_EQ(sheet->progressBar()->percent(), 0.0);
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    EXPECT_TRUE(shown(sheet->progressBar()));
    EXPECT_TRUE(shown(sheet->cancelButton()));
    EXPECT_FALSE(shown(sheet->addButton()));
    EXPECT_FALSE(shown(sheet->doneButton()));

    // Two files go through, then the run waits before the third.
    ASSERT_TRUE(waitUntil([&] { return sheet->model().done() == 2; }));
    EXPECT_TRUE(sheet->bodyTexts().contains("ADDING 2 OF 4…"));
    EXPECT_DOUBLE_EQ(sheet->progressBar()->percent(), 0.5);

    // Nothing closes the sheet now.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    // close() returns false when the widget ignores the close event, so the refusal is checked as
    // well as the sheet still being visible.
    EXPECT_FALSE(sheet->close());
    EXPECT_TRUE(sheet->isVisible());

    // During a run this button requests a stop and leaves the sheet open. The request comes before
    // the gate opens; the other way round, the third file could still be added and the headline
    // would no longer say 2.
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet->model().cancelRequested());
    EXPECT_TRUE(sheet->isVisible());
    service.runGate.open();
    ASSERT_TRUE(waitUntil([&] { return sheet->model().phase() == Phase::finished; }));
    EXPECT_EQ(sheet->bodyTexts().first(), "CANCELLED — 2 ADDED");
    // Files the cancelled run never reached are not failures, so no such list appears.
    EXPECT_FALSE(sheet->bodyTexts().contains("NOT ADDED"));
}

TEST_F(AddToCardSheetTest, FinishedListsWhatWasNotAddedAndDoneCloses)
{
    // Of five files, s2.wav fails during the run and the pad is refused beforehand, which leaves 3
    // added and 2 not added. The list names the run's failure first and then the refused file,
    // each with its reason.
    QList<MacAddService::ProbedItem> items = copies(4);
    items.append(ScriptedAddService::item("Pads/pad.m4a", HandlingKind::refuse));
    service.runFailures = {{"s2.wav", "No space left on device"}};
    auto sheet = openReady(items);
    QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet->model().phase() == Phase::finished; }));
    EXPECT_EQ(sheet->bodyTexts(),
              (QStringList{"3 ADDED · 2 NOT ADDED", kPending, "NOT ADDED", "s2.wav",
                           "No space left on device", "Pads/pad.m4a", "UNSUPPORTED FORMAT"}));
    EXPECT_FALSE(shown(sheet->cancelButton()));
    EXPECT_FALSE(shown(sheet->addButton()));
    EXPECT_TRUE(shown(sheet->doneButton()));
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(AddToCardSheetTest, HeadlinesAndTextsAreBuiltFromTheirPieces)
{
    // The text builders are static, so they are checked without a sheet. A missing outcome reads
    // as nothing added, and numbers such as 1234 carry no group separator.
    MacAddService::Outcome cancelled;
    cancelled.added = 2;
    cancelled.cancelled = true;
    EXPECT_EQ(AddToCardSheet::headline(cancelled), "CANCELLED — 2 ADDED");
    EXPECT_EQ(AddToCardSheet::headline(std::nullopt), "0 ADDED");
    EXPECT_EQ(AddToCardSheet::runningText(1234, 2000), "ADDING 1234 OF 2000…");
    EXPECT_EQ(AddToCardSheet::overLimitText(1500), "1500 FILES — ADD AT MOST 200 AT A TIME");
}

TEST_F(AddToCardSheetTest, EscapeCancelsTheSheetBeforeTheRun)
{
    service.scanGate.close();
    auto preparing = open({ScriptedAddService::item("a.wav")});
    QTest::keyClick(preparing.get(), Qt::Key_Escape);
    EXPECT_FALSE(preparing->isVisible());
    EXPECT_EQ(preparing->result(), QDialog::Rejected);
    // Lets the held scan end and allows the next sheet to be read; with the gate closed
    // openReady() would time out.
    service.scanGate.open();

    auto ready = openReady({ScriptedAddService::item("a.wav")});
    QTest::mouseClick(ready->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(ready->isVisible());
    // Covers both sheets above: neither leaving by Escape nor by the button staged a row.
    EXPECT_EQ(service.asked().addedRows.size(), 0);

    // The keys go back to the window the sheet came from.
    QWidget window;
    window.show();
    service.find({ScriptedAddService::item("a.wav")});
    // The parent window owns this sheet and deletes it at the end of the test, hence the plain
    // pointer.
    auto *over = new AddToCardSheet(model(), QStringLiteral("M8 Groovebox"), &window);
    over->open();
    QApplication::setActiveWindow(over);
    // Activation may arrive later through the event loop. Escape is sent once the sheet is active,
    // so that the last check sees a real return to the window.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == over; }));
    QTest::keyClick(over, Qt::Key_Escape);
    EXPECT_FALSE(over->isVisible());
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &window; }));
}

TEST_F(AddToCardSheetTest, EveryControlIsReachedByTabAndNamed)
{
    auto sheet = openReady({ScriptedAddService::item("a.wav")});
    // Opens the naming row, whose field and two buttons are hidden otherwise and would be missing
    // from the tab chain.
    sheet->picker()->choose(SampleFolderPicker::kNewFolderValue);
    QApplication::setActiveWindow(sheet.get());
    QWidget *dropdown = sheet->picker()->dropdown()->field();
    dropdown->setFocus(Qt::TabFocusReason);
    QList<QWidget *> reached;
    // Walks on until focus lands on a widget already visited, which is a full round or a stuck
    // focus. The cap of 20 steps ends the loop if neither happens.
    for (int step = 0; step < 20 && !reached.contains(QApplication::focusWidget()); ++step) {
        reached << QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (QWidget *expected : std::initializer_list<QWidget *>{
             dropdown, sheet->picker()->nameField()->field()->input(), sheet->picker()->addButton(),
             sheet->picker()->cancelButton(), sheet->cancelButton(), sheet->addButton()})
        EXPECT_TRUE(reached.contains(expected)) << expected->metaObject()->className();
    // The dropdown's button is read as the dropdown itself.
    const auto element = [](QWidget *widget) {
        // Focus sits on the button inside the dropdown, while the name belongs to the surrounding
        // M8Dropdown. Widgets with another kind of parent are asked themselves.
        auto *owner = qobject_cast<M8Dropdown *>(widget->parentWidget());
        return QAccessible::queryAccessibleInterface(owner ? owner : widget);
    };
    for (QWidget *widget : reached) {
        QAccessibleInterface *accessible = element(widget);
        ASSERT_TRUE(accessible);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
            << widget->metaObject()->className();
    }
    EXPECT_EQ(element(dropdown)->text(QAccessible::Name), "Folder");
    EXPECT_EQ(element(sheet->addButton())->text(QAccessible::Name), "ADD 1 FILE");
}

} // namespace
} // namespace quillo
