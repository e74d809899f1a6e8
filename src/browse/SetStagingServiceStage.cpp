/*
 * Carries out a plan: each row that goes becomes a WAV in a work folder plus an edit entry, and
 * these reach the pending edits in batches. stage() drives the run, first holding the version
 * folders, then making the work folder, then calling stageRow() row by row. What a row throws is
 * caught inside the loop, so one bad file does not keep the later rows from being staged. A stop
 * is noticed between rows and can also end a row under way.
 */
#include "backup/BackupVersionsInUse.h"
#include "browse/SetStagingService.h"
#include "core/Cancellation.h"
#include "core/PathRules.h"
#include "edits/EditJson.h"
#include "edits/EditManifestStore.h"
#include "edits/EditNames.h"
#include "edits/staging/EditStagingService.h"
#include "platform/AudioFile.h"
#include "samples/AudioReading.h"
#include "samples/RecipeJson.h"
#include "samples/SampleRender.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace quillo::SetStagingService {

namespace {

// The version folders a run reads, held in the registry until the run ends, however it ends.
class VersionHolds
{
public:
    explicit VersionHolds(BackupVersionsInUse &registry) : m_registry(registry) {}
    // A copy would release the same uses a second time.
    VersionHolds(const VersionHolds &) = delete;
    VersionHolds &operator=(const VersionHolds &) = delete;
    ~VersionHolds()
    {
        for (const BackupVersionsInUse::Use &use : std::as_const(m_uses))
            m_registry.release(use);
    }

    // Each folder once, every row counting, staged or not.
    void hold(const QList<Row> &rows)
    {
        QSet<QString> held;
        for (const Row &row : rows) {
            if (!row.item.versionURL)
                continue;
            // Cleaning makes spellings such as "/v/1/" and "/v/./1" the same folder, "/v/1", so it
            // is acquired once.
            const QString folder = QDir::cleanPath(*row.item.versionURL);
            if (held.contains(folder))
                continue;
            held.insert(folder);
            m_uses.append(m_registry.acquire(folder));
        }
    }

private:
    // Kept by reference and called from the destructor, so the registry must outlive this object.
    BackupVersionsInUse &m_registry;
    QList<BackupVersionsInUse::Use> m_uses;
};

[[noreturn]] void throwNotThere()
{
    throw EditManifestStore::Error(EditManifestStore::Error::Kind::modeInvalid,
                                   QStringLiteral("THE FILE IS NOT THERE"));
}

// A version folder that is one plain name and a path that stays inside it; anything else read
// from outside is treated as a file that is not there.
bool isContainedSource(const Source &source)
{
    const auto *card = std::get_if<CardVersion>(&source);
    // A source from outside the card passes at once, since it carries no version path to check.
    return !card || (PathRules::isPlainName(card->versionFolder) &&
                     PathRules::rootRelative(card->relativePath));
}

EditEntry makeEntry(const Row &row, const QUuid &id, const SampleProcessing &recipe,
                    double duration, const std::optional<FileFingerprint> &fingerprint)
{
    const Item &item = row.item;
    EditEntry entry;
    entry.id = id;
    entry.kind = EditKind::sampleProcess;
    entry.mode = EditMode::saveAsNew;
    entry.createdAt = QDateTime::currentDateTimeUtc();
    entry.targetRelativePath = row.target;
    // The same name stageRow() gives the file in the work folder, built from the same id; the two
    // must stay alike for the entry to match its file.
    entry.stagedFileName = EditJson::uuidText(id) + QStringLiteral(".wav");
    entry.parameters = ProcessParameters{RecipeJson::toJson(recipe), duration};
    if (const auto *card = std::get_if<CardVersion>(&item.source)) {
        entry.sourceVersionFolder = card->versionFolder;
        entry.sourceRelativePath = PathRules::normalCardPath(card->relativePath);
    } else {
        // stageRow() has already turned away rows without a file, so the url is there to read.
        const QFileInfo file(*item.url);
        entry.sourceVersionFolder = QStringLiteral("mac-folder");
        entry.sourceRelativePath =
            macPlaceholderPath(std::get<MacLike>(item.source).placeholderFolderID, file.fileName());
        SourceOrigin origin;
        origin.macPath = QDir::cleanPath(file.absoluteFilePath());
        origin.fingerprint = fingerprint.value_or(FileFingerprint{});
        // True for every asIs row, including a changed file taken without its saved edit.
        origin.isPlainAdd = row.status.kind != Status::Kind::edited;
        entry.sourceOrigin = origin;
    }
    return entry;
}

} // namespace

double originalDuration(const QString &url)
{
    AudioFile file = openAudioFileForReading(url);
    const double rate = file.format().sampleRate;
    // A rate of zero gives a length of 0 instead of a division by zero.
    return rate > 0 ? double(SampleProcessor::readableLength(file)) / rate : 0;
}

StagedRow stageRow(const Row &row, const Context &context, const QString &workFolder,
                   std::stop_token stop)
{
    const Item &item = row.item;
    if (!item.url || !row.handling || !isContainedSource(item.source))
        throwNotThere();
    const bool edited = row.status.kind == Status::Kind::edited && item.edit;
    // The conditional yields a temporary, which the const reference keeps alive until the function
    // ends.
    const std::optional<FileFingerprint> &kept =
        edited ? item.edit->fingerprint : std::optional<FileFingerprint>{};

    // Hashing reads the whole file, so it is done only when needed: a source outside the card
    // records the fingerprint in its entry, and a kept one must be compared. A card file staged as
    // is skips it.
    std::optional<FileFingerprint> current;
    if (std::holds_alternative<MacLike>(item.source) || kept)
        current = FileFingerprint::compute(*item.url, stop);
    // The modification time alone does not count as a change.
    if (kept && current && (kept->size != current->size || kept->sha256 != current->sha256))
        throw FileChanged();

    const QUuid id = QUuid::createUuid();
    const QString file = workFolder + u'/' + EditJson::uuidText(id) + QStringLiteral(".wav");
    SampleProcessing recipe;
    double duration = 0;
    if (edited) {
        // Measured on the source, not on the rendered file, whose length the edit may have
        // altered.
        duration = originalDuration(*item.url);
        RenderProgress progress;
        SampleProcessor::render(*item.url, true, item.edit->processing, context.dither, file,
                                progress, stop);
        recipe = item.edit->processing;
    } else {
        const QFileInfo source(*item.url);
        const MacAddService::StagedSource staged = MacAddService::stageFile(
            MacAddService::Item{*item.url, source.fileName(), source.size()}, *row.handling,
            context.dither, file);
        recipe = staged.recipe;
        duration = staged.originalDuration;
    }
    return {makeEntry(row, id, recipe, duration, current), file};
}

Outcome stage(const QList<Row> &rows, bool skipTaken, const Context &context,
              const std::function<void(int done)> &progress, const std::function<bool()> &cancelled,
              std::stop_token stop, BackupVersionsInUse *versionsInUse)
{
    // Declared before the work folder and so destroyed after it: the holds last until the work
    // folder object is gone.
    VersionHolds holds(versionsInUse ? *versionsInUse : BackupVersionsInUse::shared());
    holds.hold(rows);
    Outcome outcome;

    StagingWorkFolder work;
    try {
        work = MacAddService::makeWorkFolder(context);
    } catch (...) {
        // Must run inside the handler, where the current exception is still set. Every row gets
        // the text, even those the loop would have skipped.
        const QString text = EditStagingService::failureText(std::current_exception());
        for (const Row &row : rows)
            outcome.failures.append({row.item.name, text});
        return outcome;
    }

    QList<MacAddService::BatchElement> batch;
    // Adds each batch to the totals and empties it, so no row is committed twice. With 120 staged
    // rows and batches of 50, it runs for 50, 50 and the last 20.
    const auto commit = [&] {
        const MacAddService::BatchResult result = MacAddService::commitBatch(batch, context);
        outcome.added += result.added;
        outcome.failures += result.failures;
        batch.clear();
    };
    for (qsizetype index = 0; index < rows.size(); ++index) {
        if (stop.stop_requested() || (cancelled && cancelled())) {
            outcome.cancelled = true;
            break;
        }
        const Row &row = rows[index];
        // An empty target means the plan left the row out. With `skipTaken`, a row that was given
        // a variant name is left out too.
        if (row.target.isEmpty() ||
            (skipTaken && !PathRules::sameCardPath(row.target, row.desired))) {
            ++outcome.skipped;
        } else {
            try {
                StagedRow staged = stageRow(row, context, work.path(), stop);
                batch.append({std::move(staged.entry), staged.file, row.item.name});
            } catch (const FileChanged &) {
                // A changed file counts in both places: its name is listed and `skipped` goes up.
                outcome.changed.append(row.item.name);
                ++outcome.skipped;
            } catch (const Cancelled &) {
                // The stop fired inside the row: it stays unhandled, as later ones do.
                outcome.cancelled = true;
                // Leaves before the progress call, so a stop inside the third row leaves the last
                // reported count at 2.
                break;
            } catch (...) {
                outcome.failures.append(
                    {row.item.name, EditStagingService::failureText(std::current_exception())});
            }
            // Testing for equality is enough, as a pass adds at most one element and a full batch
            // is emptied at once.
            if (batch.size() == kBatchSize)
                commit();
        }
        // Counts rows handled, not rows staged: ten rows of which three are skipped still end at
        // 10.
        if (progress)
            progress(int(index + 1));
    }
    // Rows staged before a cancel are kept too.
    if (!batch.isEmpty())
        commit();
    return outcome;
}

} // namespace quillo::SetStagingService
