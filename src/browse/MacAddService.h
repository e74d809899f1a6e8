#pragma once

#include "edits/EditEntry.h"
#include "edits/StagingWorkFolder.h"
#include "samples/dsp/SampleProcessing.h"
#include "samples/dsp/WavChunkRecords.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace quillo {

class AudioFile;
class EditManifestStore;

// Files from this computer added to a card as pending edits: scanned and probed, planned under a
// card folder, then staged as card-format WAVs and committed to the set's pending edits. No state
// between calls; the blocking functions run on a worker.
namespace MacAddService {

// More files than this are counted, never probed.
inline constexpr int kMaxFiles = 200;

// One audio file found on this computer.
struct Item {
    QString url;          // the file as found
    QString relativePath; // below the chosen root, "/"-separated, no leading "/"
    qint64 size = 0;
    friend bool operator==(const Item &, const Item &) = default;
};

// An opened archive or module and the folder its files were extracted into.
struct Unpacked {
    QString source;
    QString folder;
    friend bool operator==(const Unpacked &, const Unpacked &) = default;
};

// How a file goes to the card.
struct Handling {
    enum class Kind { convert, refuse, copy };
    Kind kind = Kind::copy;
    bool pingPongLoop = false; // convert: the source's first loop plays ping-pong
    QString refusal;           // refuse: the text shown
    friend bool operator==(const Handling &, const Handling &) = default;
};

struct Probe {
    Handling handling;
    qint64 estimatedBytes = 0;
    bool clipsOverFullScale = false;
    friend bool operator==(const Probe &, const Probe &) = default;
};
using ProbedItem = std::pair<Item, Probe>;

// One planned addition.
struct File {
    QUuid id;
    Item item;
    QString target; // card path; empty for a refused file
    Handling handling;
    qint64 estimatedBytes = 0;
    bool clipsOverFullScale = false;
    friend bool operator==(const File &, const File &) = default;
};

// A file that could not be added.
struct Failure {
    QString name;
    QString message;
    friend bool operator==(const Failure &, const Failure &) = default;
};

struct Outcome {
    int added = 0;
    QList<Failure> failures;
    bool cancelled = false;
};

// Where additions go: one backup set's pending edits.
struct Context {
    EditManifestStore *store = nullptr;
    QString backupRootName;               // the card's backup set folder name
    QUuid folderID;                       // stands for the source folder in placeholder paths
    std::optional<QString> newestVersion; // the set's newest version folder
    bool dither = true;
};

// Whether a card path is taken: by a pending or applied edit, or in the newest version.
using OccupancyTest = std::function<bool(const QString &cardPath)>;

struct ScanResult {
    int count = 0;
    QList<ProbedItem> probed; // empty when count > kMaxFiles
};

// The audio files of the chosen files and folders, sorted, each probed.
ScanResult scan(const QStringList &urls, const QString &root, const QList<Unpacked> &unpacked,
                std::stop_token stop = {});
QList<Item> collectItems(const QStringList &urls, const QString &root,
                         const QList<Unpacked> &unpacked);
std::optional<QString> relativePath(const QString &url, const QString &root,
                                    const QList<Unpacked> &unpacked, int depth = 0);
// Never fails: a failure is a refusal.
Probe probe(const QString &url);
// Whether a WAV's "fmt " facts are the card format: integer PCM with a "data" chunk, 44,100 Hz,
// 16 bits, one or two channels.
bool isCardFormat(const WavCueChunk::FormatInfo &facts);
// The largest absolute sample value of the file from its read position on, read in blocks of
// 32,768 frames; a failed read ends the scan with what was found.
float peakLevel(AudioFile &file);

// The card path of a file at `relativePath` under the card folder `base`: every piece made
// card-safe, the file's extension replaced by ".wav" ("sample" when there is no file name),
// in the normal card-path form. "/Samples/Drums" + "Kits/808/Kick 1.aiff" gives
// "/Samples/Drums/Kits/808/Kick 1.wav".
QString targetPath(const QString &base, const QString &relativePath);
// Equal for card paths that collide on the card.
QString cardPathKey(const QString &cardPath);
// Throws what the store throws.
OccupancyTest occupiedPaths(const Context &context);
// One row per probed file, in order; throws when a file has no free name.
QList<File> plan(const QList<ProbedItem> &probed, const QString &baseFolder,
                 const OccupancyTest &isOccupied);

// Stages and commits the rows. `cancelled` is asked before each row and `progress` told the
// rows handled after each; both are called on the calling thread's behalf by the caller's
// wrapper. Never throws.
Outcome add(const QList<File> &rows, const Context &context, const std::function<bool()> &cancelled,
            const std::function<void(int done)> &progress);

struct StagedSource {
    SampleProcessing recipe;
    double originalDuration = 0;
};
// Writes the card-format WAV of `item` to `destination`; throws a UserFacingError.
StagedSource stageFile(const Item &item, const Handling &handling, bool dither,
                       const QString &destination);

struct SourceFacts {
    double duration = 0;             // seconds of readable audio
    std::vector<SampleSlice> slices; // from the first 128 "cue " points inside the audio
};
// Throws AudioFileError when the file cannot be opened as audio.
SourceFacts readSource(const QString &url);

// The locked work folder of one staging run on the backup drive of `context`'s store, after
// the backup location check (whose text is the error when the drive is not connected).
// Throws a UserFacingError.
StagingWorkFolder makeWorkFolder(const Context &context);

// One staged file waiting for the store.
struct BatchElement {
    EditEntry entry;
    QString stagedFile;
    QString name; // what a failure of it carries
};
struct BatchResult {
    int added = 0;
    QList<Failure> failures;
};
// Checks the batch against the taken card paths and hands the accepted entries with their
// staged files to the store. Never throws.
BatchResult commitBatch(const QList<BatchElement> &batch, const Context &context);

} // namespace MacAddService

} // namespace quillo
