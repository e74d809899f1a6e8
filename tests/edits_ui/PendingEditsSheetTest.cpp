/*
 * Checks the pending edits sheet in two layers. The wording and state rules are plain functions,
 * tested with tables of facts and expected results and no window. The sheet itself runs over an
 * EditQueueViewModel with a store and a card folder on disk: a test stages edits through the
 * fixture, builds the model, shows the sheet and waits until loading has ended with the expected
 * number of edits. It then acts by button, row click, key or accessibility action, waits for the
 * run or reload to end, and compares the sheet with the model, the store and the card's files. The
 * fixture is declared before the model, and the model before the sheet or its parent window, so
 * what is pointed to is destroyed last.
 */
#include "edits/ui/PendingEditsSheet.h"

#include "core/AppSettings.h"
#include "core/DateText.h"
#include "core/FileSizeText.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8FieldFrame.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8TextField.h"
#include "edits/ApplyFixture.h"
#include "edits/ui/EditRowDelegate.h"
#include "edits/ui/PendingEditsSheetStatusLine.h"
#include "edits/ui/PendingEditsSheetTexts.h"
#include "edits/ui/RenameEditSheet.h"
#include "platform/FileManager.h"
#include "support/AnnouncedLines.h"
#include "support/FakeFileManager.h"
#include "support/Gate.h"
#include "support/PrivateDBus.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <iostream>

namespace quillo {
namespace pendingsheet {
namespace {

namespace Texts = PendingEditsSheetTexts;
using Kind = Texts::RowStatus::Kind;
using test::kFirst;
using test::kSecond;
using test::kSet;
using test::kVolume;
using test::waitUntil;

// Differs from the backup's bytes given to the overwrite below; that difference is what makes the
// edit count as changed on the card.
const QByteArray kCardBytes("bytes on the card");
const QByteArray kStagedBytes("the edited sample");

// MARK: texts

TEST(PendingSheetTexts, headerAndCounts)
{
    EXPECT_EQ(Texts::stagedCount(0), "0 EDITS STAGED");
    EXPECT_EQ(Texts::stagedCount(1), "1 EDIT STAGED");
    EXPECT_EQ(Texts::stagedCount(3), "3 EDITS STAGED");
    EXPECT_EQ(Texts::headerTitle("m8 card"), "PENDING EDITS FOR M8 CARD");
    EXPECT_EQ(Texts::scanning(300), "SCANNING 300 FILES");
    EXPECT_EQ(Texts::selectionCount(2, 5), "2 SELECTED OF 5");
    EXPECT_EQ(Texts::discardAllMessage(1),
              "All 1 pending edit will be permanently removed. This cannot be undone.");
    EXPECT_EQ(Texts::discardAllMessage(3),
              "All 3 pending edits will be permanently removed. This cannot be undone.");
}

TEST(PendingSheetTexts, applyMessageCountsSelectedReplacesOnly)
{
    // One edit that replaces its own source path and one that writes to a new path, so the two
    // operations can be selected separately.
    const EditEntry replace = test::trimEdit(kFirst);
    const EditEntry added = test::trimEdit(kSecond, "/Samples/a.wav", "/Samples/b.wav");
    const QString plain(
        "The selected edits will be written to the SD card. This cannot be undone.");
    const QString replaces("Selected edits include REPLACE operations. Files on the SD card will "
                           "be permanently overwritten. This cannot be undone.");
    // The replace is in the queue but not selected, so the message must not warn of it. Judging by
    // the queue instead of the selection would fail here.
    EXPECT_EQ(Texts::applyConfirmMessage({replace, added}, {added.id}), plain);
    EXPECT_EQ(Texts::applyConfirmMessage({replace, added}, {added.id, replace.id}), replaces);
}

TEST(PendingSheetTexts, checkSummaryShowsTheFirstCaseThatHolds)
{
    const QUuid a = QUuid::fromString(kFirst);
    const QUuid b = QUuid::fromString(kSecond);
    // Starts from default facts and changes just what a case is about, so a case's name and its
    // change tell the whole situation.
    const auto with = [](auto change) {
        Texts::SummaryFacts facts;
        change(facts);
        return facts;
    };
    // Two different reasons for a block, a missing file for one edit and a collision for the
    // other, counted together: the line says 2 EDITS BLOCKED.
    const auto blocked = [&](Texts::SummaryFacts &f) {
        f.liveCheck.insert(a, SongDelta{true, {}, {}, false});
        f.liveCheck.insert(b, SongDelta{false, {}, {}, true});
    };
    // Both edits changed on the card. A case takes ids out of the count by adding them to decided.
    const auto undecided = [&](Texts::SummaryFacts &f) { f.changedOnCardIDs = {a, b}; };
    const QString okText("CARD CHECKED \u2014 SOURCES PRESENT, TARGETS FREE");
    const struct {
        const char *name;
        Texts::SummaryFacts facts;
        Texts::Summary summary;
    } cases[] = {
        {"access problem first",
         with([&](auto &f) {
             // The blocked edits are there to be outranked: while the card can't be reached, the
             // summary names the access problem and has no line.
             blocked(f);
             f.accessProblem = AccessProblem::card;
         }),
         {AccessProblem::card, std::nullopt}},
        {"blocked before undecided",
         with([&](auto &f) {
             // Both facts hold at once, so the expected text proves the order and not just the
             // wording.
             blocked(f);
             undecided(f);
         }),
         {std::nullopt,
          Texts::Line{"2 EDITS BLOCKED \u2014 RESOLVE BEFORE APPLYING", M8Tone::err, {}}}},
        {"one undecided of two",
         with([&](auto &f) {
             // Two changed less one decided leaves 1, which also picks the singular EDIT.
             undecided(f);
             f.decided = {b};
         }),
         {std::nullopt, Texts::Line{"1 EDIT CHANGED ON THE CARD SINCE THE BACKUP \u2014 DECIDE "
                                    "BEFORE APPLYING",
                                    M8Tone::warn,
                                    {}}}},
        {"all decided: on to the next case",
         with([&](auto &f) {
             // With nothing left to decide the changed files no longer count, and the default
             // facts that remain give the OK line.
             undecided(f);
             f.decided = {a, b};
         }),
         {std::nullopt, Texts::Line{okText, M8Tone::ok, {}}}},
        {"extra songs",
         with([&](auto &f) {
             // The load error is set as well and must not show: additional songs come before it in
             // the order.
             f.liveCheck.insert(a, SongDelta{false, {"/Songs/x.m8s"}, {}, false});
             f.loadError = "late";
         }),
         {std::nullopt, Texts::Line{"CARD HAS ADDITIONAL SONGS REFERENCING OVERWRITE TARGETS",
                                    M8Tone::warn,
                                    {}}}},
        {"load error upper-cased",
         with([](auto &f) { f.loadError = "No such file: /media/m8"; }),
         {std::nullopt, Texts::Line{"SCAN ERROR: NO SUCH FILE: /MEDIA/M8", M8Tone::err, {}}}},
        {"scan warnings with a selected overwrite",
         with([](auto &f) {
             // The summary becomes the line and the single warnings its detail, joined by a line
             // break. Loading is also set, to show that the warnings come before the loading case.
             f.overwriteSelected = true;
             f.scanWarningSummary = "1 SONG COULD NOT BE READ";
             f.scanWarnings = {"/Songs/a.m8s could not be read", "x in /Songs/b.m8s"};
             f.isLoading = true;
         }),
         {std::nullopt, Texts::Line{"1 SONG COULD NOT BE READ", M8Tone::warn,
                                    "/Songs/a.m8s could not be read\nx in /Songs/b.m8s"}}},
        {"scan warnings without a selected overwrite",
         with([](auto &f) {
             // Without a selected overwrite the scan warnings are skipped, and the full scan then
             // gives the line that it matches.
             f.scanWarningSummary = "1 SONG COULD NOT BE READ";
             f.hasFullScan = true;
         }),
         {std::nullopt, Texts::Line{"LIVE SCAN MATCHES MANIFEST", M8Tone::ok, {}}}},
        {"loading", with([](auto &f) { f.isLoading = true; }), {}},
        {"not loaded yet", {}, {std::nullopt, Texts::Line{okText, M8Tone::ok, {}}}},
    };
    // Compares the whole summary, so a wrong tone or detail fails as well as a wrong text.
    for (const auto &c : cases)
        EXPECT_EQ(Texts::checkSummary(c.facts), c.summary) << c.name;
}

TEST(PendingSheetTexts, resultBannerLines)
{
    using Result = EditQueueViewModel::ApplyResult;
    // Keeps just the texts, in order. The tone and the kept copies mark are checked apart, further
    // down.
    const auto texts = [](const Result &result) {
        QStringList lines;
        for (const Texts::BannerLine &line : Texts::resultBanner(result, "m8"))
            lines.append(line.line.text);
        return lines;
    };
    // The result's values are, in order: edits applied, edits failed, their errors, edits that
    // need a decision, the kept copies' paths, and further notes.
    EXPECT_EQ(texts(Result{2, 0, {}, 0, {}, {}}), QStringList{"\u2713 2 EDITS APPLIED TO M8"});
    EXPECT_EQ(texts(Result{1, 0, {}, 0, {}, {}}), QStringList{"\u2713 1 EDIT APPLIED TO M8"});
    // The error "x" must not reach the banner, which sends the user to the rows for it.
    EXPECT_EQ(texts(Result{0, 1, {"x"}, 0, {}, {}}),
              QStringList{"\u2717 ALL 1 EDIT FAILED \u2014 SEE ROWS FOR DETAILS"});
    EXPECT_EQ(texts(Result{0, 3, {}, 0, {}, {}}),
              QStringList{"\u2717 ALL 3 EDITS FAILED \u2014 SEE ROWS FOR DETAILS"});
    EXPECT_EQ(texts(Result{1, 1, {}, 0, {}, {}}),
              QStringList{"\u26a0 1 APPLIED \u00b7 1 FAILED \u2014 SEE ROWS"});
    // Nothing applied and nothing failed gives no line with a mark; the banner starts with the
    // decision. Kept copies are counted, 2 here, and the note is upper-cased.
    EXPECT_EQ(texts(Result{0, 0, {}, 1, {"/a", "/b"}, {"card changed"}}),
              (QStringList{"1 NEEDS A DECISION \u2014 CHANGED ON THE CARD SINCE THE BACKUP",
                           "2 REPLACED FILES KEPT IN THE BACKUP FOLDER", "CARD CHANGED"}));
    // The plural follows each count by itself: 2 NEED beside 1 FILE, where the case above has 1
    // NEEDS beside 2 FILES.
    EXPECT_EQ(texts(Result{0, 0, {}, 2, {"/a"}, {}}),
              (QStringList{"2 NEED A DECISION \u2014 CHANGED ON THE CARD SINCE THE BACKUP",
                           "1 REPLACED FILE KEPT IN THE BACKUP FOLDER"}));
    // One applied edit and one kept copy make two lines; the second carries the mark that sets it
    // apart as the kept copies line.
    const QList<Texts::BannerLine> kept =
        Texts::resultBanner(Result{1, 0, {}, 0, {"/a"}, {}}, "m8");
    ASSERT_EQ(kept.size(), 2);
    EXPECT_TRUE(kept[1].keptCopies);
    EXPECT_EQ(kept[1].line.tone, M8Tone::ok);
    // Read without the mark that starts a result; a line without one reads as it is.
    for (const auto &[line, spoken] :
         {std::pair<QString, QString>{"\u2713 1 EDIT APPLIED TO M8", "1 EDIT APPLIED TO M8"},
          {"\u2717 ALL 3 EDITS FAILED", "ALL 3 EDITS FAILED"},
          {"\u26a0 1 APPLIED \u00b7 1 FAILED", "1 APPLIED \u00b7 1 FAILED"},
          {"CARD CHANGED", "CARD CHANGED"}})
        EXPECT_EQ(Texts::spokenLine(line), spoken);
}

TEST(PendingSheetTexts, footerButtonsAndStates)
{
    using Buttons = Texts::Footer::Buttons;
    using Result = EditQueueViewModel::ApplyResult;
    // The base is a queue of two edits with one selected, ready to apply. Each case changes as
    // little of it as it needs.
    const auto facts = [](auto change) {
        Texts::FooterFacts f;
        f.edits = 2;
        f.selected = 1;
        change(f);
        return f;
    };
    const struct {
        const char *name;
        Texts::FooterFacts facts;
        Buttons buttons;
        QString applyTitle;
        bool applyEnabled;
        bool discardEnabled;
    } cases[] = {
        {"ready", facts([](auto &) {}), Buttons::cancelAndApply, "APPLY SELECTED", true, true},
        {"after a run", facts([](auto &f) { f.lastApplyResult = Result{1, 1, {}, 0, {}, {}}; }),
         Buttons::cancelAndApply, "RETRY SELECTED", true, true},
        {"nothing selected", facts([](auto &f) { f.selected = 0; }), Buttons::cancelAndApply,
         "APPLY SELECTED", false, true},
        {"applying", facts([](auto &f) { f.isApplying = true; }), Buttons::cancelAndApply,
         "APPLY SELECTED", false, false},
        {"scanning", facts([](auto &f) { f.isScanning = true; }), Buttons::cancelAndApply,
         "APPLY SELECTED", false, true},
        {"empty queue",
         facts([](auto &f) { f.edits = f.selected = 0; }),
         Buttons::done,
         {},
         false,
         false},
        {"all applied, with a backup model",
         facts([](auto &f) {
             // Closing with a backup is offered when the queue is empty, the run had no failure
             // and a backup model is there. The two cases after this one take away one condition
             // each and fall back to DONE.
             f.edits = f.selected = 0;
             f.lastApplyResult = Result{2, 0, {}, 0, {}, {}};
             f.hasBackupModel = true;
         }),
         Buttons::closeAndBackup,
         {},
         false,
         false},
        {"all applied, without one",
         facts([](auto &f) {
             f.edits = f.selected = 0;
             f.lastApplyResult = Result{2, 0, {}, 0, {}, {}};
         }),
         Buttons::done,
         {},
         false,
         false},
        {"failures left nothing pending",
         facts([](auto &f) {
             // One edit failed, so the backup is not offered although the queue is empty and the
             // model is there.
             f.edits = f.selected = 0;
             f.lastApplyResult = Result{1, 1, {}, 0, {}, {}};
             f.hasBackupModel = true;
         }),
         Buttons::done,
         {},
         false,
         false},
    };
    // The sets of buttons without APPLY have an empty apply title, and both apply and discard are
    // off. Cancel depends on nothing but whether a run goes on, so it is derived from the facts
    // instead of listed per case.
    for (const auto &c : cases) {
        const Texts::Footer footer = Texts::footer(c.facts);
        EXPECT_EQ(footer.buttons, c.buttons) << c.name;
        EXPECT_EQ(footer.applyTitle, c.applyTitle) << c.name;
        EXPECT_EQ(footer.applyEnabled, c.applyEnabled) << c.name;
        EXPECT_EQ(footer.discardEnabled, c.discardEnabled) << c.name;
        EXPECT_EQ(footer.cancelEnabled, !c.facts.isApplying) << c.name;
    }
    // A busy card turns off apply and backup together, each with its own reason in the tooltip.
    const Texts::Footer busy = Texts::footer(facts([](auto &f) {
        f.canApply = false;
        f.cardBusy = true;
    }));
    EXPECT_FALSE(busy.applyEnabled);
    EXPECT_EQ(busy.applyTooltip, "Backup or restore in progress");
    EXPECT_FALSE(busy.backupEnabled);
    EXPECT_EQ(busy.backupTooltip, "A backup is already running");
}

TEST(PendingSheetTexts, renameDraftValidation)
{
    // The é is one code point here. The draft below spells it as E with a combining accent, in
    // other letter cases, and must still match: the comparison ignores both differences.
    const QSet<QString> live = {"/Samples/Caf\u00e9.wav"};
    // 251 letters and the 4 of ".wav" make the longest component that passes. The case with a "b"
    // before it has 256 and is refused.
    const QString longName = QString(251, u'a') + ".wav"; // 255 units
    const struct {
        QString draft;
        std::optional<QString> problem;
    } cases[] = {
        {"", "Path must start with '/': "},
        {"/", "Path has empty component (e.g. //): /"},
        {"//", "Path has empty component (e.g. //): //"},
        {"/Samples/", "Path has empty component (e.g. //): /Samples/"},
        {"Samples/a.wav", "Path must start with '/': Samples/a.wav"},
        {"..", "Path must start with '/': .."},
        {"/Samples/../a.wav", "Path contains '..': /Samples/../a.wav"},
        {"/Samples/a\\b.wav", "Path contains '..': /Samples/a\\b.wav"},
        {"/x", std::nullopt},
        {"/Samples/" + longName, std::nullopt},
        {"/Samples/b" + longName, "Invalid path component: b" + longName},
        {"/samples/CAFE\u0301.WAV", "A file with this path already exists on the card"},
        {"/Samples/Other.wav", std::nullopt},
    };
    // The draft is cut to 40 characters in the failure message, as two of them are longer than
    // 255.
    for (const auto &c : cases)
        EXPECT_EQ(Texts::validateRenameDraft(c.draft, live), c.problem)
            << c.draft.left(40).toStdString();
}

TEST(PendingSheetTexts, rowStatusByPriority)
{
    // The same two kinds of edit as above, because a missing file matters to an overwrite and not
    // to an edit that writes to a new path.
    const EditEntry replace = test::trimEdit(kFirst);
    const EditEntry added = test::trimEdit(kSecond, "/Samples/a.wav", "/Samples/b.wav");
    // An error text that the cases can look for: a status with the failure shown carries it, an
    // undecided change hides it.
    const ApplyProgress failed = ApplyProgress::failed("rsync failed");
    const ApplyProgress done = ApplyProgress::of(ApplyProgress::Kind::done);
    // Holds two facts at once, as the next delta does, so the expected kind shows which of them
    // wins. Missing beats more songs for an overwrite, and more songs beat fewer.
    const SongDelta missingAndMore{true, {"/Songs/x.m8s"}, {}, false};
    const SongDelta moreAndFewer{false, {"/Songs/x.m8s"}, {"/Songs/y.m8s"}, false};
    const SongDelta fewer{false, {}, {"/Songs/y.m8s"}, false};
    // A collision alone blocks the row, but a failure from a run takes its place in the status.
    const SongDelta collision{false, {}, {}, true};
    const struct {
        const char *name;
        EditEntry edit;
        std::optional<SongDelta> delta;
        std::optional<ApplyProgress> progress;
        bool changed;
        bool decided;
        Texts::RowStatus status;
    } cases[] = {
        {"changed, no progress", replace, {}, {}, true, false, {Kind::decision, false, {}}},
        {"changed and failed, undecided: no message",
         replace,
         {},
         failed,
         true,
         false,
         {Kind::decision, false, {}}},
        {"changed and failed, decided: the message",
         replace,
         {},
         failed,
         true,
         true,
         {Kind::decision, true, QString("rsync failed")}},
        {"changed and done", replace, {}, done, true, false, {Kind::done, false, {}}},
        {"copying",
         replace,
         {},
         ApplyProgress{ApplyProgress::Kind::copying, 10, {}, {}, {}},
         false,
         false,
         {Kind::progress, false, {}}},
        {"kept copy with its note",
         replace,
         {},
         ApplyProgress::doneKeptCopy("/k", QString("n")),
         false,
         false,
         {Kind::keptCopy, false, QString("n")}},
        {"kept copy without a note",
         replace,
         {},
         ApplyProgress::doneKeptCopy("/k", std::nullopt),
         false,
         false,
         {Kind::keptCopy, false, {}}},
        {"collision with a failure shows the failure",
         added,
         collision,
         failed,
         false,
         false,
         {Kind::failed, false, QString("rsync failed")}},
        {"collision", added, collision, {}, false, false, {Kind::collision, false, {}}},
        {"missing wins over more songs",
         replace,
         missingAndMore,
         {},
         false,
         false,
         {Kind::missing, false, {}}},
        {"missing counts only for overwrites",
         added,
         missingAndMore,
         {},
         false,
         false,
         {Kind::moreSongs, false, {}}},
        {"more before fewer",
         replace,
         moreAndFewer,
         {},
         false,
         false,
         {Kind::moreSongs, false, {}}},
        {"fewer", replace, fewer, {}, false, false, {Kind::fewerSongs, false, {}}},
        {"nothing to say", replace, SongDelta{}, {}, false, false, {}},
        {"no live check", replace, {}, {}, false, false, {}},
    };
    // The live check and the progress are optional. With neither of them and no change on the card
    // the status is the default one, which says nothing.
    for (const auto &c : cases)
        EXPECT_EQ(Texts::rowStatus(c.edit, c.delta, c.progress, c.changed, c.decided), c.status)
            << c.name;
    EXPECT_EQ(Texts::rowStatusText(Kind::keptCopy), "DONE \u00b7 COPY KEPT");
}

TEST(PendingSheetTexts, affectedSongsAndOrigins)
{
    // Up to three songs are listed in full. Beyond that the first three stay, the rest are counted
    // and their names go into a detail text, one per line: five songs give "+ 2 MORE" and "d\ne".
    EXPECT_EQ(Texts::affectedSongs({"a", "b", "c"}), (Texts::SongList{{"a", "b", "c"}, {}, {}}));
    EXPECT_EQ(Texts::affectedSongs({"a", "b", "c", "d"}),
              (Texts::SongList{{"a", "b", "c"}, QString("+ 1 MORE"), "d"}));
    EXPECT_EQ(Texts::affectedSongs({"a", "b", "c", "d", "e"}),
              (Texts::SongList{{"a", "b", "c"}, QString("+ 2 MORE"), "d\ne"}));
    EXPECT_EQ(Texts::songCount(1), "1 SONG");
    EXPECT_EQ(Texts::songCount(3), "3 SONGS");

    // Builds an edit with a source on this computer and, when a kind is given, a generator on top
    // of it. No kind leaves the plain folder origin.
    const auto origin = [](std::optional<GeneratorInfo::Kind> kind, const QString &path = {}) {
        EditEntry edit = test::trimEdit(kFirst, "/a.wav", "/Samples/b.wav");
        edit.sourceOrigin = SourceOrigin{"/home/u/a.wav", {}, false, std::nullopt};
        if (kind)
            edit.sourceOrigin->generator = GeneratorInfo{*kind, path, {}};
        return Texts::originLabel(edit);
    };
    using G = GeneratorInfo::Kind;
    // A folder of this computer: the browse rows' own wording.
    EXPECT_TRUE(origin(std::nullopt).startsWith("FROM ") &&
                origin(std::nullopt).endsWith("FOLDER"));
    EXPECT_EQ(origin(G::moduleRender), "FROM MODULE");
    EXPECT_EQ(origin(G::moduleSample), "FROM MODULE");
    EXPECT_EQ(origin(G::sidRender), "FROM SID");
    EXPECT_EQ(origin(G::tfmxRender), "FROM TFMX");
    // For an archive the label comes from the suffix, whatever its letter case, and not from the
    // kind: LZH reads as LHA and adz as ADF.
    EXPECT_EQ(origin(G::archiveFile, "/x/a.LZH"), "FROM LHA");
    EXPECT_EQ(origin(G::archiveFile, "/x/a.zip"), "FROM ZIP");
    EXPECT_EQ(origin(G::archiveFile, "/x/a.dms"), "FROM DMS");
    EXPECT_EQ(origin(G::archiveFile, "/x/a.adz"), "FROM ADF");
}

// MARK: the sheet over a real queue

class SheetFixture : public test::ApplyFixture
{
public:
    // The model gets plain pointers to this fixture's store and lock, so the fixture must outlive
    // it. Sharing the lock lets a test hold the card and watch the sheet react.
    std::unique_ptr<EditQueueViewModel> model()
    {
        EditQueueViewModel::Options options;
        // Takes the fixture's dependencies whole; a test that has to step into the run builds its
        // own options instead.
        options.dependencies = dependencies();
        options.lock = &lock;
        return std::make_unique<EditQueueViewModel>(
            store.get(), kSet, SDCard{card, QStringLiteral("m8 card"), kVolume, SDCard::Kind::m8},
            card, QString::fromLatin1(kSystemRsyncPath), std::move(options));
    }

    // Opens the sheet over `window`, active, once `vm` has read its `edits` edits.
    static void openSheet(PendingEditsSheet *&sheet, EditQueueViewModel &vm, QWidget &window,
                          int edits)
    {
        // The window is shown first because it is the opener that the keys must return to.
        window.show();
        // Handed out through the reference, as ASSERT_ needs a void function. It is set before the
        // first assertion, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop if a later
        // one fails. The window owns the sheet.
        sheet = new PendingEditsSheet(vm, QStringLiteral("m8 card"), {}, &window);
        sheet->open();
        // Asks for activation and then waits for it, because the window system may grant it later;
        // focus checks made before that would be unreliable.
        QApplication::setActiveWindow(sheet);
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == sheet; }));
        ASSERT_TRUE(waitUntil([&] { return !vm.isLoading() && vm.edits().size() == edits; }));
    }
};

// Clicks the row's button for `action`.
void clickRow(PendingEditsSheet &sheet, int row, EditRowDelegate::Action action)
{
    // Asks the delegate for the button's place instead of fixed coordinates, so the click follows
    // the layout. The row's rectangle is in viewport coordinates, which is why the click goes to
    // the viewport and not to the list.
    QListView *list = sheet.list();
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    const EditRowDelegate::Geometry geometry = sheet.rowDelegate()->geometry(row, rect);
    for (const EditRowDelegate::Button &button : geometry.buttons) {
        if (button.action == action) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.rect.center().toPoint());
            return;
        }
    }
    // Reached when the row doesn't offer the action in its present state. The failure is not
    // fatal, so the caller runs on and its next checks may fail too.
    ADD_FAILURE() << "no button for the action in row " << row;
}

TEST(PendingSheet, aChangedCardFileIsKeptAndReplacedThroughTheRows)
{
    SheetFixture fx;
    fx.tree.writeFile("card/Samples/kick.wav", kCardBytes);
    // The card holds other bytes than the backup had, so the edit needs a decision before it can
    // be applied.
    const EditEntry edit =
        fx.overwrite(kFirst, "/Samples/kick.wav", "the backup's bytes", kStagedBytes);
    auto vm = fx.model();
    PendingEditsSheet sheet(*vm, QStringLiteral("m8 card"));
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoading() && vm->edits().size() == 1; }));
    EXPECT_EQ(sheet.countText(), "1 EDIT STAGED");
    EXPECT_EQ(sheet.selectionText(), "1 SELECTED OF 1");
    EXPECT_TRUE(sheet.checkCardButton()->isVisible());
    EXPECT_EQ(sheet.summaryTexts(),
              QStringList{"1 EDIT CHANGED ON THE CARD SINCE THE BACKUP \u2014 DECIDE BEFORE "
                          "APPLYING"});

    // Record the row statuses the run shows.
    QList<Kind> shown;
    // Statuses pass quickly while the run goes on, so they are recorded as each progress signal
    // comes. Changed and decided are passed as false to leave just what the progress and the live
    // check say.
    QObject::connect(vm.get(), &EditQueueViewModel::progressChanged, [&](const QUuid &id) {
        shown.append(Texts::rowStatus(edit, vm->liveCheck().value(id),
                                      vm->perEditProgress().value(id), false, false)
                         .kind);
    });
    // Cleared first, so that the selection seen after the click can come from nothing but the
    // click.
    vm->setSelection({});
    // Keeping a copy is a decision: it is stored for the edit, selects it and takes it out of the
    // undecided count, so the summary moves on to the OK line.
    clickRow(sheet, 0, EditRowDelegate::Action::keepCopy);
    EXPECT_EQ(vm->decisions().keys(), QList<QUuid>{edit.id});
    EXPECT_EQ(vm->selection(), QSet<QUuid>{edit.id});
    EXPECT_EQ(sheet.summaryTexts(),
              QStringList{"CARD CHECKED \u2014 SOURCES PRESENT, TARGETS FREE"});

    // Pressing APPLY asks first; the run starts with the dialog's answer.
    sheet.applyButton()->accessiblePress();
    ASSERT_NE(sheet.applyConfirm(), nullptr);
    EXPECT_EQ(*sheet.applyConfirm()->message(),
              "Selected edits include REPLACE operations. Files on the SD card will be "
              "permanently overwritten. This cannot be undone.");
    // Sends the dialog's answer directly. The run counts as started before the signal returns, so
    // the Escape below meets a sheet that is already applying.
    Q_EMIT sheet.applyConfirm()->confirmed();
    EXPECT_TRUE(vm->isApplying());
    QTest::keyClick(&sheet, Qt::Key_Escape); // refused while applying
    EXPECT_TRUE(sheet.isVisible());
    // A longer limit than the other waits have, as this one covers a whole run with its copying.
    ASSERT_TRUE(waitUntil([&] { return !vm->isApplying(); }, 120000));

    // The last status must tell of the kept copy and not of a plain DONE.
    EXPECT_EQ(shown.last(), Kind::keptCopy);
    EXPECT_EQ(fx.tree.read("card/Samples/kick.wav"), kStagedBytes);
    EXPECT_EQ(sheet.bannerTexts(), (QStringList{"\u2713 1 EDIT APPLIED TO M8 CARD",
                                                "1 REPLACED FILE KEPT IN THE BACKUP FOLDER"}));
    // The user's bytes from the card must be found in the kept copy, while the card now holds the
    // edit. A copy made after the write would hold the edited bytes.
    ASSERT_EQ(vm->lastApplyResult()->keptCopies.size(), 1);
    QFile kept(vm->lastApplyResult()->keptCopies.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), kCardBytes);
    EXPECT_TRUE(sheet.showsEmptyState());
    EXPECT_TRUE(sheet.doneButton()->isVisible()); // no backup request: no BACKUP NOW

    // REVEAL IN FINDER asks the file manager for every kept copy in one call.
    QString whyNot;
    // Not every machine can start a message bus. Without one the reveal part is left out with a
    // note, and the test still counts for everything checked so far.
    const auto bus = test::PrivateDBus::start(&whyNot);
    if (!bus) {
        std::cout << "No message bus for the test: " << whyNot.toStdString() << '\n';
        return;
    }
    QDBusConnection service = bus->connect();
    test::FakeFileManager manager;
    // The object is exported before the name is taken, so whoever finds the name finds the object
    // behind it.
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    // The caller has its own connection, apart from the one that serves the file manager, as two
    // programs would.
    QDBusConnection client = bus->connect();
    // Replaces the way files are revealed for this sheet, so the request goes to the private bus
    // and not to the desktop's own file manager.
    sheet.setRevealer([client](const QStringList &files, const QString &fallback) {
        revealItems(client, files, fallback);
    });
    ASSERT_NE(sheet.revealButton(), nullptr);
    sheet.revealButton()->accessiblePress();
    ASSERT_TRUE(waitUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(QUrl(manager.shown.first()).toLocalFile(), vm->lastApplyResult()->keptCopies.first());
}

TEST(PendingSheet, retryOnAFailedRowLeavesASelectedOverwriteAlone)
{
    SheetFixture fx;
    fx.tree.writeFile("card/Samples/a.wav", "old a");
    fx.tree.writeFile("card/Samples/b.wav", "old b");
    // The backup's bytes equal the card's in both edits, so neither waits for a decision and a
    // retry can run at once.
    const EditEntry failing = fx.overwrite(kFirst, "/Samples/a.wav", "old a", "new a");
    const EditEntry selected = fx.overwrite(kSecond, "/Samples/b.wav", "old b", "new b");
    // Recorded before the model reads the store, so the row comes up as failed and offers RETRY
    // without a first run.
    fx.store->recordApplyError(failing.id, "rsync failed (exit 23)", kSet);
    auto vm = fx.model();
    PendingEditsSheet sheet(*vm, QStringLiteral("m8 card"));
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoading() && vm->edits().size() == 2; }));
    // Selects just the other edit: the retry must work on an edit that isn't selected and must not
    // carry the selected one along.
    vm->setSelection({selected.id});

    clickRow(sheet, 0, EditRowDelegate::Action::retry);
    EXPECT_EQ(sheet.applyConfirm(), nullptr); // no confirmation for its own edit
    ASSERT_TRUE(waitUntil([&] { return !vm->isApplying(); }, 120000));

    // The failed edit reached the card, the selected one did not, and it is still selected for a
    // later run. The button says RETRY because a run now has a result.
    EXPECT_EQ(fx.tree.read("card/Samples/a.wav"), "new a");
    EXPECT_EQ(fx.tree.read("card/Samples/b.wav"), "old b");
    EXPECT_EQ(vm->selection(), QSet<QUuid>{selected.id});
    EXPECT_EQ(sheet.applyButton()->title(), "RETRY SELECTED");
}

TEST(PendingSheet, aCollidingTargetIsRenamedInTheNestedSheet)
{
    SheetFixture fx;
    // The new edit's target is already on the card, which blocks it until it has another path.
    fx.tree.writeFile("card/Samples/taken.wav", "x");
    fx.saveAsNew(kFirst, "/Samples/taken.wav", "new");
    auto vm = fx.model();
    PendingEditsSheet sheet(*vm, QStringLiteral("m8 card"));
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoading() && vm->edits().size() == 1; }));
    EXPECT_EQ(sheet.summaryTexts(), QStringList{"1 EDIT BLOCKED \u2014 RESOLVE BEFORE APPLYING"});

    clickRow(sheet, 0, EditRowDelegate::Action::rename);
    RenameEditSheet *rename = sheet.renameSheet();
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->draft(), "/Samples/taken.wav");
    EXPECT_FALSE(rename->error()); // nothing checked before the first change
    EXPECT_FALSE(rename->saveButton()->isEnabled());
    // Differs from the taken path in letter case alone and is still refused.
    rename->setDraft("/SAMPLES/TAKEN.WAV");
    EXPECT_EQ(rename->error(), QString("A file with this path already exists on the card"));
    rename->setDraft("/Samples/free.wav");
    EXPECT_TRUE(rename->saveButton()->isEnabled());
    // Saving is not done when this returns: the button is off in the meantime, so a second save
    // can't start.
    rename->save();
    EXPECT_FALSE(rename->saveButton()->isEnabled()); // while the save runs
    // The nested sheet may be deleted as it closes, so the wait watches it through a pointer that
    // turns null and accepts either end.
    QPointer<RenameEditSheet> watched(rename);
    ASSERT_TRUE(waitUntil([&] { return watched.isNull() || !watched->isVisible(); }));
    // Read back from the store, so the new path was saved and not just shown. The summary then has
    // to be free of the block without a new sheet.
    EXPECT_EQ(fx.entryNamed(QUuid::fromString(kFirst)).targetRelativePath, "/Samples/free.wav");
    EXPECT_EQ(sheet.summaryTexts(),
              QStringList{"CARD CHECKED \u2014 SOURCES PRESENT, TARGETS FREE"});
}

// By keys: the row tells its collision to a reader, the menu key lists the row's buttons on
// RENAME, Return opens the nested sheet (its field named), and Escape closes it with the keys
// back on the list.
TEST(PendingSheet, aCollidingTargetIsRenamedByKeys)
{
    SheetFixture fx;
    fx.tree.writeFile("card/Samples/taken.wav", "x");
    fx.saveAsNew(kFirst, "/Samples/taken.wav", "new");
    auto vm = fx.model();
    PendingEditsSheet sheet(*vm, QStringLiteral("m8 card"));
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoading() && vm->edits().size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &sheet; }));
    // Looks at the list as a screen reader does, through its accessible interface, where each edit
    // is a child.
    QAccessibleInterface *rows = QAccessible::queryAccessibleInterface(sheet.list());
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->childCount(), 1);
    EXPECT_EQ(rows->child(0)->text(QAccessible::Description), "COLLISION");

    // The menu key works on the current row, so the list needs both the focus and a current index
    // first.
    sheet.list()->setFocus(Qt::TabFocusReason);
    sheet.list()->setCurrentIndex(sheet.list()->model()->index(0, 0));
    QTest::keyClick(sheet.list(), Qt::Key_Menu);
    QMenu *menu = sheet.rowMenu();
    ASSERT_NE(menu, nullptr);
    // RENAME must already be the active entry as the menu opens, so that Return alone takes it.
    ASSERT_NE(menu->activeAction(), nullptr);
    EXPECT_EQ(menu->activeAction()->text(), "RENAME");
    QTest::keyClick(menu, Qt::Key_Return);
    RenameEditSheet *rename = sheet.renameSheet();
    ASSERT_NE(rename, nullptr);
    ASSERT_TRUE(waitUntil([&] { return rename->isVisible(); }));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(rename->field()->field()->input())
                  ->text(QAccessible::Name),
              "Target path");
    // The nested sheet has to be the active window before Escape is sent, because the key goes to
    // whatever widget has the focus then.
    QApplication::setActiveWindow(rename);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == rename; }));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(rename->isVisible());
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &sheet; }))
        << "the keys go back to the pending-edits sheet";
    // Both the window and the widget are checked: an active sheet with its focus elsewhere would
    // lose the user's place in the list. The path in the store shows that Escape saved nothing.
    EXPECT_EQ(QApplication::focusWidget(), sheet.list());
    EXPECT_EQ(fx.entryNamed(QUuid::fromString(kFirst)).targetRelativePath, "/Samples/taken.wav");
}

// However the sheet closes, the keys go back to the window it came from.
TEST(PendingSheet, closingHandsTheKeysBackToTheOpener)
{
    const struct {
        const char *name;
        std::function<void(PendingEditsSheet &)> close;
    } cases[] = {
        {"Escape", [](PendingEditsSheet &sheet) { QTest::keyClick(sheet.list(), Qt::Key_Escape); }},
        {"CANCEL",
         [](PendingEditsSheet &sheet) {
             sheet.cancelButton()->setFocus(Qt::TabFocusReason);
             QTest::keyClick(sheet.cancelButton(), Qt::Key_Return);
         }},
    };
    // Each way of closing gets its own fixture, model and windows, so the second starts from the
    // same state as the first.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SheetFixture fx;
        fx.saveAsNew(kFirst, "/Samples/one.wav", "1");
        auto vm = fx.model();
        QWidget window;
        PendingEditsSheet *sheet = nullptr;
        ASSERT_NO_FATAL_FAILURE(SheetFixture::openSheet(sheet, *vm, window, 1));
        c.close(*sheet);
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &window; }));
    }
}

// The sheet opens with the focus on its list, before its edits are read: the first edit to arrive
// becomes the current row, and it is the element that reads as focused.
TEST(PendingSheet, theFocusedListMakesItsFirstEditCurrentAsItArrives)
{
    SheetFixture fx;
    fx.saveAsNew(kFirst, "/Samples/one.wav", "1");
    auto vm = fx.model();
    QWidget window;
    PendingEditsSheet *sheet = nullptr;
    ASSERT_NO_FATAL_FAILURE(SheetFixture::openSheet(sheet, *vm, window, 1));
    QListView *list = sheet->list();
    // The focus came to the list while it was empty, so there was no row to make current then.
    // Without a current row the list would have no focused child to read.
    ASSERT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(list->currentIndex().row(), 0);
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(read->focusChild(), nullptr);
    EXPECT_TRUE(read->focusChild()->text(QAccessible::Name).startsWith("TRIM /Samples/one.wav"))
        << read->focusChild()->text(QAccessible::Name).toStdString();
    sheet->reject();
}

// A run that empties the list leaves the focus on DONE, a named stop, and tells its result once;
// Tab reaches the result's line, and Return on DONE closes the sheet with the keys back on the
// opener. Meanwhile the focus goes nowhere else: the question's Apply keeps it while the run goes
// on, then the question closes and it goes once, to DONE (not through APPLY SELECTED).
TEST(PendingSheet, anEmptyingRunLeavesTheFocusOnDoneAndTellsItsResultOnce)
{
    SheetFixture fx;
    fx.saveAsNew(kFirst, "/Samples/one.wav", "1");
    fx.saveAsNew(kSecond, "/Samples/two.wav", "2");
    auto vm = fx.model();
    QWidget window;
    PendingEditsSheet *sheet = nullptr;
    // The window is active and both edits are read from here on, so the run leaves the list empty
    // once it has applied the two.
    ASSERT_NO_FATAL_FAILURE(SheetFixture::openSheet(sheet, *vm, window, 2));
    // Starts to listen after the sheet is open, to collect what the run tells.
    test::AnnouncedLines told;
    sheet->applyButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sheet->applyButton(), Qt::Key_Return);
    M8ConfirmDialog *confirm = sheet->applyConfirm();
    ASSERT_NE(confirm, nullptr);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == confirm; }));
    // Done before the recording begins, so this move is not in the list compared below.
    confirm->confirmButton()->setFocus(Qt::TabFocusReason);
    // Guarded pointers, because the question and its button may be gone by the time the path is
    // compared.
    QList<QPointer<QWidget>> focused;
    const QMetaObject::Connection moves =
        QObject::connect(qApp, &QApplication::focusChanged, qApp, [&](QWidget *, QWidget *now) {
            if (now) // none while the windows change
                focused.append(now);
        });
    QTest::keyClick(confirm->confirmButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !vm->isApplying(); }, 120000));
    ASSERT_TRUE(sheet->showsEmptyState());

    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == sheet->doneButton(); }))
        << "a named stop, not the hidden APPLY SELECTED";
    QObject::disconnect(moves);
    // One single move is expected. A stop on the way would be read aloud and would show here as an
    // extra entry.
    const QList<QPointer<QWidget>> path{sheet->doneButton()};
    EXPECT_EQ(focused, path) << focused.size() << " focus moves";
    const QString result = "\u2713 2 EDITS APPLIED TO M8 CARD";
    // Told and read by its words; its mark is drawn.
    const QString spoken = "2 EDITS APPLIED TO M8 CARD";
    EXPECT_EQ(told.take(), QStringList{spoken});
    // Taking the lines empties the collection, so anything found after this reload would be the
    // old result told again. The banner itself stays.
    vm->reload(false);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoading(); }));
    EXPECT_TRUE(told.take().isEmpty()) << "told once";
    EXPECT_EQ(sheet->bannerTexts(), QStringList{result});
    // The line's keyboard stop is a widget of its own; it must be among the sheet's Tab stops and
    // carry the words without the mark.
    QWidget *line = sheet->resultLine()->line()->stop();
    EXPECT_TRUE(KeyboardFocus::tabStops(*sheet).contains(line));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(line)->text(QAccessible::Name), spoken);

    QTest::keyClick(sheet->doneButton(), Qt::Key_Return);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &window; }));
}

// While a run goes on, the question's Apply ("APPLYING…") and APPLY SELECTED pressed again
// (Return, Space, Escape) start no second run, ask nothing again and close nothing; the question
// keeps the focus and closes as the run ends.
TEST(PendingSheet, aSecondApplyWhileARunGoesOnDoesNothing)
{
    SheetFixture fx;
    fx.saveAsNew(kFirst, "/Samples/one.wav", "1");
    EditQueueViewModel::Options options;
    options.dependencies = fx.dependencies();
    // Declared before the model, like the counter, because the model's run function refers to
    // both.
    test::Gate held;
    held.close();
    // Atomic, as the run function may count on another thread than the one this test reads from.
    std::atomic<int> copies = 0;
    // Wraps the fixture's run function: the old one moves into the lambda's own copy, so replacing
    // the member doesn't lose it.
    options.dependencies.run = [run = options.dependencies.run, &held, &copies](
                                   const QString &program, const QStringList &arguments,
                                   const EditApplier::LineHandler &onLine, std::stop_token stop) {
        // A question for the program's version goes straight through; other calls count as copies
        // and wait at the gate. The run is thus held in its copying and not in the checks before
        // it.
        if (!arguments.contains(QStringLiteral("--version"))) {
            ++copies;
            held.pass();
        }
        return run(program, arguments, onLine, std::move(stop));
    };
    options.lock = &fx.lock;
    EditQueueViewModel vm(fx.store.get(), kSet,
                          SDCard{fx.card, QStringLiteral("m8 card"), kVolume, SDCard::Kind::m8},
                          fx.card, QString::fromLatin1(kSystemRsyncPath), std::move(options));
    QWidget window;
    PendingEditsSheet *sheet = nullptr;
    ASSERT_NO_FATAL_FAILURE(SheetFixture::openSheet(sheet, vm, window, 1));
    M8PrimaryButton *apply = sheet->applyButton();
    apply->setFocus(Qt::TabFocusReason);
    QTest::keyClick(apply, Qt::Key_Return);
    M8ConfirmDialog *confirm = sheet->applyConfirm();
    ASSERT_NE(confirm, nullptr);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == confirm; }));
    M8PrimaryButton *applying = confirm->confirmButton();
    QTest::keyClick(applying, Qt::Key_Return);
    // The run is now known to be at the gate, so the keys below are pressed in the middle of it
    // however fast the machine is.
    ASSERT_TRUE(waitUntil([&] { return copies == 1; }));
    ASSERT_TRUE(vm.isApplying());
    EXPECT_EQ(applying->title(), "APPLYING\u2026");
    // Two buttons and three keys give six tries. The keys are sent to the widget itself, so APPLY
    // SELECTED gets them although the question has the focus.
    for (QWidget *pressed : {static_cast<QWidget *>(applying), static_cast<QWidget *>(apply)}) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Escape}) {
            QTest::keyClick(pressed, key);
            // Gives anything a key has queued the chance to run before the checks.
            QCoreApplication::processEvents();
            EXPECT_EQ(sheet->applyConfirm(), confirm) << "the same question, open";
            EXPECT_TRUE(confirm->isVisible());
            EXPECT_TRUE(applying->hasFocus());
        }
    }
    // Lets the held copy go on; the end of the run closes the question.
    held.open();
    ASSERT_TRUE(waitUntil([&] { return !vm.isApplying(); }, 120000));
    EXPECT_TRUE(waitUntil([&] { return sheet->applyConfirm() == nullptr; }));
    // Counted after the run, so a second one that was merely queued behind the first would show
    // too.
    EXPECT_EQ(copies, 1);
    EXPECT_TRUE(waitUntil([&] { return sheet->doneButton()->hasFocus(); }));
    sheet->reject();
}

// Each row is read with what it is about to write to the card: the kind and target, where it came
// from, when it was staged, its format and size (or that its staged file is gone).
TEST(PendingSheet, rowsReadTheirEditsFacts)
{
    SheetFixture fx;
    // Five bytes, which the row's size at the end must agree with.
    const EditEntry one = fx.saveAsNew(kFirst, "/Samples/one.wav", "12345");
    auto vm = fx.model();
    PendingEditsSheet sheet(*vm, QStringLiteral("m8 card"));
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoading() && vm->edits().size() == 1; }));
    QAccessibleInterface *rows = QAccessible::queryAccessibleInterface(sheet.list());
    ASSERT_EQ(rows->childCount(), 1);
    // The part that stays the same while the staged file is there and after it is gone; just the
    // ending differs.
    const QString facts = "TRIM /Samples/one.wav, from /Samples/kick.wav \u00B7 "
                          "backup-2025-01-01-000000, staged " +
                          abbreviatedDateTimeText(one.createdAt) + ", WAV, ";
    EXPECT_EQ(rows->child(0)->text(QAccessible::Name), facts + fileSizeText(5));
    // Nothing is wrong with this edit, so no status follows its name.
    EXPECT_EQ(rows->child(0)->text(QAccessible::Description), QString());
    // The file goes without a reload, so the name must be worked out from the disk when it is
    // asked for and not remembered from the first reading.
    ASSERT_TRUE(QFile::remove(fx.stagedPath(one)));
    EXPECT_EQ(rows->child(0)->text(QAccessible::Name), facts + "staged file missing");
}

TEST(PendingSheet, discardAllAsksThenEmptiesTheQueue)
{
    SheetFixture fx;
    fx.saveAsNew(kFirst, "/Samples/one.wav", "1");
    fx.saveAsNew(kSecond, "/Samples/two.wav", "2");
    auto vm = fx.model();
    PendingEditsSheet sheet(*vm, QStringLiteral("m8 card"));
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoading() && vm->edits().size() == 2; }));
    EXPECT_FALSE(sheet.checkCardButton()->isVisible()); // no overwrite in the queue

    // Nothing is removed by the press itself: the dialog's answer does that, and its text counts
    // the whole queue, selected or not.
    sheet.discardAllButton()->accessiblePress();
    ASSERT_NE(sheet.discardAllConfirm(), nullptr);
    EXPECT_EQ(*sheet.discardAllConfirm()->message(),
              "All 2 pending edits will be permanently removed. This cannot be undone.");
    Q_EMIT sheet.discardAllConfirm()->confirmed();
    // Waits for the reload as well as for the empty list, so the sheet is checked in its settled
    // state.
    ASSERT_TRUE(waitUntil([&] { return vm->edits().isEmpty() && !vm->isLoading(); }));
    EXPECT_TRUE(sheet.showsEmptyState());
    EXPECT_EQ(sheet.selectionText(), "0 SELECTED OF 0");
    EXPECT_FALSE(sheet.discardAllButton()->isEnabled());
    // The store is asked too: a list emptied only in the model would come back with the next
    // sheet.
    EXPECT_TRUE(fx.store->pendingEdits(kSet).isEmpty());
}

// Assistive technology reads every row as a box, checked while its edit is selected to apply.
TEST(PendingSheet, rowsTellWhetherTheirEditIsSelected)
{
    SheetFixture fx;
    fx.saveAsNew(kFirst, "/Samples/one.wav", "1");
    fx.saveAsNew(kSecond, "/Samples/two.wav", "2");
    auto vm = fx.model();
    PendingEditsSheet sheet(*vm, QStringLiteral("m8 card"));
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoading() && vm->edits().size() == 2; }));
    QAccessibleInterface *rows = QAccessible::queryAccessibleInterface(sheet.list());
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->text(QAccessible::Name), "Staged edits");
    ASSERT_EQ(rows->childCount(), 2);
    // Goes through the children by row and takes each id from the model's edit at that row, so it
    // relies on the list and the model having the same order. A row that can't be checked fails by
    // itself, ticked or not.
    const auto checkedIDs = [&] {
        QSet<QUuid> checked;
        for (int row = 0; row < rows->childCount(); ++row) {
            const QAccessible::State state = rows->child(row)->state();
            EXPECT_TRUE(state.checkable) << "row " << row;
            if (state.checked)
                checked.insert(vm->edits().at(row).id);
        }
        return checked;
    };
    const QUuid first = QUuid::fromString(kFirst);
    const QUuid second = QUuid::fromString(kSecond);
    // Both, one and none. Starting from both makes the later steps show that ticks are taken away
    // as well as set.
    for (const QSet<QUuid> &selection :
         {QSet<QUuid>{first, second}, QSet<QUuid>{second}, QSet<QUuid>{}}) {
        vm->setSelection(selection);
        EXPECT_EQ(checkedIDs(), selection);
    }
}

// A screen reader's Toggle on a row and Space on the current row tick and untick its edit.
TEST(PendingSheet, assistiveTechnologyAndSpaceTickRows)
{
    SheetFixture fx;
    fx.saveAsNew(kFirst, "/Samples/one.wav", "1");
    fx.saveAsNew(kSecond, "/Samples/two.wav", "2");
    auto vm = fx.model();
    PendingEditsSheet sheet(*vm, QStringLiteral("m8 card"));
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoading() && vm->edits().size() == 2; }));
    // Taken from the model by row, as the checks below speak of rows and not of the order of
    // staging.
    const QUuid first = vm->edits().at(0).id;
    const QUuid second = vm->edits().at(1).id;
    vm->setSelection({first, second});
    QAccessibleInterface *rows = QAccessible::queryAccessibleInterface(sheet.list());
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->childCount(), 2);
    EXPECT_TRUE(rows->child(1)->state().selected);
    // The assertions leave just this lambda, so a failed one shows again in the selection checked
    // after the call.
    const auto toggle = [&](int row) {
        QAccessibleActionInterface *action = rows->child(row)->actionInterface();
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        action->doAction(QAccessibleActionInterface::toggleAction());
    };
    toggle(1);
    // Toggling changes the model's selection, and the row's selected state has to follow it, not
    // just its tick.
    EXPECT_EQ(vm->selection(), QSet<QUuid>{first});
    EXPECT_FALSE(rows->child(1)->state().selected);
    toggle(1);
    EXPECT_EQ(vm->selection(), (QSet<QUuid>{first, second}));

    sheet.list()->setFocus();
    // Space acts on the current row, so row 0 is made current first. Pressing it twice must bring
    // back the selection it started from.
    sheet.list()->setCurrentIndex(sheet.list()->model()->index(0, 0));
    QTest::keyClick(sheet.list(), Qt::Key_Space);
    EXPECT_EQ(vm->selection(), QSet<QUuid>{second});
    EXPECT_FALSE(rows->child(0)->state().selected);
    QTest::keyClick(sheet.list(), Qt::Key_Space);
    EXPECT_EQ(vm->selection(), (QSet<QUuid>{first, second}));
}

TEST(PendingSheet, aHeldCardDisablesApplyWithItsReason)
{
    SheetFixture fx;
    fx.saveAsNew(kFirst, "/Samples/one.wav", "1");
    auto vm = fx.model();
    PendingEditsSheet sheet(*vm, QStringLiteral("m8 card"));
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoading() && vm->edits().size() == 1; }));
    EXPECT_TRUE(sheet.applyButton()->isEnabled());
    // Holds the same volume the sheet's model applies to. The button has to change as the lock is
    // taken, since no wait comes before the check, and the tooltip gives the reason.
    const Lease lease = fx.lock.acquire(VolumeUUID{kVolume}, OperationKind::restore);
    EXPECT_FALSE(sheet.applyButton()->isEnabled());
    EXPECT_EQ(sheet.applyButton()->toolTip(), "Backup or restore in progress");
    // Releasing the lease alone brings the button back; nothing is reloaded.
    fx.lock.release(lease);
    EXPECT_TRUE(sheet.applyButton()->isEnabled());
}

TEST(PendingSheet, aPresentedSheetTakesItsLeaseFromTheLockItIsGiven)
{
    SheetFixture fx;
    fx.saveAsNew(kFirst, "/Samples/one.wav", "1");
    // Settings live in a file of the temporary tree, so the user's own are neither read nor
    // changed.
    QSettings defaults(fx.tree.path("settings.ini"), QSettings::IniFormat);
    AppSettings settings(defaults);
    QWidget parent;
    // Here the sheet builds its model itself, so the lock is one of the values passed in. The
    // pointer is guarded because the parent, not this test, owns the sheet.
    QPointer<PendingEditsSheet> sheet = PendingEditsSheet::present(
        fx.store.get(), kSet, SDCard{fx.card, QStringLiteral("m8 card"), kVolume, SDCard::Kind::m8},
        settings, {}, fx.lock, nullptr, &parent);
    EditQueueViewModel &vm = sheet->model();
    ASSERT_TRUE(waitUntil([&] { return !vm.isLoading() && vm.edits().size() == 1; }));
    // Compared by address: a lock of its own would let the sheet apply while a restore holds the
    // card.
    EXPECT_EQ(&vm.lock(), &fx.lock);
    EXPECT_TRUE(sheet->applyButton()->isEnabled());
    const Lease lease = fx.lock.acquire(VolumeUUID{kVolume}, OperationKind::restore);
    EXPECT_FALSE(sheet->applyButton()->isEnabled());
    fx.lock.release(lease);
    EXPECT_TRUE(sheet->applyButton()->isEnabled());
}

// The sheet names the card as BACKUP does: by the user's name for it, else its volume name; in
// its title and in the line of edits applied.
TEST(PendingSheet, aPresentedSheetNamesTheCardByTheNameTheUserGaveIt)
{
    SheetFixture fx;
    QSettings defaults(fx.tree.path("settings.ini"), QSettings::IniFormat);
    AppSettings settings(defaults);
    const SDCard card{fx.card, QStringLiteral("m8 card"), kVolume, SDCard::Kind::m8};
    const struct {
        std::optional<QString> label;
        QString title;
        QString edit;
        QString applied;
    } cases[] = {
        {std::nullopt, "PENDING EDITS FOR M8 CARD", kFirst, "\u2713 1 EDIT APPLIED TO M8 CARD"},
        {QStringLiteral("Live Set"), "PENDING EDITS FOR LIVE SET", kSecond,
         "\u2713 1 EDIT APPLIED TO LIVE SET"}};
    // Both cases share the fixture. The first run empties the queue, so the second sheet again
    // finds exactly one edit.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        QMap<QString, QString> labels;
        // Labels are kept under the card's folder name and not under its volume name. Without an
        // entry the volume name is used.
        if (c.label)
            labels.insert(card.setFolderName(), *c.label);
        // Set before the sheet is presented, which takes the name from these settings.
        settings.setBackupSetLabels(labels);
        // The id is part of the target, so the second edit doesn't collide with the file that the
        // first one left on the card.
        fx.saveAsNew(c.edit, QStringLiteral("/Samples/") + c.edit + QStringLiteral(".wav"), "new");
        QWidget parent;
        QPointer<PendingEditsSheet> sheet =
            PendingEditsSheet::present(fx.store.get(), kSet, card, settings,
                                       fx.dependencies().validateVolume, fx.lock, nullptr, &parent);
        EXPECT_EQ(sheet->titleText(), c.title);
        EditQueueViewModel &vm = sheet->model();
        ASSERT_TRUE(waitUntil([&] { return !vm.isLoading() && vm.edits().size() == 1; }));
        sheet->applyButton()->accessiblePress();
        ASSERT_NE(sheet->applyConfirm(), nullptr);
        Q_EMIT sheet->applyConfirm()->confirmed();
        ASSERT_TRUE(waitUntil([&] { return !vm.isApplying(); }, 120000));
        // The name must be the same at the end as in the title, upper-cased in both: "Live Set"
        // reads as LIVE SET.
        EXPECT_EQ(sheet->bannerTexts(), QStringList{c.applied});
    }
}

} // namespace
} // namespace pendingsheet
} // namespace quillo
