/*
 * Turns a request into a rendered WAV file and the manifest entry that describes it. stage()
 * checks the request first, renders into a work folder, builds the entry from the request and any
 * fingerprint taken on the way, and gives entry and file to the store as its last step, so an
 * earlier failure leaves the manifest as it was. The checks report by throwing, and failureText()
 * turns a caught exception into text to show. The last two functions derive short labels from
 * paths alone, without reading a file.
 */
#include "edits/staging/EditStagingService.h"

#include "backup/BackupOperation.h"
#include "core/Cancellation.h"
#include "core/CountText.h"
#include "core/FileOps.h"
#include "core/PathRules.h"
#include "core/UserFacingError.h"
#include "edits/EditManifestStore.h"
#include "edits/EditNames.h"
#include "edits/EditPathValidator.h"
#include "edits/StagingWorkFolder.h"
#include "samples/RecipeJson.h"
#include "samples/SampleRender.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <system_error>

namespace quillo::EditStagingService {
namespace {

[[noreturn]] void refuseMode(const QString &text)
{
    throw EditManifestStore::Error(EditManifestStore::Error::Kind::modeInvalid, text);
}

// Checks what a request says before anything is read or written.
void checkRequest(const Request &request)
{
    EditPathValidator::validate(request.sourceRelativePath);
    EditPathValidator::validate(request.targetRelativePath);
    checkCardNameLengths(request.targetRelativePath);
    // The suffix is what follows the last dot, in lower case: "KICK.WAV" passes, while
    // "kick.wav.aif" and a name without a dot are refused.
    if (QFileInfo(request.targetRelativePath).suffix().toLower() != u"wav")
        refuseMode(QStringLiteral("Trimmed samples must use a .wav filename. Use Save as New for "
                                  "other source formats."));
    // A set without versions has nothing to look the target up in; that alone is no reason to
    // refuse a new file.
    if (request.isFromMacFolder && request.mode != EditMode::saveAsNew)
        refuseMode(QStringLiteral("A file from this computer can only be added as a new file."));
}

// A new file's target must be free in the backup and among the set's other edits.
void checkNewTarget(const Request &request, const EditManifestStore &store)
{
    QList<QString> taken;
    for (const EditEntry &edit : store.pendingEdits(request.backupRootName)) {
        // An edit being reworked does not count against itself; otherwise keeping its target name
        // would be refused as taken.
        if (!request.replacingEditID || edit.id != *request.replacingEditID)
            taken.append(edit.targetRelativePath);
    }
    // A file from outside the backup must also avoid the targets of edits that were already
    // applied, besides those still pending.
    if (request.isFromMacFolder)
        taken.append(store.appliedTargets(request.backupRootName));
    // The normal card-path form serves this check alone; makeEntry() stores the target as the
    // request spells it.
    EditNameSuggester::validateNewTarget(PathRules::normalCardPath(request.targetRelativePath),
                                         request.sourceRelativePath, request.backupPaths, taken,
                                         request.newestVersionURL);
}

EditEntry makeEntry(const Request &request, const QUuid &id,
                    std::optional<FileFingerprint> sourceFingerprint,
                    std::optional<SourceOrigin> origin)
{
    EditEntry entry;
    entry.id = id;
    // The presence of a recipe decides the kind here and the parameter type below. Both must
    // follow the same test, or an entry would carry parameters of the other kind.
    entry.kind = request.processing ? EditKind::sampleProcess : EditKind::sampleTrim;
    entry.mode = request.mode;
    entry.createdAt = QDateTime::currentDateTimeUtc();
    entry.sourceVersionFolder = request.sourceVersionFolder;
    entry.sourceRelativePath = request.sourceRelativePath;
    entry.targetRelativePath = request.targetRelativePath;
    // Without braces and in upper case, the id gives a file name that does not depend on the
    // target, so two edits with the same target name still get different staged files.
    entry.stagedFileName = id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".wav");
    // Affected songs are recorded just for an overwrite; in other modes the request's list is
    // dropped and the field keeps its default.
    if (request.mode == EditMode::overwrite)
        entry.affectedSongs = request.affectedSongs;
    if (request.processing)
        entry.parameters =
            ProcessParameters{RecipeJson::toJson(*request.processing), request.originalDuration};
    else
        entry.parameters =
            TrimParameters{request.range.lower, request.range.upper, request.originalDuration};
    entry.sourceFingerprint = std::move(sourceFingerprint);
    entry.sourceOrigin = std::move(origin);
    return entry;
}

} // namespace

void checkCardNameLengths(const QString &path)
{
    // Empty parts are skipped, so a leading or doubled slash does no harm: "/Samples/kick.wav"
    // checks "Samples" and "kick.wav". The length counts UTF-16 units, so an emoji outside the
    // basic plane counts as two.
    for (const QString &component : path.split(u'/', Qt::SkipEmptyParts)) {
        if (component.size() > kMaxCardNameUnits)
            throw EditPathValidator::Error(EditPathValidator::Error::Kind::invalidComponent,
                                           component);
    }
}

QString stage(const Request &request, const EditManifestStore &store, std::stop_token stop)
{
    throwIfStopped(stop);
    PathRules::checkUtf8Names(request.source);
    checkRequest(request);
    if (request.mode == EditMode::saveAsNew)
        checkNewTarget(request, store);

    // The render goes to the set's work folder on the backup drive: the store's move is then a
    // rename, and a full drive fails here, before the manifest changes. The folder and all in
    // it go on every way out.
    BackupOperation::checkBackupLocation(store.baseURL());
    const StagingWorkFolder work =
        StagingWorkFolder::create(store.baseURL(), request.backupRootName);
    // One id serves the temporary file, the entry and the staged name. It is new even when an
    // existing edit is replaced; that edit's id goes to the store separately.
    const QUuid id = QUuid::createUuid();
    const QString temporary = work.path() + QStringLiteral("/m8-edit-") +
                              id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".wav");

    std::optional<SourceOrigin> origin;
    if (request.isFromMacFolder)
        origin = SourceOrigin{PathRules::standardized(request.source),
                              FileFingerprint::compute(request.source), false, request.generator};

    RenderProgress progress;
    // A plain trim takes the same path as a recipe, through a default recipe made from the range.
    // When the request has a recipe, its range plays no part in this call.
    SampleProcessor::render(request.source, true,
                            request.processing ? *request.processing
                                               : SampleProcessing::defaultRecipe(request.range),
                            request.dither, temporary, progress, stop);
    // This is the last point where a stop is honoured. Once past it, the edit is handed to the
    // store even if a stop is requested meanwhile.
    throwIfStopped(stop);

    // At most one fingerprint is taken per request: checkRequest() lets an outside file through
    // only as a new file, so an origin and an overwrite never meet. A new file made from a backup
    // sample has neither.
    std::optional<FileFingerprint> sourceFingerprint;
    if (request.mode == EditMode::overwrite)
        sourceFingerprint = FileFingerprint::compute(request.source);

    const EditEntry entry = makeEntry(request, id, std::move(sourceFingerprint), std::move(origin));
    // The work folder still exists during either store call, because `work` is destroyed after the
    // return value is made. Ending its scope earlier would take the rendered file away before the
    // store could move it.
    if (request.replacingEditID)
        return store.replaceEdit(*request.replacingEditID, entry, temporary,
                                 request.backupRootName);
    return store.addEdit(entry, temporary, request.backupRootName);
}

QString failureText(const std::exception_ptr &error)
{
    // `error` must hold an exception, since rethrowing a null pointer is undefined. The
    // std::system_error handler has to stand before the std::exception one, its base class, or it
    // would never be reached.
    try {
        std::rethrow_exception(error);
    } catch (const UserFacingError &failure) {
        return failure.text();
    } catch (const std::system_error &failure) {
        return FileOps::systemText(failure.code().value());
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

QString songInstrumentSummary(const QStringList &paths)
{
    // Whatever is not an ".m8i" file counts as a song: "A.m8s", "B.M8I" and "C.m8s" give one
    // instrument and 3 - 1 = 2 songs. An empty list gives an empty text.
    const auto instruments = std::count_if(paths.begin(), paths.end(), [](const QString &path) {
        return QFileInfo(path).suffix().toLower() == u"m8i";
    });
    const auto songs = paths.size() - instruments;
    QStringList parts;
    if (songs > 0)
        parts << countText(songs, QStringLiteral("song"));
    if (instruments > 0)
        parts << countText(instruments, QStringLiteral("instrument"));
    return parts.join(QStringLiteral(", "));
}

QString archiveBadge(const QString &path)
{
    // The last extension alone decides, so "disk.adf.zip" is labelled ZIP.
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == u"zip")
        return QStringLiteral("ZIP");
    if (extension == u"lha" || extension == u"lzh")
        return QStringLiteral("LHA");
    if (extension == u"dms")
        return QStringLiteral("DMS");
    return QStringLiteral("ADF");
}

} // namespace quillo::EditStagingService
