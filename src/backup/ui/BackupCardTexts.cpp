/*
 * Turns card state, backup facts and sizes into the words, colours and small figures the backup
 * tab shows or speaks. The functions keep no state and get the current time as an argument; one
 * overload asks the file system for a volume's space, and some date texts follow the system's
 * locale and time zone. Several build on one another, as the countdown texts do on
 * countdownSeconds, so that what is shown and what is spoken agree. A missing value has its own
 * wording, often a dash, rather than a zero.
 */
#include "backup/ui/BackupCardTexts.h"

#include "core/CountText.h"
#include "core/FileSizeText.h"
#include "design/M8Accessible.h"

#include <QDir>
#include <QLocale>
#include <QStringList>

#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quillo::BackupCardTexts {

namespace {

// Plain digits without grouping, whatever the locale: 1234 gives "1234".
QString num(qint64 value)
{
    return QString::number(value);
}

} // namespace

// What the card is doing comes before how fresh its backup is. Idle and cancelled leave the first
// switch and are coloured by freshness: no backup or at least one change warns, a change record
// whose counts add up to 0 is ok, and a missing or unfinished check is the neutral ink3.
Colour pickerDotColour(const CardState &state, const std::optional<BackupFreshness> &freshness)
{
    switch (state.kind) {
    case CardState::Kind::success:
        return Colour::ok;
    case CardState::Kind::failed:
        return Colour::err;
    case CardState::Kind::autoBackupCountdown:
    case CardState::Kind::running:
        return Colour::accent;
    case CardState::Kind::confirming:
        return Colour::warn;
    case CardState::Kind::cancelled:
    case CardState::Kind::idle:
        break;
    }
    if (!freshness)
        return Colour::ink3;
    switch (freshness->kind) {
    case BackupFreshness::Kind::changes:
        return freshness->added + freshness->modified + freshness->deleted > 0 ? Colour::warn
                                                                               : Colour::ok;
    case BackupFreshness::Kind::noBackup:
        return Colour::warn;
    case BackupFreshness::Kind::upToDate:
        return Colour::ok;
    case BackupFreshness::Kind::checking:
        break;
    }
    return Colour::ink3;
}

bool pickerDotPulses(const CardState &state)
{
    return state.kind == CardState::Kind::running ||
           state.kind == CardState::Kind::autoBackupCountdown;
}

QString noCardTitle(const std::optional<BackupViewModel::ScannerStatus> &status)
{
    if (!status)
        return QStringLiteral("NO M8 DETECTED");
    return QStringLiteral("NO M8 CARD FOUND (") + num(status->examinedCount) +
           QStringLiteral(" VOLUMES SCANNED)");
}

QStringList noCardMessage(const std::optional<BackupViewModel::ScannerStatus> &status)
{
    if (!status)
        return {QStringLiteral("Connect your Dirtywave M8 via USB"),
                QStringLiteral("and enter USB drive mode."),
                QStringLiteral("This app will detect it automatically.")};
    return {QStringLiteral("None of the mounted volumes carry the M8 marker."),
            QStringLiteral("Connect your Dirtywave M8 via USB"),
            QStringLiteral("and enter USB drive mode.")};
}

QString scanErrorTitle(const std::optional<AccessProblem> &problem)
{
    if (!problem)
        return QStringLiteral("SCAN ERROR");
    return problem->title();
}

// A known access problem is shown with its own title, so the title is cut from the front of the
// text where the text repeats it; a text that starts otherwise is shown whole.
QString scanErrorMessage(const QString &message, const std::optional<AccessProblem> &problem)
{
    if (!problem)
        return message;
    const QString text = AccessDeniedError(*problem).text();
    const QString prefix = problem->title() + QStringLiteral(". ");
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

QString shortIdentifier(const QString &uuid)
{
    return QStringLiteral("···") + uuid.right(8);
}

QString volumeSizeText(std::optional<std::pair<qint64, qint64>> totalAndAvailable)
{
    if (!totalAndAvailable)
        return QStringLiteral("—");
    const auto [total, available] = *totalAndAvailable;
    const qint64 used = std::max<qint64>(0, total - available);
    return fileSizeText(used) + QStringLiteral(" / ") + fileSizeText(total);
}

QString volumeSizeText(const QString &mountPath)
{
    struct statvfs info {
    };
    // An empty path or a failed query, such as for a card just pulled out, gives the dash of the
    // other overload.
    if (mountPath.isEmpty() || ::statvfs(QFile::encodeName(mountPath).constData(), &info) != 0)
        return volumeSizeText(std::nullopt);
    // POSIX counts the blocks in f_frsize units; f_bsize stands in where that is 0. f_bavail
    // leaves out blocks reserved for privileged processes, so those count as used: 1000 blocks of
    // 4096 bytes with 250 available give 3,072,000 bytes used of 4,096,000.
    const auto unit = static_cast<qint64>(info.f_frsize ? info.f_frsize : info.f_bsize);
    return volumeSizeText(std::pair{static_cast<qint64>(info.f_blocks) * unit,
                                    static_cast<qint64>(info.f_bavail) * unit});
}

// Reads the output of other functions here: the size as volumeSizeText writes it and the last
// backup as sinceLastText writes it. A change to the separator or to "never" there has to be made
// here too.
QString cardSummaryText(const QString &name, const QString &status, const QString &size,
                        const QString &lastBackup, const QString &contents)
{
    QString text = accessibleSentence(name + QStringLiteral(", ") + status);
    if (!contents.isEmpty())
        text += QStringLiteral(" Contents: ") + accessibleSentence(contents);
    QStringList facts;
    // The separator is 3 characters long, so "X / Y" becomes "X of Y used". The dash for an
    // unknown size has no separator and adds no fact.
    if (const qsizetype slash = size.indexOf(QStringLiteral(" / ")); slash > 0)
        facts << size.left(slash) + QStringLiteral(" of ") + size.mid(slash + 3) +
                     QStringLiteral(" used");
    if (lastBackup != QLatin1String("never"))
        facts << QStringLiteral("last backup ") + lastBackup;
    if (!facts.isEmpty())
        text += u' ' + facts.join(QStringLiteral(", ")) + u'.';
    return text;
}

SDCardIcon::Signal cardSignal(const std::optional<BackupFreshness> &freshness)
{
    if (!freshness)
        return SDCardIcon::Signal::checking;
    switch (freshness->kind) {
    case BackupFreshness::Kind::checking:
        return SDCardIcon::Signal::checking;
    case BackupFreshness::Kind::noBackup:
        return SDCardIcon::Signal::changes;
    case BackupFreshness::Kind::changes:
        return freshness->added + freshness->modified + freshness->deleted > 0
                   ? SDCardIcon::Signal::changes
                   : SDCardIcon::Signal::ok;
    case BackupFreshness::Kind::upToDate:
        break;
    }
    return SDCardIcon::Signal::ok;
}

std::optional<M8DeviceStatus> statusBadge(const CardState &state)
{
    switch (state.kind) {
    case CardState::Kind::idle:
    case CardState::Kind::cancelled:
        return std::nullopt;
    case CardState::Kind::confirming:
        return M8DeviceStatus::pending;
    case CardState::Kind::running:
    case CardState::Kind::autoBackupCountdown:
        return M8DeviceStatus::copying;
    case CardState::Kind::success:
        return M8DeviceStatus::done;
    case CardState::Kind::failed:
        break;
    }
    return M8DeviceStatus::error;
}

// The last entry of the list is the full one. With 3 versions, index 2 gives FULL, while 0 and 1
// give INCR; a single version is FULL.
QString versionBadge(qsizetype index, qsizetype count)
{
    return index == count - 1 ? QStringLiteral("FULL") : QStringLiteral("INCR");
}

QString cardNamedText(const QString &name)
{
    return accessibleSentence(QStringLiteral("Card named ") + name);
}

QString cardNameReachText()
{
    return QStringLiteral(
        "A name shows wherever the card does — Backup, Browse, History, the system tray.");
}

QString backupButtonTitle(bool hasBackupInfo)
{
    return hasBackupInfo ? QStringLiteral("Run Backup") : QStringLiteral("Start Backup");
}

QString pendingEditsText(qsizetype count)
{
    return num(count) + QStringLiteral(" PENDING EDIT") +
           (count == 1 ? QString() : QStringLiteral("S")) + QStringLiteral(" → RESTORE");
}

QString rotationSubtitle(bool rotate, int keepCount)
{
    if (!rotate)
        return QStringLiteral("Nothing is pruned — disk usage grows unbounded.");
    return QStringLiteral("Keep ") + num(keepCount) + QStringLiteral(" per device, auto-prune.");
}

QString snapshotUnit(int keepCount)
{
    return keepCount == 1 ? QStringLiteral("snapshot") : QStringLiteral("snapshots");
}

QString destinationLine(const QString &folder, const QString &setFolderName)
{
    return QStringLiteral("Backup to ") + folder + QLatin1Char('/') + setFolderName +
           QLatin1Char('?');
}

QString chooserMessage(const QString &setFolderName)
{
    return QStringLiteral("Writes to <folder>/") + setFolderName +
           QStringLiteral("/backup-<timestamp> as a standalone full copy — no hardlinks back to "
                          "the default store.");
}

// Songs appear in the title when they are picked one by one and at least one is: 2 of 5 folders
// with 1 song gives "Folders (2 of 5 + 1 song)", without songs "Folders (2 of 5 selected)".
QString folderSelectionTitle(int selected, int total, int songs, bool songsPickedIndividually)
{
    if (songsPickedIndividually && songs >= 1)
        return QStringLiteral("Folders (") + num(selected) + QStringLiteral(" of ") + num(total) +
               QStringLiteral(" + ") + num(songs) + QStringLiteral(" song") +
               (songs == 1 ? QString() : QStringLiteral("s")) + QLatin1Char(')');
    return QStringLiteral("Folders (") + num(selected) + QStringLiteral(" of ") + num(total) +
           QStringLiteral(" selected)");
}

QString songCountText(const QList<SongItem> &songs)
{
    const auto selected = std::count_if(songs.cbegin(), songs.cend(),
                                        [](const SongItem &song) { return song.selected; });
    return num(selected) + QStringLiteral(" of ") + num(songs.size());
}

// No note when nothing is referenced or when the selected folders include "Samples" itself,
// matched exactly and with its case. A Samples folder that is listed but not selected does not
// hold the note back.
std::optional<QString> referencedSamplesNote(const QList<FolderSelection> &folders,
                                             const QStringList &referencedPaths)
{
    if (referencedPaths.isEmpty())
        return std::nullopt;
    for (const FolderSelection &folder : folders)
        if (folder.name == QLatin1String("Samples") && folder.selected)
            return std::nullopt;
    return num(referencedPaths.size()) + u' ' +
           countNoun(referencedPaths.size(), QStringLiteral("referenced sample")) +
           QStringLiteral(" will be auto-included");
}

QString songSamplesText(const SongItem &song)
{
    return num(song.samplePaths.size()) + u' ' +
           countNoun(song.samplePaths.size(), QStringLiteral("sample"));
}

DiffTotals diffTotals(const BackupCardContent::DiffSummary &summary)
{
    DiffTotals totals;
    for (const auto &folder : summary.folders) {
        totals.added += folder.added;
        totals.modified += folder.modified;
        totals.deleted += folder.deleted;
    }
    return totals;
}

bool isEmpty(const BackupCardContent::DiffSummary &summary)
{
    return diffTotals(summary) == DiffTotals{};
}

// Zero counts are left out and the order stays new, modified, deleted: 3, 0 and 1 give "3 new" and
// "1 deleted", all zeros an empty list.
QStringList changeLabelTexts(const DiffTotals &totals)
{
    QStringList texts;
    if (totals.added > 0)
        texts << num(totals.added) + QStringLiteral(" new");
    if (totals.modified > 0)
        texts << num(totals.modified) + QStringLiteral(" modified");
    if (totals.deleted > 0)
        texts << num(totals.deleted) + QStringLiteral(" deleted");
    return texts;
}

QStringList changeRowTexts(const BackupCardContent::DiffSummary::FolderDiff &folder)
{
    QStringList texts;
    if (folder.added > 0)
        texts << QLatin1Char('+') + num(folder.added);
    if (folder.modified > 0)
        texts << QLatin1Char('~') + num(folder.modified);
    if (folder.deleted > 0)
        texts << QLatin1Char('-') + num(folder.deleted);
    return texts;
}

QString percentText(double fraction)
{
    // Cut off rather than rounded, so 100% is kept for the end: 0.999 gives 99%. Fractions outside
    // 0 to 1 are held at the ends.
    const double percent = std::trunc(std::clamp(fraction, 0.0, 1.0) * 100.0);
    return num(static_cast<qint64>(percent)) + QLatin1Char('%');
}

QString runStartText(const QString &cardName)
{
    return QStringLiteral("Backing up ") + cardName + u'\u2026';
}

QString runProgressText(const QString &elapsed, const QString &filesLeft, const QString &percent)
{
    QStringList parts;
    for (const QString &shown : {elapsed, filesLeft, percent}) {
        const QString part = accessibleSpokenText(shown);
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

QString runTitleDescription()
{
    return QStringLiteral("To stop it, Tab past Show only the progress to Cancel Backup.");
}

QString runTitleName(const QString &cardName)
{
    return runStartText(cardName) + u' ' + runTitleDescription();
}

QString runStartAnnouncement(const QString &cardName)
{
    return runStartText(cardName) + QStringLiteral(" To stop it, press Cancel Backup.");
}

// Without output so far there is nothing to measure the silence from, so the notice stays away. It
// begins at exactly 5 seconds.
bool showsQuietNotice(std::optional<Clock::TimePoint> lastOutput, Clock::TimePoint now)
{
    return lastOutput && now - *lastOutput >= std::chrono::seconds(5);
}

qint64 countdownSeconds(Clock::TimePoint now, Clock::TimePoint end)
{
    const auto left = std::chrono::duration<double>(end - now).count();
    // Rounded up, so the last second reads 1 and 0 appears when the end is reached: 0.2 s left
    // gives 1, 9.4 s gives 10. A moment past the end gives 0.
    return left <= 0 ? 0 : static_cast<qint64>(std::ceil(left));
}

QString countdownText(Clock::TimePoint now, Clock::TimePoint end)
{
    return QStringLiteral("Auto-backup starting in ") + num(countdownSeconds(now, end)) +
           QStringLiteral("s…");
}

QString countdownAnnouncement(Clock::TimePoint now, Clock::TimePoint end)
{
    const qint64 seconds = countdownSeconds(now, end);
    return QStringLiteral("Auto-backup starting in ") + num(seconds) +
           (seconds == 1 ? QStringLiteral(" second") : QStringLiteral(" seconds")) +
           QStringLiteral(". Press Cancel to stop it.");
}

// The share of the countdown still left: 10 s in all with 4 s gone gives 0.6. An end before the
// start has no answer; equal times give 0 at once, which keeps the division below from dividing by
// zero. Moments before the start or after the end are held at 1 and 0.
std::optional<double> countdownRemaining(Clock::TimePoint start, Clock::TimePoint end,
                                         Clock::TimePoint now)
{
    if (end < start)
        return std::nullopt;
    if (end == start)
        return 0.0;
    const double whole = std::chrono::duration<double>(end - start).count();
    const double left = std::chrono::duration<double>(end - now).count();
    return std::clamp(left / whole, 0.0, 1.0);
}

// Returns the file count and a line of detail. A finished summary comes first, then the count so
// far of a scan under way, then a dash while there is no count. The backup info is used just with
// the finished summary.
std::pair<QString, QString>
nextBackupTexts(const std::optional<M8ContentScanner::ContentSummary> &summary,
                const std::optional<M8ContentScanner::ContentSummary> &progress,
                const std::optional<BackupViewModel::BackupInfo> &info)
{
    const auto total = [](const M8ContentScanner::ContentSummary &content) {
        qint64 sum = 0;
        for (const auto &count : content.counts)
            sum += count.count;
        return sum;
    };
    if (summary) {
        const QString files = num(total(*summary)) + QStringLiteral(" files");
        // A set without versions has no entry: there is no last backup to speak of.
        if (!info)
            return {files, QStringLiteral("no backup yet")};
        const QString size = info->totalSize ? fileSizeText(*info->totalSize) : QStringLiteral("—");
        return {files, size + QStringLiteral(" in last backup")};
    }
    if (progress)
        return {num(total(*progress)) + QStringLiteral(" files"), QStringLiteral("scanning card…")};
    return {QStringLiteral("— files"), QStringLiteral("scanning card…")};
}

Colour statusColour(const std::optional<BackupFreshness> &freshness)
{
    if (!freshness)
        return Colour::ink2;
    switch (freshness->kind) {
    case BackupFreshness::Kind::checking:
        return Colour::ink2;
    case BackupFreshness::Kind::noBackup:
        return Colour::ink1;
    case BackupFreshness::Kind::upToDate:
        return Colour::ok;
    case BackupFreshness::Kind::changes:
        break;
    }
    return Colour::warn;
}

QString sinceLastText(const QList<BackupVersion> &versions, const QDateTime &now)
{
    // The first entry is taken as the newest, so the list has to come newest first. An empty list
    // and a first version without a date both give "never", the word cardSummaryText looks for.
    if (versions.isEmpty() || !versions.first().date)
        return QStringLiteral("never");
    // Whole units, cut off: 59 s is "just now", 60 s "1m ago", 1439 minutes "23h ago", 1440 "1d
    // ago". A date ahead of now gives negative seconds and so "just now".
    const qint64 seconds = versions.first().date->secsTo(now);
    if (seconds < 60)
        return QStringLiteral("just now");
    const qint64 minutes = seconds / 60;
    if (minutes <= 59)
        return num(minutes) + QStringLiteral("m ago");
    if (minutes <= 1439)
        return num(minutes / 60) + QStringLiteral("h ago");
    return num(minutes / 1440) + QStringLiteral("d ago");
}

QString fullEstimateText(const std::optional<BackupViewModel::BackupInfo> &info)
{
    if (!info || !info->totalSize)
        return QStringLiteral("—");
    // The size divided by a fixed 52,428,800 bytes a second. 1,048,576,000 bytes give 20 and "≈
    // 20s"; 5,242,880,000 give 100 and, rounded to minutes, "≈ 2m".
    const double seconds = static_cast<double>(*info->totalSize) / 52'428'800.0;
    if (seconds < 60)
        return QStringLiteral("≈ ") + num(std::llround(seconds)) + QLatin1Char('s');
    return QStringLiteral("≈ ") + num(std::llround(seconds / 60)) + QLatin1Char('m');
}

QString destinationText(const QString &baseFolder, const QString &setFolderName,
                        const QString &homeFolder)
{
    const QString path = QDir::cleanPath(baseFolder + QLatin1Char('/') + setFolderName);
    const QString home = QDir::cleanPath(homeFolder);
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    // The slash keeps a mere namesake out: with the home /home/me, /home/me/b becomes ~/b and
    // /home/melody/b stays as it is.
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QString keepText(bool rotate, int keepCount)
{
    return rotate ? countText(keepCount, QStringLiteral("snapshot"))
                  : QStringLiteral("all (rotation off)");
}

QString relativeDayText(const QDateTime &date, const QDateTime &now)
{
    const QDate day = date.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    // Whole elapsed days, as a calendar difference of the two moments.
    qint64 days = day.daysTo(today);
    // The last day counts when it is complete: from the 3rd at 23:00 to the 5th at 08:00 is 2
    // calendar days but 1 whole one, so it reads "1d ago".
    if (date.toLocalTime().time() > now.toLocalTime().time())
        --days;
    if (days < 0)
        days = 0;
    // From the 7th whole day on, the date itself is shown in the system's short form.
    if (days <= 6)
        return num(days) + QStringLiteral("d ago");
    return QLocale::system().toString(day, QLocale::ShortFormat);
}

QString timeText(const QDateTime &date)
{
    return QLocale::system().toString(date.toLocalTime().time(), QLocale::ShortFormat);
}

// Charts up to 10 versions, with empty slots making up the difference to 10. Sizes of 10, 50 and
// 100, oldest first, give 7 empty slots and bars of 4, 20 and 40.
SizeChart sizeChart(const QList<BackupVersion> &versions, const QHash<QString, qint64> &sizes)
{
    SizeChart chart;
    const qsizetype n = std::min<qsizetype>(10, versions.size());
    QList<qint64> values;
    // Runs backwards, as the list comes newest first and the chart goes from old to new; the last
    // value is therefore the newest version's. A version not measured counts as 0.
    for (qsizetype i = n - 1; i >= 0; --i)
        values << sizes.value(versions.at(i).url, 0);
    const qint64 largest = values.isEmpty() ? 0 : *std::max_element(values.cbegin(), values.cend());
    const double scale = largest > 1 ? static_cast<double>(largest) : 1.0;
    chart.emptySlots = static_cast<int>(10 - n);
    for (qint64 size : values) {
        const double ratio = static_cast<double>(size) / scale;
        // The first value runs from 3 to 40, so a size of 0 still gives 3. The other two step with
        // the share of the largest size: 0.35 below a fifth and 0.9 from there on, and the flag is
        // set from one half.
        chart.bars << ChartBar{std::max(3.0, ratio * 40.0), ratio >= 0.2 ? 0.9 : 0.35,
                               ratio >= 0.5};
    }
    // The legend is the newest version's size, left unset while that is 0, as it is before the
    // measurement.
    if (!values.isEmpty() && values.last() >= 1)
        chart.legend = values.last();
    return chart;
}

} // namespace quillo::BackupCardTexts
