/*
 * Turns the state of the edit queue into the sheet's texts, tones and button states, keeping
 * nothing between calls. The check summary and the footer each come as a pair of overloads: one
 * copies what it needs from the view model into a plain facts struct, the other decides from those
 * facts alone, so the rules can be run without a queue. The check summary and the row status are
 * cascades in which the first case that holds returns, so the order of their tests is their
 * priority.
 */
#include "edits/ui/PendingEditsSheetTexts.h"

#include "core/CountText.h"
#include "edits/EditNames.h"
#include "edits/EditPathValidator.h"
#include "edits/PendingEditRow.h"

#include <algorithm>

namespace quillo::PendingEditsSheetTexts {

namespace {

const QString kEdit = QStringLiteral("EDIT");
const QString kEdits = QStringLiteral("EDITS");

} // namespace

QString stagedCount(qsizetype count)
{
    return countText(count, kEdit, kEdits) + QStringLiteral(" STAGED");
}

QString headerTitle(const QString &cardName)
{
    return QStringLiteral("PENDING EDITS FOR ") + cardName.toUpper();
}

QString scanning(int count)
{
    return QStringLiteral("SCANNING ") + QString::number(count) + QStringLiteral(" FILES");
}

// Only the most pressing finding is shown. With two edits blocked and one undecided, the line
// reads "2 EDITS BLOCKED" and the undecided one is not mentioned until the blocked ones are
// settled. Moving a test changes what hides what.
Summary checkSummary(const SummaryFacts &facts)
{
    if (facts.accessProblem)
        return {facts.accessProblem, std::nullopt};
    const auto &live = facts.liveCheck;
    // Counts edits, not problems: a delta with both flags set adds one.
    const qsizetype blocked = std::count_if(live.cbegin(), live.cend(), [](const SongDelta &d) {
        return d.missingOnCard || d.targetCollision;
    });
    if (blocked != 0)
        return {std::nullopt, Line{countText(blocked, kEdit, kEdits) +
                                       QStringLiteral(" BLOCKED \u2014 RESOLVE BEFORE APPLYING"),
                                   M8Tone::err,
                                   {}}};
    const auto &changed = facts.changedOnCardIDs;
    // Changed edits less those decided: three changed with one of them decided leaves 2. A
    // decision for an edit that is not in the changed set has no effect on the count.
    const qsizetype undecided =
        std::count_if(changed.cbegin(), changed.cend(),
                      [&facts](const QUuid &id) { return !facts.decided.contains(id); });
    if (undecided != 0)
        return {std::nullopt,
                Line{countText(undecided, kEdit, kEdits) +
                         QStringLiteral(
                             " CHANGED ON THE CARD SINCE THE BACKUP \u2014 DECIDE BEFORE APPLYING"),
                     M8Tone::warn,
                     {}}};
    if (std::any_of(live.cbegin(), live.cend(),
                    [](const SongDelta &d) { return !d.extraSongsOnCard.isEmpty(); }))
        return {std::nullopt,
                Line{QStringLiteral("CARD HAS ADDITIONAL SONGS REFERENCING OVERWRITE TARGETS"),
                     M8Tone::warn,
                     {}}};
    // Comes after the findings above, so deltas that are at hand still outrank a failed scan.
    if (facts.loadError)
        return {std::nullopt,
                Line{QStringLiteral("SCAN ERROR: ") + facts.loadError->toUpper(), M8Tone::err, {}}};
    // Scan warnings count only while an overwrite is selected; otherwise the cascade goes on to
    // the cases below. The line carries the summary, its tooltip the warnings one to a line.
    if (facts.overwriteSelected && facts.scanWarningSummary)
        return {std::nullopt, Line{*facts.scanWarningSummary, M8Tone::warn,
                                   facts.scanWarnings.join(QLatin1Char('\n'))}};
    // Stays blank while loading, so that the good result below is not claimed before the check has
    // ended.
    if (facts.isLoading)
        return {};
    // The wording depends on how much was looked at: a match with the manifest is stated only
    // after a full scan.
    return {std::nullopt,
            Line{facts.hasFullScan
                     ? QStringLiteral("LIVE SCAN MATCHES MANIFEST")
                     : QStringLiteral("CARD CHECKED \u2014 SOURCES PRESENT, TARGETS FREE"),
                 M8Tone::ok,
                 {}}};
}

Summary checkSummary(const EditQueueViewModel &vm)
{
    SummaryFacts facts;
    facts.accessProblem = vm.accessProblem();
    facts.liveCheck = vm.liveCheck();
    facts.changedOnCardIDs = vm.changedOnCardIDs();
    // Only the keys are taken: whichever decision is recorded, the edit counts as decided.
    for (auto it = vm.decisions().cbegin(); it != vm.decisions().cend(); ++it)
        facts.decided.insert(it.key());
    facts.loadError = vm.loadError();
    facts.overwriteSelected = vm.selectedModes().contains(EditMode::overwrite);
    facts.scanWarningSummary = vm.scanWarningSummary();
    facts.scanWarnings = vm.scanWarnings();
    facts.isLoading = vm.isLoading();
    facts.hasFullScan = vm.fullScan().has_value();
    return checkSummary(facts);
}

QString accessBox(AccessProblem problem)
{
    // The error's text is the title, ". " and the remedy sentence.
    const QString text = AccessDeniedError(problem).text();
    // The 2 is the length of the ". " after the title. The cut relies on the text starting with
    // exactly this title; a different separator would need a different offset.
    const QString remedy = text.mid(problem.title().size() + 2);
    return (problem.title() + QStringLiteral(" \u2014 ") + remedy).toUpper();
}

// The marks are the ones resultBanner puts in front of its first line, so a new mark there has to
// be added here too. Each is a single UTF-16 unit, which lets one QChar comparison find it. "✓ 3
// EDITS APPLIED" becomes "3 EDITS APPLIED"; a mark with nothing after its space is returned as it
// is.
QString spokenLine(const QString &line)
{
    for (const QChar mark : {QChar(0x2713), QChar(0x2717), QChar(0x26a0)}) {
        if (line.size() > 2 && line.at(0) == mark && line.at(1) == u' ')
            return line.mid(2);
    }
    return line;
}

QList<BannerLine> resultBanner(const EditQueueViewModel::ApplyResult &result,
                               const QString &cardName)
{
    QList<BannerLine> lines;
    const int succeeded = result.succeeded;
    const int failed = result.failed;
    // With nothing applied and nothing failed there is no outcome line, so the banner may start
    // with the decision line or be empty.
    if (succeeded + failed == 0) {
    } else if (failed == 0) {
        lines.append({{QStringLiteral("\u2713 ") + countText(succeeded, kEdit, kEdits) +
                           QStringLiteral(" APPLIED TO ") + cardName.toUpper(),
                       M8Tone::ok,
                       {}},
                      false});
    } else if (succeeded == 0) {
        lines.append({{QStringLiteral("\u2717 ALL ") + countText(failed, kEdit, kEdits) +
                           QStringLiteral(" FAILED \u2014 SEE ROWS FOR DETAILS"),
                       M8Tone::err,
                       {}},
                      false});
    } else {
        // A mixed result gives plain numbers: 3 applied and 1 failed read "⚠ 3 APPLIED · 1 FAILED
        // — SEE ROWS".
        lines.append({{QStringLiteral("\u26a0 ") + QString::number(succeeded) +
                           QStringLiteral(" APPLIED \u00b7 ") + QString::number(failed) +
                           QStringLiteral(" FAILED \u2014 SEE ROWS"),
                       M8Tone::warn,
                       {}},
                      false});
    }
    // Edits waiting for a decision are counted apart from the failures, so this line can follow
    // any of the outcomes above.
    if (result.needDecision >= 1)
        lines.append(
            {{QString::number(result.needDecision) +
                  (result.needDecision == 1 ? QStringLiteral(" NEEDS") : QStringLiteral(" NEED")) +
                  QStringLiteral(" A DECISION \u2014 CHANGED ON THE CARD SINCE THE BACKUP"),
              M8Tone::warn,
              {}},
             false});
    // The flag lets a caller recognise this line without comparing its text.
    if (!result.keptCopies.isEmpty())
        lines.append({{countText(result.keptCopies.size(), QStringLiteral("REPLACED FILE"),
                                 QStringLiteral("REPLACED FILES")) +
                           QStringLiteral(" KEPT IN THE BACKUP FOLDER"),
                       M8Tone::ok,
                       {}},
                      true});
    for (const QString &note : result.notes)
        lines.append({{note.toUpper(), M8Tone::warn, {}}, false});
    return lines;
}

QString applyConfirmMessage(const QList<EditEntry> &edits, const QSet<QUuid> &selection)
{
    // Only selected edits matter: an overwrite left out of the selection does not bring up the
    // stronger warning.
    const bool replaces =
        std::any_of(edits.cbegin(), edits.cend(), [&selection](const EditEntry &e) {
            return selection.contains(e.id) && e.mode == EditMode::overwrite;
        });
    return replaces
               ? QStringLiteral("Selected edits include REPLACE operations. Files on the SD "
                                "card will be permanently overwritten. This cannot be undone.")
               : QStringLiteral(
                     "The selected edits will be written to the SD card. This cannot be undone.");
}

QString discardAllMessage(qsizetype count)
{
    return QStringLiteral("All ") + countText(count, QStringLiteral("pending edit")) +
           QStringLiteral(" will be permanently removed. This cannot be undone.");
}

QString selectionCount(qsizetype selected, qsizetype total)
{
    return QString::number(selected) + QStringLiteral(" SELECTED OF ") + QString::number(total);
}

// The buttons start as the default `done` and change in two cases. Any edits left give cancel and
// apply. An empty list gives close and backup only after a result with at least one success and no
// failure, and only if a backup can be offered: 2 applied and 0 failed qualifies, 2 applied and 1
// failed stays at `done`.
Footer footer(const FooterFacts &facts)
{
    Footer footer;
    footer.discardEnabled = !facts.isApplying && facts.edits != 0;
    footer.cancelEnabled = !facts.isApplying;
    const std::optional<EditQueueViewModel::ApplyResult> &result = facts.lastApplyResult;
    if (facts.edits != 0) {
        footer.buttons = Footer::Buttons::cancelAndApply;
        // Any recorded result, a full success included, changes the title to a retry while edits
        // remain.
        footer.applyTitle =
            result ? QStringLiteral("RETRY SELECTED") : QStringLiteral("APPLY SELECTED");
    } else if (result && result->failed == 0 && result->succeeded >= 1 && facts.hasBackupModel) {
        footer.buttons = Footer::Buttons::closeAndBackup;
    }
    // Every condition must hold, but only a false `canApply` is explained by a tooltip; an empty
    // selection or a running scan disables the button without one.
    footer.applyEnabled = facts.canApply && facts.selected != 0 && !facts.isApplying &&
                          !facts.isLoading && !facts.isScanning;
    if (!facts.canApply)
        footer.applyTooltip = QStringLiteral("Backup or restore in progress");
    footer.backupEnabled = !facts.cardBusy;
    if (facts.cardBusy)
        footer.backupTooltip = QStringLiteral("A backup is already running");
    return footer;
}

Footer footer(const EditQueueViewModel &vm, bool hasBackupModel)
{
    FooterFacts facts;
    facts.edits = vm.edits().size();
    facts.selected = vm.selection().size();
    facts.isApplying = vm.isApplying();
    facts.isLoading = vm.isLoading();
    facts.isScanning = vm.isScanning();
    facts.canApply = vm.canApply();
    facts.cardBusy = vm.isBusyNow();
    facts.lastApplyResult = vm.lastApplyResult();
    facts.hasBackupModel = hasBackupModel;
    return footer(facts);
}

// Checks in two stages and reports the first problem found. The form of the path comes first, and
// only a well-formed path is looked up among the live ones.
std::optional<QString> validateRenameDraft(const QString &draft, const QSet<QString> &livePaths)
{
    try {
        EditPathValidator::validate(draft);
        // A card holds no longer name; the validator's own text says which.
        for (const QString &piece : draft.split(u'/', Qt::SkipEmptyParts)) {
            // The limit applies to each part between slashes, not to the whole path, and counts
            // UTF-16 units, so a character outside the basic plane uses two. Throwing the
            // validator's own error sends it through the same catch below, which turns it into
            // text.
            if (piece.size() > kMaxCardNameUnits)
                throw EditPathValidator::Error(EditPathValidator::Error::Kind::invalidComponent,
                                               piece);
        }
    } catch (const EditPathValidator::Error &error) {
        return error.text();
    }
    if (EditQueueViewModel::livePathsContain(livePaths, draft))
        return EditLiveScanError::targetExistsOnCard().text();
    return std::nullopt;
}

QString originLabel(const EditEntry &edit)
{
    // Builds the row for this single edit and takes its badge, so the label cannot differ from the
    // one makeRows gives. constFirst needs a non-empty list and relies on one edit yielding a row.
    return PendingEditRow::makeRows({edit}).constFirst().originBadge;
}

RowStatus rowStatus(const EditEntry &edit, const std::optional<SongDelta> &delta,
                    const std::optional<ApplyProgress> &progress, bool changedOnCard, bool decided)
{
    using Kind = RowStatus::Kind;
    // A changed file asks for a decision before a run and again after a failed one, but a running
    // or finished edit shows its progress instead. The failure's message is passed on only if a
    // decision was recorded: changed, failed and undecided gives the decision block without a
    // message.
    if (changedOnCard && (!progress || progress->kind == ApplyProgress::Kind::failed)) {
        std::optional<QString> message;
        if (progress && decided)
            message = progress->message;
        return {Kind::decision, decided, message};
    }
    if (progress) {
        switch (progress->kind) {
        case ApplyProgress::Kind::starting:
        case ApplyProgress::Kind::copying:
        case ApplyProgress::Kind::verifying:
            return {Kind::progress, false, std::nullopt};
        case ApplyProgress::Kind::done:
            return {Kind::done, false, std::nullopt};
        case ApplyProgress::Kind::doneKeptCopy:
            return {Kind::keptCopy, false, progress->note};
        case ApplyProgress::Kind::failed:
            return {Kind::failed, false, progress->message};
        }
    }
    // Without a delta there is no finding to show for this edit.
    if (!delta)
        return {};
    // Each flag matters here only for the mode it can stop: a taken target for a save as new, a
    // missing file for an overwrite. The blocked count in checkSummary reads both flags whatever
    // the mode.
    if (edit.mode == EditMode::saveAsNew && delta->targetCollision)
        return {Kind::collision, false, std::nullopt};
    if (edit.mode == EditMode::overwrite && delta->missingOnCard)
        return {Kind::missing, false, std::nullopt};
    // Tested before the removed songs, so an edit with both shows that more songs use the sample.
    if (!delta->extraSongsOnCard.isEmpty())
        return {Kind::moreSongs, false, std::nullopt};
    if (!delta->removedSongs.isEmpty())
        return {Kind::fewerSongs, false, std::nullopt};
    return {};
}

QString rowStatusText(RowStatus::Kind kind)
{
    using Kind = RowStatus::Kind;
    switch (kind) {
    case Kind::decision:
        return QStringLiteral("CHANGED ON THE CARD SINCE THE BACKUP");
    case Kind::done:
        return QStringLiteral("DONE");
    case Kind::keptCopy:
        return QStringLiteral("DONE \u00b7 COPY KEPT");
    case Kind::failed:
        return QStringLiteral("!");
    case Kind::collision:
        return QStringLiteral("COLLISION");
    case Kind::missing:
        return QStringLiteral("SOURCE MISSING ON CARD");
    case Kind::moreSongs:
        return QStringLiteral("MORE SONGS NOW USE THIS SAMPLE");
    case Kind::fewerSongs:
        return QStringLiteral("FEWER SONGS NOW USE THIS SAMPLE");
    // Neither kind has a fixed text: progress is shown as a bar.
    case Kind::none:
    case Kind::progress:
        break;
    }
    return {};
}

SongList affectedSongs(const QStringList &songs)
{
    SongList list;
    // mid() stops at the end of a shorter list, so one to three songs are shown whole. Five songs
    // give three shown, "+ 2 MORE" and a tooltip with the fourth and fifth on lines of their own.
    list.shown = songs.mid(0, 3);
    if (songs.size() >= 4) {
        list.more =
            QStringLiteral("+ ") + QString::number(songs.size() - 3) + QStringLiteral(" MORE");
        list.moreTooltip = songs.mid(3).join(QLatin1Char('\n'));
    }
    return list;
}

QString songCount(qsizetype count)
{
    return countText(count, QStringLiteral("SONG"), QStringLiteral("SONGS"));
}

} // namespace quillo::PendingEditsSheetTexts
