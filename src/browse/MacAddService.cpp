/*
 * Turns chosen files, folders and unpacked archives into a list of WAV targets on a card. scan
 * gathers the audio files and probes each one to decide whether it is copied, converted or
 * refused; plan then gives each accepted file a card path that is still free. For that it asks the
 * test built by occupiedPaths, which knows the pending edits, the applied targets and the newest
 * backup version. The outcome is only a plan: no file is copied or converted here.
 */
#include "browse/MacAddService.h"

#include "chip/ChipFileNames.h"
#include "core/FinderOrder.h"
#include "core/PathRules.h"
#include "edits/EditManifestStore.h"
#include "edits/EditNameSuggester.h"
#include "edits/EditNames.h"
#include "edits/staging/VisibleTreeWalk.h"
#include "platform/AudioFile.h"
#include "samples/RenderOutput.h"
#include "samples/WavCueChunk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace quillo::MacAddService {

namespace {

// Room kept after a planned file name's stem for a variant number and the extension.
constexpr qsizetype kVariantSuffixUnits = 7; // "_99.wav"

// The dot must come after the first character of the last path component, so "/a/.wav" and
// "/a.b/kick" count as having no extension, while "kick.WAV" matches in lower case.
bool hasAudioExtension(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot <= slash + 1)
        return false;
    return audioFileExtensions().contains(path.mid(dot + 1).toLower());
}

QString extensionOf(const QString &path)
{
    return QFileInfo(path).suffix().toLower();
}

// Only the last extension goes: "packs/kit.v2.zip" becomes "packs/kit.v2". A name that merely
// starts with a dot stays whole.
QString removingExtension(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot > slash + 1 ? path.left(dot) : path;
}

// The closing slash keeps "/a/kit" from matching "/a/kit2/x.wav"; the root folder already ends
// with one.
QString folderPrefix(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    return clean.endsWith(u'/') ? clean : clean + u'/';
}

// A chosen path's own status, links not followed.
std::optional<struct stat> statusOf(const QString &path)
{
    struct stat status;
    if (path.isEmpty() || ::lstat(PathRules::pathBytes(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

} // namespace

// Decides between copying and converting in probe: a 44100 Hz, 16-bit PCM file in mono or stereo
// passes, while the same file at 48000 Hz is converted.
bool isCardFormat(const WavCueChunk::FormatInfo &facts)
{
    return facts.isPCM && facts.hasData && facts.sampleRate == 44100 && facts.bitsPerSample == 16 &&
           (facts.channels == 1 || facts.channels == 2);
}

// ---- scan and probe ---------------------------------------------------------------------------

std::optional<QString> relativePath(const QString &url, const QString &root,
                                    const QList<Unpacked> &unpacked, int depth)
{
    // A file under the root is named by the rest of its path. One from an unpacked archive is
    // named as if the archive were a folder: with root "/m", "/m/packs/kit.zip" unpacked to
    // "/tmp/u" and the file "/tmp/u/bd/kick.wav", the result is "packs/kit/bd/kick.wav".
    const QString file = QDir::cleanPath(url);
    if (!root.isEmpty()) {
        const QString prefix = folderPrefix(root);
        if (file.startsWith(prefix) && file.size() > prefix.size())
            return file.mid(prefix.size());
    }
    // An archive found inside another one is placed by recursion; this limit ends the search when
    // entries lead back to each other.
    if (depth >= 8)
        return std::nullopt;
    for (const Unpacked &entry : unpacked) {
        const QString prefix = folderPrefix(entry.folder);
        if (!file.startsWith(prefix) || file.size() <= prefix.size())
            continue;
        const std::optional<QString> archive =
            relativePath(entry.source, root, unpacked, depth + 1);
        // This archive cannot be placed, but a later entry may still hold the file.
        if (!archive)
            continue;
        return removingExtension(*archive) + u'/' + file.mid(prefix.size());
    }
    return std::nullopt;
}

// Items are keyed by relative path, so a file chosen both directly and through its folder is
// listed once; for two files with one relative path, the later replaces the earlier.
QList<Item> collectItems(const QStringList &urls, const QString &root,
                         const QList<Unpacked> &unpacked)
{
    QHash<QString, Item> byPath;
    const auto consider = [&](const QString &url, const struct stat &status) {
        // Links are dropped here, which works because a chosen path's status comes from lstat.
        if (S_ISLNK(status.st_mode) || S_ISDIR(status.st_mode) || !hasAudioExtension(url))
            return;
        const std::optional<QString> relative = relativePath(url, root, unpacked);
        if (!relative)
            return;
        byPath.insert(*relative, Item{url, *relative, qint64(status.st_size)});
    };
    for (const QString &chosen : urls) {
        QString url = chosen;
        const QString clean = QDir::cleanPath(chosen);
        // A chosen archive is replaced by the folder it was unpacked to, which is then walked like
        // any chosen folder.
        const auto archive =
            std::find_if(unpacked.cbegin(), unpacked.cend(),
                         [&](const Unpacked &e) { return QDir::cleanPath(e.source) == clean; });
        if (archive != unpacked.cend())
            url = archive->folder;
        const std::optional<struct stat> status = statusOf(url);
        // A path that is empty or can no longer be read is passed over without failing the scan.
        if (!status)
            continue;
        if (!S_ISDIR(status->st_mode)) {
            consider(url, *status);
            continue;
        }
        const QString top = QDir::cleanPath(url);
        walkVisibleTree(top, [&](const QString &relative, const struct stat &entry) {
            if (!S_ISDIR(entry.st_mode))
                consider(top + u'/' + relative, entry);
            return true;
        });
    }
    QList<Item> items = byPath.values();
    const QCollator collator = finderCollator();
    std::sort(items.begin(), items.end(), [&](const Item &a, const Item &b) {
        const int order = collator.compare(a.relativePath, b.relativePath);
        // The collator can rank different paths equal; plain comparison then decides, so the order
        // does not depend on the hash.
        return order != 0 ? order < 0 : a.relativePath < b.relativePath;
    });
    return items;
}

// Reads from the file's current position to its end in blocks of interleaved samples and returns
// the largest absolute value, 0 when nothing was read. The position is advanced, so the file is
// used up afterwards.
float peakLevel(AudioFile &file)
{
    constexpr qint64 kBlockFrames = 32768;
    const int channels = std::max(1, file.format().channelCount);
    std::vector<float> block(std::size_t(kBlockFrames) * std::size_t(channels));
    float peak = 0;
    while (file.position() < file.length()) {
        qint64 frames = 0;
        try {
            frames = file.read(block.data(), kBlockFrames);
        } catch (const AudioFileError &) {
            // A read error ends the scan with the peak found so far.
            break;
        }
        if (frames <= 0)
            break;
        const auto end = block.cbegin() + std::ptrdiff_t(frames * channels);
        for (auto sample = block.cbegin(); sample != end; ++sample)
            peak = std::max(peak, std::fabs(*sample));
    }
    return peak;
}

Probe probe(const QString &url)
{
    const auto refuse = [](const char *text) {
        Probe verdict;
        verdict.handling = {Handling::Kind::refuse, false, QString::fromUtf8(text)};
        return verdict;
    };
    if (const std::optional<QString> name = PathRules::nameNotUtf8(url)) {
        Probe verdict;
        verdict.handling = {Handling::Kind::refuse, false,
                            PathRules::NameNotUtf8Error(*name).text()};
        return verdict;
    }
    std::optional<WavCueChunk::FormatInfo> facts;
    const bool isWav = extensionOf(url) == QLatin1String("wav");
    if (isWav) {
        try {
            // An unreadable header is not yet a refusal: without facts the file cannot be copied
            // as it is, but it is converted if it opens as audio below.
            facts = WavCueChunk::readFormat(url);
        } catch (const std::exception &) {
            facts.reset();
        }
    }
    std::optional<AudioFile> file;
    try {
        file.emplace(openAudioFileForReading(url));
    } catch (const std::exception &) {
        return refuse("UNSUPPORTED FORMAT");
    }
    const AudioFileFormat format = file->format();
    if (format.channelCount >= 3)
        return refuse("UNSUPPORTED: >2 CHANNELS");
    if (file->length() < 1 || !(format.sampleRate > 0))
        return refuse("EMPTY FILE");

    Probe verdict;
    // Checked only after the file has opened with one or two channels and some audio, so a
    // matching header alone does not earn a copy.
    if (facts && isCardFormat(*facts)) {
        verdict.handling = {Handling::Kind::copy, false, {}};
        const std::optional<struct stat> status = statusOf(url);
        verdict.estimatedBytes = status ? qint64(status->st_size) : 0;
        return verdict;
    }
    bool pingPong = false;
    // A loop that cannot be read counts as no ping-pong loop and does not stop the conversion.
    if (facts && facts->hasSampler) {
        try {
            const std::optional<WavCueChunk::FileLoop> loop = WavCueChunk::readLoop(url);
            pingPong = loop && loop->isPingPong;
        } catch (const std::exception &) {
            pingPong = false;
        }
    }
    verdict.handling = {Handling::Kind::convert, pingPong, {}};
    const qint64 frames = RenderOutput::framesAt44100(file->length(), format.sampleRate);
    // Two bytes per sample plus a fixed 4096: 88200 stereo frames give 352800 + 4096 = 356896.
    verdict.estimatedBytes = frames * format.channelCount * 2 + 4096;
    // Only float samples can go beyond full scale, so the costly read of the whole file is kept to
    // them.
    if (format.encoding == AudioEncoding::lpcm && format.isFloat)
        verdict.clipsOverFullScale = peakLevel(*file) > 1.0F;
    return verdict;
}

ScanResult scan(const QStringList &urls, const QString &root, const QList<Unpacked> &unpacked,
                std::stop_token stop)
{
    const QList<Item> items = collectItems(urls, root, unpacked);
    ScanResult result;
    result.count = int(std::min<qsizetype>(items.size(), std::numeric_limits<int>::max()));
    // Over the limit, the count is returned with nothing probed, so the caller still learns how
    // many files there were.
    if (items.size() > kMaxFiles)
        return result;
    for (const Item &item : items) {
        // Checked between files, so a probe under way finishes first. The verdicts gathered so far
        // are dropped and only the count is kept.
        if (stop.stop_requested())
            return {result.count, {}};
        result.probed.append({item, probe(item.url)});
    }
    return result;
}

// ---- targets and the plan ---------------------------------------------------------------------

QString targetPath(const QString &base, const QString &relativePath)
{
    QStringList pieces;
    for (const QString &piece : base.split(u'/', Qt::SkipEmptyParts))
        pieces << fittedCardName(sanitizedFileName(piece));
    QStringList relative = relativePath.split(u'/', Qt::SkipEmptyParts);
    // With no relative path the file is called "sample". The last piece is taken off here so that
    // only folders remain for the loop.
    const QString file = relative.isEmpty() ? QStringLiteral("sample") : relative.takeLast();
    for (const QString &folder : std::as_const(relative))
        pieces << fittedCardName(sanitizedFileName(folder));
    // Only the last extension is removed, so "kick.loud.aiff" keeps the stem "kick.loud". The
    // reserved units let plan add a variant number without outgrowing the name limit.
    const QString stem =
        fittedCardName(sanitizedFileName(QFileInfo(file).completeBaseName()), kVariantSuffixUnits);
    pieces << stem + QStringLiteral(".wav");
    return PathRules::normalCardPath(u'/' + pieces.join(u'/'));
}

QString cardPathKey(const QString &cardPath)
{
    return PathRules::cardPathKey(cardPath);
}

OccupancyTest occupiedPaths(const Context &context)
{
    // Without a store the pending edits are unknown, so this throws rather than report their paths
    // as free.
    if (!context.store)
        throw EditManifestStore::Error(EditManifestStore::Error::Kind::ioFailed,
                                       QStringLiteral("No pending-edit store."));
    QSet<QString> keys;
    for (const EditEntry &edit : context.store->pendingEdits(context.backupRootName))
        keys.insert(cardPathKey(edit.targetRelativePath));
    for (const QString &target : context.store->appliedTargets(context.backupRootName))
        keys.insert(cardPathKey(target));
    // The test owns its keys and version, so it can outlive the context. The keys are a snapshot:
    // edits added later are not seen until a new test is made.
    return [keys = std::move(keys), version = context.newestVersion](const QString &cardPath) {
        if (keys.contains(cardPathKey(cardPath)))
            return true;
        return version && existsOnCard(cardPath, *version, false);
    };
}

QList<File> plan(const QList<ProbedItem> &probed, const QString &baseFolder,
                 const OccupancyTest &isOccupied)
{
    QSet<QString> accepted;
    QList<File> rows;
    rows.reserve(probed.size());
    for (const auto &[item, verdict] : probed) {
        File row{QUuid::createUuid(),       item, {}, verdict.handling, verdict.estimatedBytes,
                 verdict.clipsOverFullScale};
        // A refused file still gets a row, with an empty target, so the rows match the probed
        // items in number and order.
        if (verdict.handling.kind != Handling::Kind::refuse) {
            const QString candidate = targetPath(baseFolder, item.relativePath);
            QSet<QString> rejected;
            for (;;) {
                // Files "kick.aiff" and "kick.flac" in one folder both aim at "kick.wav": the
                // first takes it, the second finds its key in accepted, rejects that name and asks
                // again. The loop ends only on a free name, so the suggester must not repeat a
                // rejected one.
                const QString proposal =
                    EditNameSuggester::suggestVariantName(candidate, rejected, QString());
                // Names are compared by card path key, both within this batch and against the
                // card. An unset test limits the check to the batch.
                if (accepted.contains(cardPathKey(proposal)) ||
                    (isOccupied && isOccupied(proposal))) {
                    rejected.insert(proposal);
                    continue;
                }
                accepted.insert(cardPathKey(proposal));
                row.target = proposal;
                break;
            }
        }
        rows.append(std::move(row));
    }
    return rows;
}

} // namespace quillo::MacAddService
