/*
 * Pins the exact strings, colours and figures that the BackupCardTexts functions return for given
 * inputs, so a change of wording, rounding or threshold shows up as a failing row. The tests share
 * no fixture: each builds its own states, counts and versions and passes them straight in. Where a
 * text depends on the time, the current moment is an argument, so those results don't hang on the
 * wall clock. The disk is touched just for the volume size read from a path, and one date is
 * compared through the system locale.
 */
#include "backup/ui/BackupCardTexts.h"

#include "support/TestTree.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <chrono>

namespace quillo {
namespace {

namespace T = BackupCardTexts;
using Kind = CardState::Kind;
using Fresh = BackupFreshness;

// The state decides first and freshness counts when the card is idle: success with no backup
// expects ok, while idle with the same freshness expects warn. Zero changes and up to date both
// give ok, and an unknown or absent freshness gives ink3.
TEST(BackupCardTextsTest, PickerDotFollowsTheStateThenTheFreshness)
{
    const CardState idle = CardState::idle();
    const struct {
        CardState state;
        std::optional<Fresh> freshness;
        T::Colour colour;
        bool pulses;
    } cases[] = {
        {CardState::success("done"), Fresh::noBackup(), T::Colour::ok, false},
        {CardState::failed("no"), Fresh::upToDate(), T::Colour::err, false},
        {CardState::cancelled("stopped"), Fresh::upToDate(), T::Colour::ok, false},
        {CardState::countdown({}, {}), std::nullopt, T::Colour::accent, true},
        {CardState::running(), std::nullopt, T::Colour::accent, true},
        {CardState::confirming(), Fresh::upToDate(), T::Colour::warn, false},
        {idle, Fresh::changes(1, 0, 0), T::Colour::warn, false},
        {idle, Fresh::changes(0, 0, 0), T::Colour::ok, false},
        {idle, Fresh::noBackup(), T::Colour::warn, false},
        {idle, Fresh::upToDate(), T::Colour::ok, false},
        {idle, Fresh{}, T::Colour::ink3, false},
        {idle, std::nullopt, T::Colour::ink3, false},
    };
    for (const auto &c : cases) {
        // The kind is printed as a number to point at the failing row. The six idle rows print the
        // same number, so tell those apart by the expected colour.
        EXPECT_EQ(T::pickerDotColour(c.state, c.freshness), c.colour) << int(c.state.kind);
        EXPECT_EQ(T::pickerDotPulses(c.state), c.pulses) << int(c.state.kind);
    }
}

TEST(BackupCardTextsTest, NoCardAndScanErrorScreens)
{
    EXPECT_EQ(T::noCardTitle(std::nullopt), "NO M8 DETECTED");
    EXPECT_EQ(T::noCardMessage(std::nullopt).last(), "This app will detect it automatically.");
    // The title takes its count from the first number, 3; the second one doesn't show in it.
    EXPECT_EQ(T::noCardTitle(BackupViewModel::ScannerStatus{3, 2}),
              "NO M8 CARD FOUND (3 VOLUMES SCANNED)");
    EXPECT_EQ(T::noCardMessage(BackupViewModel::ScannerStatus{3, 2}).first(),
              "None of the mounted volumes carry the M8 marker.");

    EXPECT_EQ(T::scanErrorTitle(std::nullopt), "SCAN ERROR");
    // With no known access problem the raw message passes through unchanged. With one, the title
    // and the text are both replaced.
    EXPECT_EQ(T::scanErrorMessage("Disk went away", std::nullopt), "Disk went away");
    EXPECT_EQ(T::scanErrorTitle(AccessProblem::card), "QUILLO CAN'T ACCESS THE CARD");
    EXPECT_EQ(T::scanErrorTitle(AccessProblem::backupFolder),
              "QUILLO CAN'T ACCESS THE BACKUP FOLDER");
    // The remedy sentence alone, not the model's text nor the repeated title.
    const QString remedy = T::scanErrorMessage("raw", AccessProblem::backupFolder);
    EXPECT_FALSE(remedy.contains("raw"));
    EXPECT_FALSE(remedy.startsWith("QUILLO"));
    EXPECT_TRUE(remedy.startsWith("Check that"));
}

TEST(BackupCardTextsTest, HeaderAndDetailTexts)
{
    // The last eight characters are kept, not the part after the last dash: "AB-12" is shorter
    // than eight, so it stays whole and still gets the dots.
    EXPECT_EQ(T::shortIdentifier("1234-ABCD-99887766"), "···99887766");
    EXPECT_EQ(T::shortIdentifier("AB-12"), "···AB-12");

    EXPECT_EQ(T::volumeSizeText(std::nullopt), "—");
    // The pair is total, then free, and the text shows used / total: 2,000,000,000 - 0 leaves 2.0
    // GB used. Units are decimal.
    EXPECT_EQ(T::volumeSizeText(std::pair<qint64, qint64>{2'000'000'000, 0}), "2.0 GB / 2.0 GB");
    // More free than total would give -4,000 bytes used, so the used part is held at zero.
    EXPECT_EQ(T::volumeSizeText(std::pair<qint64, qint64>{1'000, 5'000}), "0 bytes / 1.0 kB");
    EXPECT_EQ(T::volumeSizeText(QStringLiteral("/no/such/mount")), "—");
    test::TestTree tree;
    // The figures depend on the machine running the test, so just the separator is checked. It
    // proves a real directory yields sizes rather than the dash.
    EXPECT_TRUE(T::volumeSizeText(tree.path("")).contains(" / "));

    using S = SDCardIcon::Signal;
    // A missing freshness and a default-built one both read as checking. Changes with three zero
    // counts signal ok, so the counts matter and not just the kind.
    const std::pair<std::optional<Fresh>, S> signals[] = {
        {std::nullopt, S::checking},      {Fresh{}, S::checking},
        {Fresh::noBackup(), S::changes},  {Fresh::changes(0, 0, 2), S::changes},
        {Fresh::changes(0, 0, 0), S::ok}, {Fresh::upToDate(), S::ok},
    };
    for (const auto &[freshness, signal] : signals)
        EXPECT_EQ(T::cardSignal(freshness), signal);

    // Idle and cancelled carry no badge, and a countdown already shows the same badge as a running
    // copy.
    EXPECT_EQ(T::statusBadge(CardState::idle()), std::nullopt);
    EXPECT_EQ(T::statusBadge(CardState::confirming()), M8DeviceStatus::pending);
    EXPECT_EQ(T::statusBadge(CardState::running()), M8DeviceStatus::copying);
    EXPECT_EQ(T::statusBadge(CardState::countdown({}, {})), M8DeviceStatus::copying);
    EXPECT_EQ(T::statusBadge(CardState::success("x")), M8DeviceStatus::done);
    EXPECT_EQ(T::statusBadge(CardState::failed("x")), M8DeviceStatus::error);
    EXPECT_EQ(T::statusBadge(CardState::cancelled("x")), std::nullopt);

    EXPECT_EQ(T::backupButtonTitle(false), "Start Backup");
    EXPECT_EQ(T::backupButtonTitle(true), "Run Backup");
    EXPECT_EQ(T::pendingEditsText(1), "1 PENDING EDIT → RESTORE");
    EXPECT_EQ(T::pendingEditsText(3), "3 PENDING EDITS → RESTORE");
}

TEST(BackupCardTextsTest, OptionAndConfirmationTexts)
{
    EXPECT_EQ(T::rotationSubtitle(true, 1), "Keep 1 per device, auto-prune.");
    // With rotation off the count is ignored, so the 5 doesn't appear.
    EXPECT_EQ(T::rotationSubtitle(false, 5), "Nothing is pruned — disk usage grows unbounded.");
    EXPECT_EQ(T::snapshotUnit(1), "snapshot");
    EXPECT_EQ(T::snapshotUnit(2), "snapshots");

    EXPECT_EQ(T::destinationLine("/home/u/Backups", "M8_12345678"),
              "Backup to /home/u/Backups/M8_12345678?");
    // The angle-bracket parts are literal text shown to the user; just the device folder name is
    // filled in.
    EXPECT_EQ(T::chooserMessage("M8_AB"),
              "Writes to <folder>/M8_AB/backup-<timestamp> as a standalone full copy — no "
              "hardlinks back to the default store.");

    EXPECT_EQ(T::folderSelectionTitle(3, 5, 0, false), "Folders (3 of 5 selected)");
    // Two songs are passed, but the flag is false, so the title keeps its plain form. The song
    // suffix needs both the flag and a count above zero, as the next three rows show.
    EXPECT_EQ(T::folderSelectionTitle(3, 5, 2, false), "Folders (3 of 5 selected)");
    EXPECT_EQ(T::folderSelectionTitle(3, 5, 0, true), "Folders (3 of 5 selected)");
    EXPECT_EQ(T::folderSelectionTitle(4, 5, 1, true), "Folders (4 of 5 + 1 song)");
    EXPECT_EQ(T::folderSelectionTitle(4, 5, 3, true), "Folders (4 of 5 + 3 songs)");
}

TEST(BackupCardTextsTest, SelectionListTexts)
{
    const auto folder = [](const char *name, bool selected) {
        FolderSelection f;
        f.name = QString::fromLatin1(name);
        f.selected = selected;
        return f;
    };
    const QStringList paths{"Samples/a.wav", "Samples/b.wav"};
    // The note appears when there are sample paths and no selected folder named exactly "Samples".
    // A list without that folder and one where it is unticked give the same text.
    EXPECT_EQ(T::referencedSamplesNote({folder("Songs", false)}, paths),
              "2 referenced samples will be auto-included");
    EXPECT_EQ(T::referencedSamplesNote({folder("Samples", false)}, paths),
              "2 referenced samples will be auto-included");
    EXPECT_EQ(T::referencedSamplesNote({folder("Samples", true)}, paths), std::nullopt);
    // The folder name is matched with its case, so a selected "samples" doesn't suppress the note.
    EXPECT_EQ(T::referencedSamplesNote({folder("samples", true)}, paths).has_value(), true);
    EXPECT_EQ(T::referencedSamplesNote({folder("Songs", false)}, {}), std::nullopt);
    EXPECT_EQ(T::referencedSamplesNote({folder("Songs", false)}, {"Samples/a.wav"}),
              "1 referenced sample will be auto-included");

    SongItem one;
    one.samplePaths = {"/Samples/a.wav"};
    one.selected = false;
    // Left at its defaults, this song counts as selected and has no samples; the "2 of 3" below
    // relies on that.
    SongItem two;
    EXPECT_EQ(T::songSamplesText(one), "1 sample");
    EXPECT_EQ(T::songSamplesText(two), "0 samples");
    // Songs are counted per list entry, so the same one given twice counts twice.
    EXPECT_EQ(T::songCountText({one, two, two}), "2 of 3");
    EXPECT_EQ(T::songCountText({}), "0 of 0");
}

TEST(BackupCardTextsTest, ChangeSummaryTexts)
{
    using Folder = BackupCardContent::DiffSummary::FolderDiff;
    // The three numbers are new, modified and deleted, in that order.
    const BackupCardContent::DiffSummary summary{
        {Folder{"Instruments", 0, 0, 0}, Folder{"Songs", 4, 1, 2}, Folder{"Samples", 8, 0, 0}}};
    // Totals add up per column: 0 + 4 + 8 = 12 new, 1 modified, 2 deleted. The extra parentheses
    // are needed because the macro would otherwise split its arguments at the commas inside the
    // braces.
    EXPECT_EQ(T::diffTotals(summary), (T::DiffTotals{12, 1, 2}));
    EXPECT_EQ(T::changeLabelTexts(T::diffTotals(summary)),
              (QStringList{"12 new", "1 modified", "2 deleted"}));
    // Zero counts are dropped instead of printed as "0 modified"; a folder with no changes
    // therefore gives an empty list below.
    EXPECT_EQ(T::changeLabelTexts({3, 0, 0}), QStringList{"3 new"});
    EXPECT_EQ(T::changeRowTexts(summary.folders[1]), (QStringList{"+4", "~1", "-2"}));
    EXPECT_EQ(T::changeRowTexts(summary.folders[0]), QStringList{});
    EXPECT_FALSE(T::isEmpty(summary));
    EXPECT_TRUE(T::isEmpty({}));
    // A summary that lists folders is still empty when their counts are all zero.
    EXPECT_TRUE(T::isEmpty({{Folder{"Songs", 0, 0, 0}}}));
}

TEST(BackupCardTextsTest, ProgressAndCountdownTexts)
{
    // Percentages are cut off, not rounded: 0.999 gives 99.9 and shows 99%, so 100% isn't shown
    // before the work is complete.
    const std::pair<double, const char *> percents[] = {
        {1.0, "100%"}, {0.0, "0%"}, {0.0049, "0%"}, {0.999, "99%"}, {0.5, "50%"}};
    for (const auto &[fraction, text] : percents)
        EXPECT_EQ(T::percentText(fraction), text) << fraction;

    using namespace std::chrono_literals;
    const Clock::TimePoint t0{1000s};
    EXPECT_FALSE(T::showsQuietNotice(std::nullopt, t0 + 60s));
    // The notice starts at exactly five seconds of silence: 4999 ms is too early, 5 s is enough.
    // Without a last time there is no notice.
    EXPECT_FALSE(T::showsQuietNotice(t0, t0 + 4999ms));
    EXPECT_TRUE(T::showsQuietNotice(t0, t0 + 5s));

    // Arguments are now, then the end. Part seconds round up, 8.2 to 9 and 0.2 to 1, so zero shows
    // just when the end is reached or past.
    EXPECT_EQ(T::countdownSeconds(t0, t0 + 8200ms), 9);
    EXPECT_EQ(T::countdownSeconds(t0, t0 + 200ms), 1);
    EXPECT_EQ(T::countdownSeconds(t0, t0), 0);
    EXPECT_EQ(T::countdownSeconds(t0 + 1s, t0), 0);
    EXPECT_EQ(T::countdownText(t0, t0 + 9s), "Auto-backup starting in 9s…");
    // The spoken form spells out the unit and uses the singular for one second.
    EXPECT_EQ(T::countdownAnnouncement(t0, t0 + 200ms),
              "Auto-backup starting in 1 second. Press Cancel to stop it.");

    // Here the order is start, end, now, unlike countdownSeconds. The result is (end - now) / (end
    // - start), for example 5 / 10 = 0.5, held at 0 once the end has passed.
    EXPECT_EQ(T::countdownRemaining(t0, t0 + 10s, t0), 1.0);
    EXPECT_EQ(T::countdownRemaining(t0, t0 + 10s, t0 + 5s), 0.5);
    EXPECT_EQ(T::countdownRemaining(t0, t0 + 10s, t0 + 20s), 0.0);
    EXPECT_EQ(T::countdownRemaining(t0 + 10s, t0, t0), std::nullopt); // end before start
}

// The card's first stop reads its name and status as a sentence (none added after an ellipsis),
// its contents, then the facts known.
TEST(BackupCardTextsTest, CardSummaryReadsAsSentences)
{
    struct Case {
        const char *status;
        const char *contents;
        const char *size;
        const char *lastBackup;
        const char *read;
    };
    // A size of "—", a last backup of "never" and empty contents are left out of the sentence. In
    // the last row the size is missing but the backup time is known, so that part stands alone.
    const Case cases[] = {
        {"READY", "", "—", "never", "M8, READY."},
        {"COPY\u2026", "", "—", "never", "M8, COPY\u2026"},
        {"COPY\u2026", "3 SONGS, 12 SAMPLES", "1.2 GB / 31.9 GB", "5m ago",
         "M8, COPY\u2026 Contents: 3 SONGS, 12 SAMPLES. 1.2 GB of 31.9 GB used, last backup 5m "
         "ago."},
        {"UP TO DATE", "Scanning\u2026", "—", "just now",
         "M8, UP TO DATE. Contents: Scanning\u2026 last backup just now."},
    };
    // The call takes size and last backup before contents, while the rows list contents before
    // size; keep the two orders apart when adding a case.
    for (const Case &c : cases)
        EXPECT_EQ(T::cardSummaryText("M8", c.status, c.size, c.lastBackup, c.contents), c.read)
            << c.status;
    EXPECT_EQ(T::cardNamedText("DRUMS"), "Card named DRUMS.");
}

// The run's title stop reads what shows beside it, without the dots that part it on screen.
TEST(BackupCardTextsTest, RunTitleProgress)
{
    // The leading dot is stripped from the middle part, and empty parts are skipped, so no stray
    // commas remain.
    EXPECT_EQ(T::runProgressText("0:12", "· 3 files left", "42%"), "0:12, 3 files left, 42%");
    EXPECT_EQ(T::runProgressText("0:12", "", "42%"), "0:12, 42%");
    EXPECT_EQ(T::runProgressText("", "", ""), "");
}

TEST(BackupCardTextsTest, OnlyTheOldestVersionIsAFullBackup)
{
    // Index 0 is the newest version and count - 1 the oldest. A single version is both, so it
    // reads FULL.
    EXPECT_EQ(T::versionBadge(0, 1), "FULL");
    const QStringList three{T::versionBadge(0, 3), T::versionBadge(1, 3), T::versionBadge(2, 3)};
    EXPECT_EQ(three, (QStringList{"INCR", "INCR", "FULL"}));
}

TEST(BackupCardTextsTest, NextBackupFigures)
{
    using Summary = M8ContentScanner::ContentSummary;
    const Summary done{{{"songs", 3}, {"samples", 40}}, std::nullopt};
    const Summary partial{{{"songs", 2}}, std::nullopt};
    const BackupViewModel::BackupInfo sized{2, 2'100'000'000};
    const BackupViewModel::BackupInfo unsized{2, std::nullopt};
    using Pair = std::pair<QString, QString>;
    // Until the finished summary is there, the second text stays on scanning, even though a sized
    // backup is passed in.
    EXPECT_EQ(T::nextBackupTexts(std::nullopt, std::nullopt, sized),
              (Pair{"— files", "scanning card…"}));
    // The 2 comes from the partial summary's songs, not from the backup info: the case above
    // passes the same info and still shows a dash.
    EXPECT_EQ(T::nextBackupTexts(std::nullopt, partial, sized),
              (Pair{"2 files", "scanning card…"}));
    // The finished summary wins over the partial one, and its counts are added up: 3 + 40 = 43.
    EXPECT_EQ(T::nextBackupTexts(done, partial, sized),
              (Pair{"43 files", "2.1 GB in last backup"}));
    EXPECT_EQ(T::nextBackupTexts(done, std::nullopt, unsized),
              (Pair{"43 files", "— in last backup"}));
    EXPECT_EQ(T::nextBackupTexts(done, std::nullopt, std::nullopt),
              (Pair{"43 files", "no backup yet"}));
}

TEST(BackupCardTextsTest, StatusListTexts)
{
    EXPECT_EQ(T::statusColour(std::nullopt), T::Colour::ink2);
    EXPECT_EQ(T::statusColour(Fresh{}), T::Colour::ink2);
    EXPECT_EQ(T::statusColour(Fresh::noBackup()), T::Colour::ink1);
    EXPECT_EQ(T::statusColour(Fresh::upToDate()), T::Colour::ok);
    // Zero counts still give warn here, whereas pickerDotColour and cardSignal treat the same
    // value as ok.
    EXPECT_EQ(T::statusColour(Fresh::changes(0, 0, 0)), T::Colour::warn);

    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    // Builds a one-entry list whose backup lies the given seconds before now. A negative number
    // puts it in the future, which is expected to read "just now".
    const auto aged = [&now](qint64 seconds) {
        return QList<BackupVersion>{BackupVersion("/b/x", "x", now.addSecs(-seconds), true)};
    };
    // The pairs sit on either side of each unit change. Part units are dropped: 3599 s is 59m and
    // 86399 s is 23h.
    const std::pair<qint64, const char *> ages[] = {
        {-30, "just now"}, {59, "just now"},   {60, "1m ago"},    {3599, "59m ago"},
        {3600, "1h ago"},  {86399, "23h ago"}, {86400, "1d ago"}, {3 * 86400 + 5, "3d ago"}};
    for (const auto &[seconds, text] : ages)
        EXPECT_EQ(T::sinceLastText(aged(seconds), now), text) << seconds;
    EXPECT_EQ(T::sinceLastText({}, now), "never");
    // A version without a date counts as no backup time at all, the same as an empty list.
    EXPECT_EQ(T::sinceLastText({BackupVersion("/b/y", "y", std::nullopt, false)}, now), "never");

    using Info = BackupViewModel::BackupInfo;
    EXPECT_EQ(T::fullEstimateText(std::nullopt), "—");
    EXPECT_EQ(T::fullEstimateText(Info{1, std::nullopt}), "—");
    EXPECT_EQ(T::fullEstimateText(Info{1, 0}), "≈ 0s");
    // The estimate divides the size by 52,428,800 bytes per second, so 42 times that is 42 s. A
    // known size of zero gives 0s, unlike an unknown one, which gives the dash.
    EXPECT_EQ(T::fullEstimateText(Info{1, 52'428'800LL * 42}), "≈ 42s");
    // The unit is picked before rounding: 59.5 s is below a minute, so it stays in seconds and
    // rounds up to 60s. Exactly 60 s, in the next case, turns into 1m.
    EXPECT_EQ(T::fullEstimateText(Info{1, 52'428'800LL * 119 / 2}), "≈ 60s"); // 59.5 s
    EXPECT_EQ(T::fullEstimateText(Info{1, 3'145'728'000}), "≈ 1m");
    EXPECT_EQ(T::fullEstimateText(Info{1, 52'428'800LL * 60 * 14}), "≈ 14m");

    EXPECT_EQ(T::destinationText("/home/bob/Backups", "M8_1", "/home/bob"), "~/Backups/M8_1");
    // The home folder is shortened to a tilde only on a whole path component, so /home/bob must
    // not match the start of /home/bob2.
    EXPECT_EQ(T::destinationText("/home/bob2/Backups", "M8_1", "/home/bob"),
              "/home/bob2/Backups/M8_1");
    EXPECT_EQ(T::destinationText("/mnt/ext", "M8_1", "/home/bob"), "/mnt/ext/M8_1");

    EXPECT_EQ(T::keepText(true, 1), "1 snapshot");
    EXPECT_EQ(T::keepText(true, 7), "7 snapshots");
    EXPECT_EQ(T::keepText(false, 7), "all (rotation off)");
}

TEST(BackupCardTextsTest, RelativeDayTexts)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(9, 0));
    EXPECT_EQ(T::relativeDayText(now.addSecs(-3600), now), "Today");
    // Yesterday goes by the calendar: 23:00 the day before is just ten hours ago.
    EXPECT_EQ(T::relativeDayText(QDateTime(QDate(2026, 3, 9), QTime(23, 0)), now), "Yesterday");
    // Two calendar days ago but less than 48 hours.
    EXPECT_EQ(T::relativeDayText(QDateTime(QDate(2026, 3, 8), QTime(10, 0)), now), "1d ago");
    // Six days and one hour before now counts as six whole days. From seven days on, as in the
    // case below, the date itself is shown.
    EXPECT_EQ(T::relativeDayText(QDateTime(QDate(2026, 3, 4), QTime(8, 0)), now), "6d ago");
    const QDate weekAgo(2026, 3, 3);
    // The expected text is built with the same system locale, so the check holds whatever date
    // format the machine uses.
    EXPECT_EQ(T::relativeDayText(QDateTime(weekAgo, QTime(8, 0)), now),
              QLocale::system().toString(weekAgo, QLocale::ShortFormat));
}

TEST(BackupCardTextsTest, SizeChartSlotsBarsAndLegend)
{
    // Makes undated versions with paths /s/v0, /s/v1 and so on; the size maps below use those
    // paths as keys.
    const auto versions = [](int count) {
        QList<BackupVersion> list; // newest first
        for (int i = 0; i < count; ++i)
            list << BackupVersion(QStringLiteral("/s/v%1").arg(i), QStringLiteral("v%1").arg(i),
                                  std::nullopt, i == 0);
        return list;
    };

    const T::SizeChart empty = T::sizeChart({}, {});
    // The chart has ten slots, and those without a version are counted as empty: ten here, seven
    // for three versions.
    EXPECT_EQ(empty.emptySlots, 10);
    EXPECT_TRUE(empty.bars.isEmpty());
    EXPECT_EQ(empty.legend, std::nullopt);

    // Newest rightmost; a fifth of the largest at 90 %, half of it glows.
    const T::SizeChart three =
        T::sizeChart(versions(3), {{"/s/v0", 50}, {"/s/v1", 20}, {"/s/v2", 100}});
    EXPECT_EQ(three.emptySlots, 7);
    // Each bar holds height, opacity and glow. Heights scale to 40 for the largest size: 100 gives
    // 40, 20 gives 8, 50 gives 20, listed from oldest to newest.
    EXPECT_EQ(three.bars, (QList<T::ChartBar>{{40, 0.9, true}, {8, 0.9, false}, {20, 0.9, true}}));
    EXPECT_EQ(three.legend, 50); // the newest, although an older one is larger

    const T::SizeChart small = T::sizeChart(versions(2), {{"/s/v0", 19}, {"/s/v1", 100}});
    // 19 of 100 is just under a fifth, so the bar fades to 0.35; its height is still in
    // proportion, 0.19 * 40 = 7.6.
    EXPECT_EQ(small.bars.last(), (T::ChartBar{7.6, 0.35, false}));

    // Nothing measured: flat bars, no legend.
    const T::SizeChart unmeasured = T::sizeChart(versions(12), {});
    EXPECT_EQ(unmeasured.emptySlots, 0);
    // Twelve versions are cut to the ten slots. With no sizes to scale by, each bar gets the fixed
    // height 3 and the faded opacity.
    EXPECT_EQ(unmeasured.bars.size(), 10);
    for (const T::ChartBar &bar : unmeasured.bars)
        EXPECT_EQ(bar, (T::ChartBar{3, 0.35, false}));
    EXPECT_EQ(unmeasured.legend, std::nullopt);
}

} // namespace
} // namespace quillo
