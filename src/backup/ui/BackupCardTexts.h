#pragma once

#include "backup/BackupViewModel.h"
#include "cards/AccessProblem.h"
#include "core/BackupVersion.h"
#include "core/M8ContentScanner.h"
#include "core/M8DeviceStatus.h"
#include "design/components/SDCardIcon.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The texts, colours and figures of the backup tab and its card panel, as pure functions of
// the model's values (and of "now" where they depend on time). Any thread.
namespace quillo::BackupCardTexts {

// A palette role; the widgets turn it into the theme's colour when they paint.
enum class Colour { ok, warn, err, accent, ink1, ink2, ink3 };

// ---- tab root -------------------------------------------------------------------------------
Colour pickerDotColour(const CardState &state, const std::optional<BackupFreshness> &freshness);
bool pickerDotPulses(const CardState &state);
QString noCardTitle(const std::optional<BackupViewModel::ScannerStatus> &status);
QStringList noCardMessage(const std::optional<BackupViewModel::ScannerStatus> &status);
QString scanErrorTitle(const std::optional<AccessProblem> &problem);
// The engine's remedy sentence for an access problem, else the scan's own message.
QString scanErrorMessage(const QString &message, const std::optional<AccessProblem> &problem);

// Where a card's name shows, for the banner and onboarding that ask for one.
QString cardNameReachText();

// ---- header and details ---------------------------------------------------------------------
// "···" and the last 8 characters of the disk UUID.
QString shortIdentifier(const QString &uuid);
// "<used> / <total>" of a volume; "—" when its capacities are unknown.
QString volumeSizeText(std::optional<std::pair<qint64, qint64>> totalAndAvailable);
// The same, read from the file system holding `mountPath` (statvfs).
QString volumeSizeText(const QString &mountPath);
SDCardIcon::Signal cardSignal(const std::optional<BackupFreshness> &freshness);
// The status badge of a card that is not idle; nothing for idle (it shows the freshness).
std::optional<M8DeviceStatus> statusBadge(const CardState &state);
QString backupButtonTitle(bool hasBackupInfo);
// What a reader hears of the card as its panel's first stop: "M8, 1 CHANGE. Contents: 3 SONGS,
// 12 SAMPLES. 1.2 GB of 31.9 GB used, last backup 5m ago." The size ("<used> / <total>", "—"
// when unknown), the last backup ("never" without one) and the contents only when known. No full
// stop follows a status that ends in an ellipsis ("COPY…").
QString cardSummaryText(const QString &name, const QString &status, const QString &size,
                        const QString &lastBackup, const QString &contents = {});
// What is told as the card is given a name: "Card named DRUMS."
QString cardNamedText(const QString &name);
QString pendingEditsText(qsizetype count);

// ---- options --------------------------------------------------------------------------------
QString rotationSubtitle(bool rotate, int keepCount);
QString snapshotUnit(int keepCount);

// ---- confirmation and selection -------------------------------------------------------------
QString destinationLine(const QString &folder, const QString &setFolderName);
QString chooserMessage(const QString &setFolderName);
// n selected of m folders, k songs picked one by one.
QString folderSelectionTitle(int selected, int total, int songs, bool songsPickedIndividually);
QString songCountText(const QList<SongItem> &songs);
// The note under the selection list; nothing when it is not shown.
std::optional<QString> referencedSamplesNote(const QList<FolderSelection> &folders,
                                             const QStringList &referencedPaths);
QString songSamplesText(const SongItem &song);
struct DiffTotals {
    int added = 0;
    int modified = 0;
    int deleted = 0;
    friend bool operator==(const DiffTotals &, const DiffTotals &) = default;
};
DiffTotals diffTotals(const BackupCardContent::DiffSummary &summary);
bool isEmpty(const BackupCardContent::DiffSummary &summary);
// The label's groups and a row's counts: "12 new", "+4" and so on, only those above zero.
QStringList changeLabelTexts(const DiffTotals &totals);
QStringList changeRowTexts(const BackupCardContent::DiffSummary::FolderDiff &folder);

// ---- progress, countdown, outcome -----------------------------------------------------------
QString percentText(double fraction);
// What the running backup tells as it starts and its title's stop is named: "Backing up M8…".
QString runStartText(const QString &cardName);
// The title stop's progress from the texts shown beside it (each empty while hidden), their
// separating dots left out: "0:12, 3 files left, 42%"; empty before any shows.
QString runProgressText(const QString &elapsed, const QString &filesLeft, const QString &percent);
// How the title stop says to reach Cancel, after its progress.
QString runTitleDescription();
// The title stop's name: the start and how to stop it from there, in words a reader speaks.
QString runTitleName(const QString &cardName);
// What a backup that starts with the focus elsewhere tells as it starts: the start and how to
// stop it.
QString runStartAnnouncement(const QString &cardName);
bool showsQuietNotice(std::optional<Clock::TimePoint> lastOutput, Clock::TimePoint now);
// Whole seconds left, rounded up, never below zero.
qint64 countdownSeconds(Clock::TimePoint now, Clock::TimePoint end);
QString countdownText(Clock::TimePoint now, Clock::TimePoint end);
// What the countdown tells as it shows: "Auto-backup starting in 5 seconds. Press Cancel to stop
// it."
QString countdownAnnouncement(Clock::TimePoint now, Clock::TimePoint end);
// Remaining part of the countdown bar, 1 at start to 0 at end; nothing when end precedes start.
std::optional<double> countdownRemaining(Clock::TimePoint start, Clock::TimePoint end,
                                         Clock::TimePoint now);

// ---- side column ----------------------------------------------------------------------------
std::pair<QString, QString>
nextBackupTexts(const std::optional<M8ContentScanner::ContentSummary> &summary,
                const std::optional<M8ContentScanner::ContentSummary> &progress,
                const std::optional<BackupViewModel::BackupInfo> &info);
Colour statusColour(const std::optional<BackupFreshness> &freshness);
// The badge of version `index` of `count` (newest first): the set's oldest version, its first
// backup, is "FULL"; every later one "INCR".
QString versionBadge(qsizetype index, qsizetype count);
QString sinceLastText(const QList<BackupVersion> &versions, const QDateTime &now);
QString fullEstimateText(const std::optional<BackupViewModel::BackupInfo> &info);
// The set folder below the base folder, the home folder (and only it) written as "~".
QString destinationText(const QString &baseFolder, const QString &setFolderName,
                        const QString &homeFolder);
QString keepText(bool rotate, int keepCount);
QString relativeDayText(const QDateTime &date, const QDateTime &now);
QString timeText(const QDateTime &date);

struct ChartBar {
    double height = 0; // points, of a 40 pt row
    double opacity = 0;
    bool glows = false;
    friend bool operator==(const ChartBar &, const ChartBar &) = default;
};
struct SizeChart {
    int emptySlots = 10;
    QList<ChartBar> bars;         // oldest first
    std::optional<qint64> legend; // the newest size, when at least 1 byte
    friend bool operator==(const SizeChart &, const SizeChart &) = default;
};
SizeChart sizeChart(const QList<BackupVersion> &versions, const QHash<QString, qint64> &sizes);

} // namespace quillo::BackupCardTexts
