/*
 * Turns planned rows into pending edits in two steps: each source is written as a WAV into a work
 * folder, then the staged files go to the store in batches. add() drives both steps on the calling
 * thread and collects one Outcome. An error in a row or a batch becomes failure texts and leaves
 * the other rows to go on, while a work folder that cannot be made fails them all. Staged files
 * lie in the work folder until the store takes them, so the folder has to outlive the last commit.
 */
#include "backup/BackupOperation.h"
#include "browse/MacAddService.h"
#include "core/AtomicFileExport.h"
#include "core/FileOps.h"
#include "core/UserFacingError.h"
#include "edits/EditManifestStore.h"
#include "edits/EditNameSuggester.h"
#include "edits/EditNames.h"
#include "edits/staging/EditStagingService.h"
#include "platform/AudioFile.h"
#include "samples/AudioReading.h"
#include "samples/RecipeJson.h"
#include "samples/SampleRender.h"
#include "samples/WavCueChunk.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

namespace quillo::MacAddService {

using EditStagingService::failureText;

namespace {

// Staged files go to the store this many at a time.
constexpr qsizetype kBatchSize = 50;

bool isWav(const QString &path)
{
    // Goes by the name alone, in any case: "Kick.WAV" counts, a WAV named "Kick.aif" does not and
    // so gets no loop or slices.
    return QFileInfo(path).suffix().compare(QLatin1String("wav"), Qt::CaseInsensitive) == 0;
}

// A header that cannot be read counts as another format, which sends stageFile() on to the render
// instead of failing the row.
bool hasCardFormat(const QString &path)
{
    try {
        return isCardFormat(WavCueChunk::readFormat(path));
    } catch (const std::exception &) {
        return false;
    }
}

void renderCardFormat(const QString &source, const SampleProcessing &recipe, bool dither,
                      const QString &destination)
{
    // Nobody else holds this progress object, so a render once begun runs to its end; add() asks
    // about cancelling only between rows.
    RenderProgress progress;
    SampleProcessor::render(source, true, recipe, dither, destination, progress);
}

// The loop of a WAV source's first "smpl" loop, in the recipe's terms.
void applySourceLoop(const QString &url, double duration, SampleProcessing &recipe)
{
    std::optional<WavCueChunk::FileLoop> loop;
    double rate = 0;
    try {
        loop = WavCueChunk::readLoop(url);
        if (loop)
            rate = openAudioFileForReading(url).format().sampleRate;
    } catch (const std::exception &) {
        // The loop is an extra: when it cannot be read the recipe stays as it was and the file is
        // still added.
        return;
    }
    if (!loop || !(rate > 0))
        return;
    // The loop's end is its last frame, inclusive, hence the + 1 below. At 44,100 Hz and 1 second
    // there are 44,100 frames: a loop 0 to 44,099 is the whole sample, while 11,025 to 22,049
    // becomes the region 0.25 to 0.5 seconds. An end past the readable audio is cut to the
    // duration.
    const auto frames = std::int64_t(std::llround(rate * duration));
    if (loop->start == 0 && loop->end + 1 >= frames) {
        recipe.loopWholeSample = true;
        return;
    }
    recipe.loopRegion = SampleLoopRegion{double(loop->start) / rate,
                                         std::min(double(loop->end + 1) / rate, duration)};
}

// Sources are read as found: a link put in a file's place since the scan is not followed.
void refuseLink(const QString &path)
{
    // lstat looks at the link itself, where stat would report the file it points to and the test
    // below could not succeed.
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        throw std::system_error(errno, std::generic_category(), "lstat");
    if (S_ISLNK(status.st_mode))
        throw std::system_error(ELOOP, std::generic_category(), "lstat");
}

EditEntry makeEntry(const File &row, const Context &context, const QUuid &id,
                    const FileFingerprint &fingerprint, const StagedSource &staged)
{
    EditEntry entry;
    entry.id = id;
    entry.kind = EditKind::sampleProcess;
    entry.mode = EditMode::saveAsNew;
    entry.createdAt = QDateTime::currentDateTimeUtc();
    entry.sourceVersionFolder = QStringLiteral("mac-folder");
    entry.sourceRelativePath = macPlaceholderPath(context.folderID, row.item.relativePath);
    entry.targetRelativePath = row.target;
    // Must match the file name add() builds from the same id: upper case, no braces, ".wav".
    entry.stagedFileName = id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".wav");
    entry.parameters =
        ProcessParameters{RecipeJson::toJson(staged.recipe), staged.originalDuration};
    // The absolute path is kept here, as sourceRelativePath holds only a placeholder made from the
    // folder id and the relative path.
    entry.sourceOrigin = SourceOrigin{QDir::cleanPath(row.item.url), fingerprint, true, {}};
    return entry;
}

} // namespace

StagingWorkFolder makeWorkFolder(const Context &context)
{
    if (!context.store)
        throw UserFacingError(QStringLiteral("No backup folder is set."));
    // Checked before the folder is created, so that a drive that is not connected gives its own
    // text and not that of a failed create.
    BackupOperation::checkBackupLocation(context.store->baseURL());
    return StagingWorkFolder::create(context.store->baseURL(), context.backupRootName);
}

SourceFacts readSource(const QString &url)
{
    AudioFile file = openAudioFileForReading(url);
    const double rate = file.format().sampleRate;
    SourceFacts facts;
    facts.duration = rate > 0 ? double(SampleProcessor::readableLength(file)) / rate : 0;
    // Without a rate neither the duration nor a cue position can be worked out, so the facts stay
    // at 0 seconds and no slices.
    if (!isWav(url) || !(rate > 0))
        return facts;
    WavCueChunk::Markers markers;
    try {
        markers = WavCueChunk::readMarkers(url);
    } catch (const std::exception &) {
        // Unreadable markers cost only the slices; the duration found above still stands.
        return facts;
    }
    // The limit applies before the range test: points dropped for lying past the end use up
    // places, and later ones do not move up.
    const std::size_t count = std::min(markers.cuePoints.size(), WavCueChunk::kMaximumCuePoints);
    for (std::size_t i = 0; i < count; ++i) {
        SampleSlice slice;
        slice.position = double(markers.cuePoints[i]) / rate;
        // A point exactly at the end is dropped too. With 2 seconds at 44,100 Hz, frame 88,199 is
        // kept and frame 88,200, at 2.0 seconds, is not.
        if (slice.position < facts.duration)
            facts.slices.push_back(slice);
    }
    return facts;
}

StagedSource stageFile(const Item &item, const Handling &handling, bool dither,
                       const QString &destination)
{
    // add() reports refused rows itself and does not come here with them; this holds the rule for
    // a direct call.
    if (handling.kind == Handling::Kind::refuse)
        throw EditManifestStore::Error(EditManifestStore::Error::Kind::modeInvalid,
                                       handling.refusal);
    // Read for a plain copy as well, because the entry carries the recipe and duration whichever
    // way the file is written.
    SourceFacts facts = readSource(item.url);
    StagedSource staged;
    staged.originalDuration = facts.duration;
    staged.recipe = SampleProcessing::defaultRecipe(ClosedRange{0, facts.duration});
    staged.recipe.slices = std::move(facts.slices);
    if (isWav(item.url))
        applySourceLoop(item.url, facts.duration, staged.recipe);

    if (handling.kind == Handling::Kind::copy) {
        // The data is synced; the name in the work folder need not be, as the store moves the
        // file and syncs its own save. The source must not change while it is read.
        const AtomicFileExport::Snapshot before = AtomicFileExport::snapshot(item.url);
        FileOps::copyFile(item.url, destination);
        if (AtomicFileExport::snapshot(item.url) != before)
            throw AtomicFileExport::Error(AtomicFileExport::Error::Kind::sourceChangedDuringExport);
        FileOps::syncToDisk(destination, FileOps::SyncScope::item);
        // Tests the copy, not the source, since the copy is what gets staged. If it is not in card
        // format after all, it is removed and the source is rendered to the same path, as for a
        // convert.
        if (hasCardFormat(destination))
            return staged;
        FileOps::removeItemIgnoringErrors(destination);
    }
    renderCardFormat(item.url, staged.recipe, dither, destination);
    return staged;
}

BatchResult commitBatch(const QList<BatchElement> &batch, const Context &context)
{
    BatchResult result;
    // add() makes a last commit even when nothing is waiting.
    if (batch.isEmpty())
        return result;
    OccupancyTest isOccupied;
    try {
        // Read anew for each batch, so that targets committed by the batch before count as taken.
        // Without this answer no target can be judged, and the whole batch fails.
        isOccupied = occupiedPaths(context);
    } catch (...) {
        for (const BatchElement &element : batch)
            result.failures.append(
                {element.name, QStringLiteral("COULD NOT READ THE PENDING EDITS")});
        return result;
    }
    QList<std::pair<EditEntry, QString>> accepted;
    QStringList acceptedNames;
    for (const BatchElement &element : batch) {
        try {
            EditNameSuggester::validateNewTarget(element.entry.targetRelativePath,
                                                 element.entry.sourceRelativePath, QList<QString>{},
                                                 QList<QString>{}, context.newestVersion);
            if (isOccupied(element.entry.targetRelativePath))
                throw EditStagingService::TargetError(
                    EditStagingService::TargetError::Kind::pendingTarget);
            accepted.append({element.entry, element.stagedFile});
            // Kept in step with `accepted`, whose pairs carry no name, so that a failing store
            // call can still be reported for each file.
            acceptedNames.append(element.name);
        } catch (...) {
            result.failures.append({element.name, failureText(std::current_exception())});
        }
    }
    if (accepted.isEmpty())
        return result;
    try {
        context.store->addEdits(accepted, context.backupRootName);
        // Set only once addEdits() has returned; if it throws, each accepted element becomes a
        // failure and the count stays 0.
        result.added = int(accepted.size());
    } catch (...) {
        const QString text = failureText(std::current_exception());
        for (const QString &name : std::as_const(acceptedNames))
            result.failures.append({name, text});
    }
    return result;
}

Outcome add(const QList<File> &rows, const Context &context, const std::function<bool()> &cancelled,
            const std::function<void(int done)> &progress)
{
    Outcome outcome;
    // Declared outside the try so that it lives until the function returns, after the last commit.
    StagingWorkFolder folder;
    try {
        folder = makeWorkFolder(context);
    } catch (...) {
        const QString text = failureText(std::current_exception());
        for (const File &row : rows)
            outcome.failures.append({row.item.relativePath, text});
        return outcome;
    }

    QList<BatchElement> batch;
    // Clearing the batch keeps its elements from being handed over twice. With 120 rows all
    // staged, the store gets 50, 50 and 20.
    const auto commit = [&] {
        const BatchResult committed = commitBatch(batch, context);
        outcome.added += committed.added;
        outcome.failures.append(committed.failures);
        batch.clear();
    };
    int done = 0;
    for (const File &row : rows) {
        if (cancelled && cancelled()) {
            // Leaves the loop but not the function: rows already staged are still committed below,
            // so a cancelled outcome can have additions.
            outcome.cancelled = true;
            break;
        }
        const QString &name = row.item.relativePath;
        if (row.handling.kind == Handling::Kind::refuse) {
            outcome.failures.append({name, row.handling.refusal});
        } else {
            try {
                // The link test comes before anything reads the file, and the fingerprint before
                // staging, so it describes the source as it was when its staging began.
                refuseLink(row.item.url);
                const FileFingerprint fingerprint = FileFingerprint::compute(row.item.url);
                const QUuid id = QUuid::createUuid();
                const QString staged = folder.path() + u'/' +
                                       id.toString(QUuid::WithoutBraces).toUpper() +
                                       QStringLiteral(".wav");
                const StagedSource source =
                    stageFile(row.item, row.handling, context.dither, staged);
                // Reached only when staging succeeded; a row that threw adds a failure and nothing
                // to the batch.
                batch.append({makeEntry(row, context, id, fingerprint, source), staged, name});
            } catch (...) {
                outcome.failures.append({name, failureText(std::current_exception())});
            }
            if (batch.size() >= kBatchSize)
                commit();
        }
        if (progress)
            progress(++done);
    }
    commit();
    return outcome;
}

} // namespace quillo::MacAddService
