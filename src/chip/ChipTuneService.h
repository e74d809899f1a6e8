#pragma once

#include "audio/ChipStreamCommand.h"
#include "audio/ChipStreamTransport.h"
#include "chip/SIDTune.h"
#include "core/UserFacingError.h"

#include <QByteArray>
#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillo {

// Which helper plays a tune.
enum class ChipTuneKind {
    sid,   // quillo-sid
    tfmx,  // quillo-tfmx, given the prepared mdat file
    module // quillo-render, every other module format
};

// The per-file preview choices of a chip tune.
struct ChipPreviewSettings {
    int song = 1;
    ChipStreamCommand::Model model = ChipStreamCommand::Model::asTune;
};

// One instrument sample of a module, as quillo-render describes it.
struct ModuleSample {
    struct Loop {
        qint64 start = 0; // first frame
        qint64 end = 0;   // frame after the last
        bool operator==(const Loop &) const = default;
    };
    qint64 index = 0; // its number in the module; names its file ("%02d.wav")
    QString name;
    qint64 frames = 0;
    qint64 rate = 0;
    qint64 bits = 0;
    qint64 channels = 0;
    std::optional<Loop> loop;
    bool pingPong = false;
    bool operator==(const ModuleSample &) const = default;
};

// A module's facts, as quillo-render describes them.
struct ModuleInfo {
    QString title;
    QString type;
    qint64 channels = 0;
    double duration = 0; // seconds
    std::vector<ModuleSample> samples;
    bool operator==(const ModuleInfo &) const = default;
};

// One extracted instrument sample and its WAV file in the chip cache.
struct ExtractedSample {
    ModuleSample sample;
    QString path;
    bool operator==(const ExtractedSample &) const = default;
};

// What part of a module a render takes.
struct ModuleRenderRequest {
    double start = 0;               // seconds
    double length = 0;              // seconds; at most 300 are rendered
    std::vector<int> mutedChannels; // counted from 0
};

// What part of a SID tune a render takes, and how.
struct SIDRenderRequest {
    int song = 1;                 // clamped into 1...songs
    double start = 0;             // seconds
    double length = 0;            // seconds; raised to 0.1, then at most 300 are rendered
    std::vector<int> mutedVoices; // counted from 1; those beyond the tune's voices are ignored
    std::optional<SIDTune::Model> model; // none: the chip the tune names
};

// quillo-sid's command line for a render, and how long it may take.
struct SIDRenderCommand {
    QStringList arguments;
    double timeout = 0; // seconds
};

// A TFMX tune's facts, as quillo-tfmx describes them.
struct TFMXInfo {
    QString format;     // short code of the format variant
    QString formatName; // its display name
    QString name;
    qint64 songs = 0;
    qint64 voices = 0;
    std::vector<qint64> durations; // milliseconds, song 1 first
    bool operator==(const TFMXInfo &) const = default;
};

// What part of a TFMX song a render takes.
struct TFMXRenderRequest {
    int song = 1;                 // from 1
    double start = 0;             // seconds
    double length = 0;            // seconds; at most 300 are rendered
    std::vector<int> mutedVoices; // counted from 0
};

// The names of a TFMX tune's prepared copies.
struct TFMXCopyNames {
    QString song;
    std::optional<QString> samples;
    bool operator==(const TFMXCopyNames &) const = default;
};

// Finds and runs the chip helper programs. Helpers are looked for beside the running
// executable, then in <that folder>/../libexec/quillo, at every use. The blocking calls run
// on a worker (ModelWorkers), never on the GUI thread; the rest is any thread.
class ChipTuneService
{
public:
    // A failure with its text for the user ("TOOK TOO LONG", …).
    class Failure : public UserFacingError
    {
    public:
        using UserFacingError::UserFacingError;
        const QString &message() const { return text(); }
        bool operator==(const Failure &other) const { return text() == other.text(); }
    };

    // Where a helper's time cap takes its time from; empty: the steady clock.
    using CapClock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr qsizetype kRenderOutputCap = 65'536;
    static constexpr qsizetype kFactsOutputCap = 1'048'576;
    static constexpr double kLongestRender = 300;

    ChipTuneService();
    // Looks only in `helperFolders`, in order.
    explicit ChipTuneService(QStringList helperFolders);

    static QStringList defaultHelperFolders();
    static QString helperName(ChipTuneKind kind);
    // The helper's arguments for a live stream of `path`.
    static QStringList streamArguments(ChipTuneKind kind, const QString &path,
                                       const ChipPreviewSettings &settings);

    // The clock the time caps of this service's helper runs read (a test's own clock).
    void setCapClock(CapClock clock) { m_capClock = std::move(clock); }

    // The helper's executable, if one is installed.
    std::optional<QString> findHelper(ChipTuneKind kind) const;
    // The helper program named `name` ("quillo-unpack", …), if one is installed.
    std::optional<QString> findHelperNamed(const QString &name) const;
    // The helper's executable; throws Failure ("… IS MISSING FROM THE APP") when there is none.
    QString requireHelper(ChipTuneKind kind) const;

    // Blocks. Starts the helper for `path` (absolute) and returns its transport. Throws Failure
    // when the helper is missing and ChipHelperLaunchError when it cannot be started. A caller
    // that does not hand the transport on shuts it down.
    std::shared_ptr<ChipStreamTransport>
    makeStreamTransport(ChipTuneKind kind, const QString &path,
                        const ChipPreviewSettings &settings) const;

    // Blocks until `executable` has ended and returns its standard output. An empty
    // environment, no input; throws Failure: "COULD NOT START THE HELPER", "TOOK TOO LONG"
    // (after SIGTERM, two seconds, SIGKILL), "TOO MUCH OUTPUT" (beyond `outputCap` bytes), or
    // for a non-zero status the last line of its standard error, else "THE HELPER FAILED".
    static QByteArray runHelper(const QString &executable, const QStringList &arguments,
                                qsizetype outputCap, double timeoutSeconds,
                                const CapClock &clock = {});
    // Blocks. Runs quillo-render with `arguments`.
    QByteArray runRenderHelper(const QStringList &arguments, qsizetype outputCap,
                               double timeoutSeconds) const;
    // Blocks. Finds quillo-tfmx, then calls `arguments` (which may prepare files and throw:
    // nothing is started then) and runs the helper with what it returns (cap 1 MiB).
    QByteArray runTFMXHelper(const std::function<QStringList()> &arguments,
                             double timeoutSeconds) const;

    // The text of a failed run's standard error that names the failure: its last non-empty
    // line, or nothing.
    static std::optional<QString> lastErrorLine(const QByteArray &errors);

    // MARK: modules

    // The module format of a file name: its lower-case extension, or the prefix of an Amiga
    // style name ("mod.title"); nothing for any other name. Pure.
    static std::optional<QString> moduleFormat(const QString &fileName);
    // Decodes quillo-render's "info" answer; throws Failure "NOT A MODULE QUILLO CAN READ".
    static ModuleInfo decodeModuleInfo(const QByteArray &json);
    // Blocks. A module's facts through quillo-render "info".
    ModuleInfo moduleInfo(const QString &path) const;
    // quillo-render's arguments for rendering `path` to `output`.
    static QStringList moduleRenderArguments(const QString &path, const QString &output,
                                             const ModuleRenderRequest &request);
    // Blocks. Renders `path` to the WAV file `output`; a failed run leaves no file there.
    void renderModule(const QString &path, const QString &output,
                      const ModuleRenderRequest &request) const;
    // A new file name "quillo-chip-<UUID>.wav" in the temporary folder; nothing is created.
    static QString temporaryWAVPath();

    // MARK: module samples and the chip cache

    // The chip cache's size budget, for ModuleSamples and TFMX together.
    static constexpr qint64 kChipCacheBudget = 268'435'456;
    // Seconds after which a ".partial-" staging folder counts as left behind.
    static constexpr time_t kStagingSweepAge = 3600;

    // "$XDG_CACHE_HOME/Quillo", which holds the folders "ModuleSamples" and "TFMX".
    static QString chipCacheFolder();
    // 16 lower-case hex digits naming the file's folders in the chip cache: they change with
    // the file's clean absolute path, size and modification time. Throws
    // std::filesystem::filesystem_error when the file cannot be stat'ed. Blocking.
    static QString cacheKey(const QString &path);
    // "%02d.wav" of the sample's index, with " <name>" before ".wav" when the name has
    // anything usable in it.
    static QString sampleFileURL(const QString &folder, const ModuleSample &sample);
    // Whether `path` lies inside the chip cache's ModuleSamples folder.
    static bool isExtractedModuleSample(const QString &path);
    // Blocks. Writes the module's samples into its folder of the chip cache once and reuses
    // them while the module is unchanged; the samples in module order whose file exists. One
    // extraction runs per folder at a time: a caller that comes while one runs waits for it
    // and shares its result. Throws what moduleInfo() and the helper throw, and
    // std::filesystem::filesystem_error for the folders.
    std::vector<ExtractedSample> extractModuleSamples(const QString &modulePath) const;
    // Removes the least recently used entries of ModuleSamples and TFMX until they fit the
    // budget, sparing `keeping` and the folders the session has open (OpenChipFolders).
    // Never throws. Blocking.
    static void pruneChipCaches(const QStringList &keeping);
    // The bytes of a cache entry: a file's size, or the sizes of a folder's direct files.
    static qint64 itemSize(const QString &path);
    // Each path, absolute and cleaned.
    static QStringList standardizedPaths(const QStringList &paths);
    // Removes the file or folder; errors are ignored.
    static void removeItemQuietly(const QString &path);

    // MARK: SID tunes

    static constexpr double kShortestSIDRender = 0.1;

    // Blocks. The header of the tune at `path` (links followed). Throws SIDTune::Invalid, also
    // for a file larger than SIDTune::kMaximumFileSize (which is not read), and
    // std::system_error when the file cannot be read.
    static SIDTune loadSIDTune(const QString &path);
    // quillo-sid's render of `tune` (the header of `path`) to `output`. Pure.
    static SIDRenderCommand sidRenderCommand(const QString &path, const QString &output,
                                             const SIDTune &tune, const SIDRenderRequest &request);
    // Blocks. Renders `path` to a new temporary WAV file (temporaryWAVPath) and returns its
    // path; the caller owns the file. A failed run leaves no file; a run that ends well
    // without one fails with "THE TUNE DID NOT PLAY".
    QString renderSID(const QString &path, const SIDRenderRequest &request) const;
    // Blocks. The live stream of `path` (absolute): `song`, or the header's start song when
    // none is given, clamped into the tune's songs; the chip the tune names.
    std::shared_ptr<ChipStreamTransport> sidStreamTransport(const QString &path,
                                                            std::optional<int> song) const;

    // MARK: TFMX tunes

    static constexpr qint64 kLargestTFMXFile = 16'777'216;

    // See tfmxExtensions() and isTFMXName() in ChipFileNames.h.
    static const QSet<QString> &tfmxExtensions();
    static bool isTFMXName(const QString &fileName);
    // Blocking. The sample file beside a TFMX song file ("smpl.X" for "mdat.X", "X.smpl" for
    // "X.mdat", "X.sam" for "X.tfx", else "smpl.set"), in the folder's own spelling.
    static std::optional<QString> tfmxSamplesFile(const QString &songPath);
    // Blocking. The names quillo-tfmx finds the song and its sample file by.
    static TFMXCopyNames tfmxCopyNames(const QString &songPath);
    // Blocking. The song file's unpacked copy (with its sample file) in
    // "<chip cache>/TFMX/<key>", made once and touched on reuse; returns the copy's path. Throws
    // Failure ("FILE TOO LARGE"), PowerPacker::Failure and std::filesystem::filesystem_error.
    static QString prepareTFMX(const QString &songPath);
    // Decodes quillo-tfmx's "info" answer; throws Failure "NOT A TFMX TUNE QUILLO CAN READ".
    static TFMXInfo decodeTFMXInfo(const QByteArray &json);
    // Blocks. A TFMX tune's facts through quillo-tfmx "info".
    TFMXInfo tfmxInfo(const QString &songPath) const;
    // Blocking (prepares the tune). quillo-tfmx's arguments.
    static QStringList tfmxInfoArguments(const QString &songPath);
    static QStringList tfmxRenderArguments(const QString &songPath, const QString &output,
                                           const TFMXRenderRequest &request);
    // Blocks. Renders to a new "quillo-tfmx-<UUID>.wav" in the private temporary folder and
    // returns its path; the caller owns the file. A failed run leaves no file.
    QString renderTFMX(const QString &songPath, const TFMXRenderRequest &request) const;
    // Blocks. The live stream of song `song` (from 1) of the prepared tune.
    std::shared_ptr<ChipStreamTransport> tfmxStreamTransport(const QString &songPath,
                                                             int song) const;
    // Blocks. The live stream of any chip tune by its name: SID, TFMX or module; `song`, or
    // the tune's own start song.
    std::shared_ptr<ChipStreamTransport> makeStreamTransport(const QString &path,
                                                             std::optional<int> song) const;

private:
    // Runs a render into `output`; a run that fails removes what it left there (a helper stopped
    // halfway leaves a file that is no render) and rethrows.
    template <typename Run> static void renderRemovingOnFailure(const QString &output, Run run)
    {
        try {
            run();
        } catch (...) {
            QFile::remove(output);
            throw;
        }
    }

    QStringList m_helperFolders;
    CapClock m_capClock;
};

} // namespace quillo
