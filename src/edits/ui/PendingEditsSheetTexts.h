#pragma once

#include "cards/AccessProblem.h"
#include "core/M8ThemeTypes.h"
#include "edits/EditEntry.h"
#include "edits/EditNameSuggester.h"
#include "edits/apply/EditApplier.h"
#include "edits/apply/EditQueueViewModel.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillo::PendingEditsSheetTexts {

// One status line: a coloured bar and its text.
struct Line {
    QString text;
    M8Tone tone = M8Tone::ok;
    QString tooltip;

    friend bool operator==(const Line &, const Line &) = default;
};

// "3 EDITS STAGED"; any count but 1 takes the plural.
QString stagedCount(qsizetype count);
// "PENDING EDITS FOR " and the card's name upper-cased.
QString headerTitle(const QString &cardName);
// "SCANNING 300 FILES".
QString scanning(int count);

// The check summary: the access box, one line, or nothing, by the first case that holds.
struct Summary {
    std::optional<AccessProblem> access;
    std::optional<Line> line;

    friend bool operator==(const Summary &, const Summary &) = default;
};
// What the summary reads of the queue.
struct SummaryFacts {
    std::optional<AccessProblem> accessProblem;
    QHash<QUuid, SongDelta> liveCheck;
    QSet<QUuid> changedOnCardIDs;
    QSet<QUuid> decided;
    std::optional<QString> loadError;
    bool overwriteSelected = false;
    std::optional<QString> scanWarningSummary;
    QStringList scanWarnings;
    bool isLoading = false;
    bool hasFullScan = false;
};
Summary checkSummary(const SummaryFacts &facts);
Summary checkSummary(const EditQueueViewModel &vm);
// The access box's text: the title, " — " and the remedy, upper-cased.
QString accessBox(AccessProblem problem);

// The banner of one result, top to bottom; the kept-copies line is marked by `keptCopies`.
// `line` as a reader hears it: without the status mark it starts with ("✓ ", "✗ ", "⚠ "), which
// is drawn, not read.
QString spokenLine(const QString &line);

struct BannerLine {
    Line line;
    bool keptCopies = false;

    friend bool operator==(const BannerLine &, const BannerLine &) = default;
};
// `cardName`: the name the card goes by (AppSettings::cardName).
QList<BannerLine> resultBanner(const EditQueueViewModel::ApplyResult &result,
                               const QString &cardName);

QString applyConfirmMessage(const QList<EditEntry> &edits, const QSet<QUuid> &selection);
QString discardAllMessage(qsizetype count);
QString selectionCount(qsizetype selected, qsizetype total);

// The footer's buttons and their states.
struct Footer {
    enum class Buttons { cancelAndApply, closeAndBackup, done };
    Buttons buttons = Buttons::done;
    QString applyTitle;
    bool discardEnabled = false;
    bool cancelEnabled = true;
    bool applyEnabled = false;
    QString applyTooltip;
    bool backupEnabled = true;
    QString backupTooltip;

    friend bool operator==(const Footer &, const Footer &) = default;
};
// What the footer reads of the queue and the lock.
struct FooterFacts {
    qsizetype edits = 0;
    qsizetype selected = 0;
    bool isApplying = false;
    bool isLoading = false;
    bool isScanning = false;
    bool canApply = true;
    bool cardBusy = false;
    std::optional<EditQueueViewModel::ApplyResult> lastApplyResult;
    bool hasBackupModel = false;
};
Footer footer(const FooterFacts &facts);
Footer footer(const EditQueueViewModel &vm, bool hasBackupModel);

// The problem with a typed card path, none when it may be saved: the validator's text, a name
// longer than a card holds, or a path the card already has (any case, any composition).
std::optional<QString> validateRenameDraft(const QString &draft, const QSet<QString> &livePaths);

// The badge of an edit staged from outside the backup.
QString originLabel(const EditEntry &edit);

// What a row's status column shows.
struct RowStatus {
    enum class Kind {
        none,
        decision,   // changed on the card: the decision block
        progress,   // starting, copying or verifying: the half-filled bar
        done,       // "DONE"
        keptCopy,   // "DONE · COPY KEPT" and the note
        failed,     // "!", the message and RETRY
        collision,  // "COLLISION" and RENAME
        missing,    // "SOURCE MISSING ON CARD"
        moreSongs,  // "MORE SONGS NOW USE THIS SAMPLE"
        fewerSongs, // "FEWER SONGS NOW USE THIS SAMPLE"
    };
    Kind kind = Kind::none;
    bool decided = false;           // decision: a decision is recorded
    std::optional<QString> message; // decision, failed: the failure; keptCopy: the note

    friend bool operator==(const RowStatus &, const RowStatus &) = default;
};
RowStatus rowStatus(const EditEntry &edit, const std::optional<SongDelta> &delta,
                    const std::optional<ApplyProgress> &progress, bool changedOnCard, bool decided);
// The fixed text of a status kind; empty for the kinds without one.
QString rowStatusText(RowStatus::Kind kind);

// The first three songs, and "+ N MORE" with the rest as its tooltip from four on.
struct SongList {
    QStringList shown;
    std::optional<QString> more;
    QString moreTooltip;

    friend bool operator==(const SongList &, const SongList &) = default;
};
SongList affectedSongs(const QStringList &songs);
// "3 SONGS"
QString songCount(qsizetype count);

} // namespace quillo::PendingEditsSheetTexts
