#pragma once

#include "backup/CardRecords.h"
#include "core/Clock.h"
#include "core/FileDiff.h"
#include "core/M8ContentScanner.h"
#include "core/M8ThemeTypes.h"
#include "core/ModelWorkers.h"
#include "core/SDCard.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

namespace quillo {

class AppSettings;
class CardRegistry;

// What each card holds and how it stands against its latest backup: the content scan (its
// counts, kept on the card's session, and its manifest), the quick comparison with the latest
// version (the card's freshness) and the change summary by folder. Owned by the backup model;
// GUI thread. Scans and comparisons run on its workers; a result is published only while the
// work that made it is still the card's current one.
class BackupCardContent : public QObject
{
    Q_OBJECT

public:
    // Changes since the last backup, by top-level folder ("Root" for files at the card root).
    struct DiffSummary {
        struct FolderDiff {
            QString name;
            int added = 0;
            int modified = 0;
            int deleted = 0;
            friend bool operator==(const FolderDiff &, const FolderDiff &) = default;
        };
        QList<FolderDiff> folders; // by name, ascending
        friend bool operator==(const DiffSummary &, const DiffSummary &) = default;
    };

    BackupCardContent(CardRegistry &cards, AppSettings &settings, QObject *parent = nullptr);
    ~BackupCardContent() override;

    void startContentScan(const QString &cardID, const SDCard &card);
    void refreshCardContent(const QString &cardID);
    void checkFreshness(const QString &cardID);
    void checkAllFreshness();
    void resetFreshness(const QString &cardID);
    // Looks on a worker whether the card's set has a latest version, then shows the change
    // summary of the comparison at hand or waits for the one on its way.
    void refreshDiffSummary(const SDCard &card);
    // Stops the summary's look-up and drops the summary.
    void dropDiffSummary(const QString &cardID);
    static DiffSummary makeDiffSummary(const QList<FileDiff> &diffs);

    // The card's content may have changed: the scan's stamp and the comparison go, the card is
    // scanned again unless a backup of it runs.
    void contentMayHaveChanged(const QString &cardID);
    // A card gone from the scan: its scan stamp and comparison go.
    void forget(const QString &cardID);
    // Stops the card's scan and comparison before a backup of it.
    void stopForBackup(const QString &cardID);
    // Stops all the card's work and drops what it learned (an eject).
    void stopWork(const QString &cardID);

    static QString
    contentSummaryText(const std::optional<M8ContentScanner::ContentSummary> &summary,
                       const std::optional<M8ContentScanner::ContentSummary> &progress,
                       bool scanning);
    static std::pair<QString, M8Tone>
    connectionStatusText(const std::optional<BackupFreshness> &freshness);
    static QString freshnessText(const std::optional<BackupFreshness> &freshness);

    // The per-card hashes are built from the records when read after a change; a returned
    // reference stays valid, and shows the change from the next read on.
    const QHash<QString, M8ContentScanner::ContentSummary> &cardContentSummary() const;
    const QHash<QString, M8ContentScanner::ContentSummary> &cardContentScanProgress() const;
    const QHash<QString, DiffSummary> &cardDiffSummary() const;
    const QSet<QString> &cardDiffLoading() const;
    const QHash<QString, BackupFreshness> &cardFreshness() const;
    bool isContentScanning(const QString &cardID) const;
    const QHash<QString, M8ContentScanner::Manifest> &cardManifests() const;
    const QHash<QString, QList<FileDiff>> &cardQuickDiffs() const;

Q_SIGNALS:
    void cardContentSummaryChanged();
    void cardContentScanProgressChanged();
    void cardDiffSummaryChanged();
    void cardDiffLoadingChanged();
    void cardFreshnessChanged();
    // A quick comparison put a new list in cardQuickDiffs (its counts may be unchanged).
    void cardQuickDiffsChanged();
    // isContentScanning changed for a card: its scan started, ended or was stopped.
    void contentScanningChanged();

private:
    struct Record {
        std::optional<M8ContentScanner::ContentSummary> contentScanProgress;
        std::optional<Clock::TimePoint> contentScanFinishedAt;
        std::optional<M8ContentScanner::Manifest> manifest;
        std::optional<QList<FileDiff>> quickDiffs;
        std::optional<DiffSummary> diffSummary;
        bool diffLoading = false;
        CardTaskHandle contentScanTask; // the card's content scan
        CardTaskHandle freshnessTask;   // the comparison with the latest backup
        CardTaskHandle diffTask; // whether the set has a latest version to show changes against
    };

    const Record &record(const QString &cardID) const { return m_records.at(cardID); }
    Record &editRecord(const QString &cardID) { return m_records.edit(cardID); }
    void stopTask(CardTaskHandle &task) const;
    bool isBackupRunning(const QString &cardID) const;
    void stopContentScan(const QString &cardID);
    void applyQuickDiffs(const QString &cardID, const std::optional<QList<FileDiff>> &diffs);
    void setFreshness(const QString &cardID, const std::optional<BackupFreshness> &freshness);
    void setDiffSummary(const QString &cardID, const std::optional<DiffSummary> &summary);
    void setDiffLoading(const QString &cardID, bool loading);
    void setContentScanProgress(const QString &cardID,
                                const std::optional<M8ContentScanner::ContentSummary> &summary);

    CardRegistry &m_cards;
    AppSettings &m_settings;
    CardRecords<Record> m_records;
    mutable CardRecords<Record>::HashView<M8ContentScanner::ContentSummary> m_summariesView;
    mutable CardRecords<Record>::HashView<M8ContentScanner::ContentSummary> m_scanProgressView;
    mutable CardRecords<Record>::HashView<DiffSummary> m_diffSummariesView;
    mutable CardRecords<Record>::SetView m_diffLoadingView;
    mutable CardRecords<Record>::HashView<BackupFreshness> m_freshnessView;
    mutable CardRecords<Record>::HashView<M8ContentScanner::Manifest> m_manifestsView;
    mutable CardRecords<Record>::HashView<QList<FileDiff>> m_quickDiffsView;
    // Last: its end requests stop on every task before the rest goes.
    ModelWorkers m_workers{this};
};

} // namespace quillo
