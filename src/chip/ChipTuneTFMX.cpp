/*
 * Hands TFMX tunes to a helper, which reads, renders or streams them, and turns its JSON answer
 * into a TFMXInfo. The info, render and stream paths go through prepareTFMX, which copies the song
 * and its samples file, unpacked, into one cache folder and returns the path of the song's copy.
 * The samples file is found by name beside the song, and the copies get names that still match
 * each other. A folder is filled under a staging name and then renamed, so a song file in the
 * final folder stands for a complete copy.
 */
#include "audio/ChipHelperTransport.h"
#include "chip/ChipFileNames.h"
#include "chip/ChipTuneService.h"
#include "chip/PowerPacker.h"
#include "core/FileOps.h"
#include "edits/EditNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace quillo {

namespace {

namespace fs = std::filesystem;

constexpr double kTFMXInfoTimeout = 15;
// Added to the requested length to give the helper's time limit: a length of 180 allows 190.
constexpr double kTFMXRenderExtraTime = 10;

// Takes an errno value, so callers must pick it up before another call can overwrite errno.
[[noreturn]] void tfmxThrow(int error, const char *what, const QString &path)
{
    throw fs::filesystem_error(what, fs::path(QFile::encodeName(path).toStdString()),
                               std::error_code(error, std::generic_category()));
}

// Follows symbolic links, so a link to a regular file counts. A failing stat reads as false,
// whatever the cause.
bool tfmxIsFile(const QString &path)
{
    struct stat status {
    };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

QString tfmxFreshUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Copies one file of a tune, unpacked, to `to`, which must not exist yet.
void tfmxCopyUnpacked(const QString &from, const QString &to)
{
    struct stat status {
    };
    if (::stat(QFile::encodeName(from).constData(), &status) != 0)
        tfmxThrow(errno, "cannot read the file's attributes", from);
    // Refuses a large file before reading it. The read below applies the same limit again, because
    // the file can grow in between.
    if (status.st_size > ChipTuneService::kLargestTFMXFile)
        throw ChipTuneService::Failure(QStringLiteral("FILE TOO LARGE"));
    const QFileInfo info(from);
    // The canonical path has symbolic links resolved. It is empty when the file does not exist;
    // the path as given then goes to the read, which reports the error.
    FileOps::SmallFile file = FileOps::readSmallRegularFile(
        info.canonicalFilePath().isEmpty() ? from : info.canonicalFilePath(),
        ChipTuneService::kLargestTFMXFile);
    if (file.error == std::errc::file_too_large)
        throw ChipTuneService::Failure(QStringLiteral("FILE TOO LARGE"));
    if (!file)
        tfmxThrow(file.error.value(), "cannot read the file", from);
    // Unpacking comes before the target is created, so a damaged packed file throws without
    // leaving an empty copy.
    if (PowerPacker::isPacked(file.bytes))
        file.bytes = PowerPacker::decrunch(file.bytes, PowerPacker::kMaximumUnpacked);
    const QByteArray target = QFile::encodeName(to);
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        tfmxThrow(errno, "cannot create the copy", to);
    // One write may take only part of the bytes, so the loop goes on from `done` until all are
    // written; an interrupted call is simply repeated.
    qsizetype done = 0;
    while (done < file.bytes.size()) {
        const ssize_t written =
            ::write(fd, file.bytes.constData() + done, std::size_t(file.bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        // A write that returns 0 sets no errno, so EIO stands in. The value is saved first because
        // close can change errno.
        if (written <= 0) {
            const int error = written < 0 ? errno : EIO;
            ::close(fd);
            tfmxThrow(error, "cannot write the copy", to);
        }
        done += written;
    }
    // close can be the first call to report a failed write, so its result counts before the copy
    // is used.
    if (::close(fd) != 0)
        tfmxThrow(errno, "cannot write the copy", to);
}

// A member of the wrong type, or a missing one.
struct TFMXJsonMismatch {
};

// Only an absent member throws here. A JSON null passes and is refused by the callers' own type
// checks.
QJsonValue tfmxJsonMember(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        throw TFMXJsonMismatch();
    return value;
}

QString tfmxJsonString(const QJsonObject &object, const char *key)
{
    const QJsonValue value = tfmxJsonMember(object, key);
    if (!value.isString())
        throw TFMXJsonMismatch();
    return value.toString();
}

qint64 tfmxJsonInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        throw TFMXJsonMismatch();
    // A fraction is refused, not rounded: 3.0 gives 3 and 3.5 throws. The lower bound, -2^63, is
    // exact as a double and fits, so it is allowed.
    const double number = value.toDouble();
    // 2^63 is the first double beyond qint64.
    if (std::trunc(number) != number || number < -9.2233720368547758e18 ||
        number >= 9.2233720368547758e18)
        throw TFMXJsonMismatch();
    return qint64(number);
}

} // namespace

const QSet<QString> &ChipTuneService::tfmxExtensions()
{
    // The namespace must be spelled out: the bare name would find this method and call it without
    // end. The same holds for isTFMXName.
    return quillo::tfmxExtensions();
}

bool ChipTuneService::isTFMXName(const QString &fileName)
{
    return quillo::isTFMXName(fileName);
}

std::optional<QString> ChipTuneService::tfmxSamplesFile(const QString &songPath)
{
    const QFileInfo song(songPath);
    // Maps each lower-cased name to its spelling on disk, so matching ignores case while the
    // returned path still opens on a case-sensitive disk. Of names that differ only in case, the
    // first listed wins.
    QHash<QString, QString> names;
    const QStringList listed = song.absoluteDir().entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : listed) {
        if (!names.contains(name.toLower()))
            names.insert(name.toLower(), name);
    }
    const QString n = song.fileName().toLower();
    // In order of preference: "mdat.foo" looks for "smpl.foo", "foo.mdat" for "foo.smpl" and
    // "foo.tfx" for "foo.sam". The shared "smpl.set" comes last, so a tune's own samples file
    // beats it.
    QStringList candidates;
    if (n.startsWith(QLatin1String("mdat.")))
        candidates << QStringLiteral("smpl.") + n.mid(5);
    if (n.endsWith(QLatin1String(".mdat")))
        candidates << n.chopped(5) + QStringLiteral(".smpl");
    if (n.endsWith(QLatin1String(".tfx")))
        candidates << n.chopped(4) + QStringLiteral(".sam");
    candidates << QStringLiteral("smpl.set");
    for (const QString &candidate : candidates) {
        const auto found = names.constFind(candidate);
        if (found != names.constEnd())
            return song.absoluteDir().filePath(*found);
    }
    return std::nullopt;
}

// Both names are built from one sanitized, lower-case stem, so the pair still matches after
// sanitizing. A samples name is given even when no samples file exists; prepareTFMX checks for the
// file itself. Other song names get no samples name, and then no samples are copied.
TFMXCopyNames ChipTuneService::tfmxCopyNames(const QString &songPath)
{
    const QString n = QFileInfo(songPath).fileName().toLower();
    TFMXCopyNames names;
    if (n.startsWith(QLatin1String("mdat."))) {
        const QString stem = sanitizedFileName(n.mid(5));
        names = {QStringLiteral("mdat.") + stem, QStringLiteral("smpl.") + stem};
    } else if (n.endsWith(QLatin1String(".mdat"))) {
        const QString stem = sanitizedFileName(n.chopped(5));
        names = {stem + QStringLiteral(".mdat"), stem + QStringLiteral(".smpl")};
    } else if (n.endsWith(QLatin1String(".tfx"))) {
        const QString stem = sanitizedFileName(n.chopped(4));
        names = {stem + QStringLiteral(".tfx"), stem + QStringLiteral(".sam")};
    } else {
        return {sanitizedFileName(n), std::nullopt};
    }
    // When the search settled on the shared file, its copy must keep the shared name instead of
    // the one made from the stem.
    const std::optional<QString> companion = tfmxSamplesFile(songPath);
    if (companion && QFileInfo(*companion).fileName().toLower() == QLatin1String("smpl.set"))
        names.samples = QStringLiteral("smpl.set");
    return names;
}

QString ChipTuneService::prepareTFMX(const QString &songPath)
{
    const std::optional<QString> companion = tfmxSamplesFile(songPath);
    QString key = cacheKey(songPath);
    // The folder name joins the keys of both files, so the cache entry belongs to the pair and not
    // to the song alone.
    if (companion) {
        key += u'-';
        key += cacheKey(*companion);
    }
    const QString root = chipCacheFolder() + QStringLiteral("/TFMX");
    const QString folder = root + u'/' + key;
    const TFMXCopyNames names = tfmxCopyNames(songPath);
    const QString target = folder + u'/' + names.song;
    // Testing the song alone is enough, since the samples are already in the folder when it gets
    // its final name. The null time array below sets the folder's times to now.
    if (tfmxIsFile(target)) {
        ::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), nullptr, 0);
        return target;
    }

    // Staging sits under the same root as the final folder, which keeps the rename within one
    // directory. The fresh UUID keeps simultaneous preparations apart.
    const QString staging = root + QStringLiteral("/.partial-") + tfmxFreshUuid();
    std::error_code made;
    fs::create_directories(fs::path(QFile::encodeName(staging).toStdString()), made);
    if (made)
        tfmxThrow(made.value(), "cannot create the staging folder", staging);
    // Whatever goes wrong while copying, the half-filled staging folder is removed and the same
    // exception goes on to the caller.
    try {
        tfmxCopyUnpacked(songPath, staging + u'/' + names.song);
        if (companion && names.samples)
            tfmxCopyUnpacked(*companion, staging + u'/' + *names.samples);
    } catch (...) {
        FileOps::removeItemIgnoringErrors(staging);
        throw;
    }

    int moved = FileOps::renameExclusive(staging, folder);
    if (moved != 0 && !tfmxIsFile(target) && QFileInfo(folder).isDir()) {
        // A folder left without its song file would block the tune for good.
        FileOps::removeItemIgnoringErrors(folder);
        moved = FileOps::renameExclusive(staging, folder);
    }
    // Otherwise another preparation of the same tune finished first.
    if (moved != 0 && !tfmxIsFile(target)) {
        FileOps::removeItemIgnoringErrors(staging);
        tfmxThrow(moved, "cannot move the prepared tune", folder);
    }
    pruneChipCaches({folder});
    // After a successful rename nothing is left under this name; the removal matters when another
    // preparation won and this copy is surplus.
    FileOps::removeItemIgnoringErrors(staging);
    return target;
}

// All or nothing: a parse error, a missing member or a wrong type ends in the same Failure.
// Members not asked for are ignored, and an empty durations array is accepted.
TFMXInfo ChipTuneService::decodeTFMXInfo(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    try {
        if (error.error != QJsonParseError::NoError || !document.isObject())
            throw TFMXJsonMismatch();
        const QJsonObject object = document.object();
        TFMXInfo info;
        info.format = tfmxJsonString(object, "format");
        info.formatName = tfmxJsonString(object, "formatName");
        info.name = tfmxJsonString(object, "name");
        info.songs = tfmxJsonInteger(tfmxJsonMember(object, "songs"));
        info.voices = tfmxJsonInteger(tfmxJsonMember(object, "voices"));
        const QJsonValue durations = tfmxJsonMember(object, "durations");
        if (!durations.isArray())
            throw TFMXJsonMismatch();
        for (const QJsonValue duration : durations.toArray())
            info.durations.push_back(tfmxJsonInteger(duration));
        return info;
    } catch (const TFMXJsonMismatch &) {
        throw Failure(QStringLiteral("NOT A TFMX TUNE QUILLO CAN READ"));
    }
}

TFMXInfo ChipTuneService::tfmxInfo(const QString &songPath) const
{
    // The arguments are passed as a function, so the tune is prepared only when runTFMXHelper
    // calls it.
    return decodeTFMXInfo(
        runTFMXHelper([&] { return tfmxInfoArguments(songPath); }, kTFMXInfoTimeout));
}

QStringList ChipTuneService::tfmxInfoArguments(const QString &songPath)
{
    return {QStringLiteral("info"), prepareTFMX(songPath)};
}

QStringList ChipTuneService::tfmxRenderArguments(const QString &songPath, const QString &output,
                                                 const TFMXRenderRequest &request)
{
    // Sorts a copy, so the order of the request does not matter: 3, 0, 1 becomes "0,1,3".
    std::vector<int> voices = request.mutedVoices;
    std::sort(voices.begin(), voices.end());
    QStringList muted;
    for (const int voice : voices)
        muted << QString::number(voice);
    // The first arguments are positional, so an empty mute list still needs its "-". Values are
    // clamped on the way: a start of -2 becomes "0.000" and song 0 becomes "1".
    return {QStringLiteral("render"),
            prepareTFMX(songPath),
            output,
            QString::asprintf("%.3f", std::max(request.start, 0.0)),
            QString::asprintf("%.3f", std::min(request.length, kLongestRender)),
            QStringLiteral("44100"),
            muted.isEmpty() ? QStringLiteral("-") : muted.join(u','),
            QStringLiteral("--song"),
            QString::number(std::max(request.song, 1))};
}

QString ChipTuneService::renderTFMX(const QString &songPath, const TFMXRenderRequest &request) const
{
    const QString output = FileOps::privateTemporaryFolder() + QStringLiteral("/quillo-tfmx-") +
                           tfmxFreshUuid() + QStringLiteral(".wav");
    renderRemovingOnFailure(output, [&] {
        runTFMXHelper([&] { return tfmxRenderArguments(songPath, output, request); },
                      request.length + kTFMXRenderExtraTime);
    });
    // The helper can finish without an error and still leave no file, which counts as a failure
    // too. On success the file stays for the caller.
    if (!QFileInfo(output).isFile())
        throw Failure(QStringLiteral("THE TUNE DID NOT PLAY"));
    return output;
}

std::shared_ptr<ChipStreamTransport> ChipTuneService::tfmxStreamTransport(const QString &songPath,
                                                                          int song) const
{
    // Asked for first, so if this throws, no tune has been copied.
    const QString helper = requireHelper(ChipTuneKind::tfmx);
    const QString prepared = prepareTFMX(songPath);
    ChipPreviewSettings settings;
    settings.song = std::max(song, 1);
    return std::make_shared<ChipHelperTransport>(
        helper, streamArguments(ChipTuneKind::tfmx, prepared, settings));
}

} // namespace quillo
