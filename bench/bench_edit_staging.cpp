// Staging one edited sample: EditStagingService::stage of an overwrite with a full recipe
// (compressor, tape, limiter) over 60 s of 48 kHz stereo, into a real store on the build disk,
// beside its anchor in the same run: SampleProcessor::render of the same recipe plus one
// FileFingerprint::compute of the source. And the stage sheet's start-up (prepareTargets) over a
// version of 10,000 files already read, offscreen.
#include "browse/BackupBrowserStagingReader.h"
#include "browse/BackupBrowserViewModel.h"
#include "core/AppSettings.h"
#include "core/ModelWorkers.h"
#include "core/OperationLock.h"
#include "edits/EditManifestStore.h"
#include "edits/staging/EditStagingService.h"
#include "edits/ui/staging/StageSheet.h"
#include "platform/AudioFile.h"
#include "samples/SampleRender.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "BandLimitedNoise.h"
#include "CoreBenchmarkMain.h"
#include <benchmark/benchmark.h>

namespace {

using namespace quillo;

// Each benchmark prepares its files in a temporary folder before the timing loop, so that setup
// stays out of the figures. The two audio benchmarks take their source and recipe from
// StagingBench, which keeps them comparable: one goes through EditStagingService and a store, the
// other calls the renderer and the fingerprint directly. The sheet benchmark builds its own tree,
// waits until the browser has read it, then makes a new sheet for each pass.
constexpr double kRate = 48000;
constexpr double kSeconds = 60;
const QString kSet = QStringLiteral("M8_BE7C");
const QString kVersion = QStringLiteral("backup-2026-12-01-120000");

// A backup base in the build folder (the drive the store works on) with the 60 s sample.
struct StagingBench {
    // Must stay the first member: base, version and source are each built from the member before.
    // The folder is removed when the struct is destroyed.
    QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/bench-edit-staging-XXXXXX")};
    QString base = dir.filePath(QStringLiteral("Backups"));
    QString version = base + u'/' + kSet + u'/' + kVersion;
    QString source = version + QStringLiteral("/Samples/pad.wav");

    StagingBench()
    {
        QDir().mkpath(version + QStringLiteral("/Samples"));
        const std::vector<float> audio = bench::bandLimitedNoise(kRate, kSeconds);
        AudioFileWriter file = AudioFileWriter::create(
            source, {AudioFileSettings::Container::wav, kRate, 2, 32, true});
        // The length is in frames, and two channels make one frame, hence the halving: 60 s at 48
        // kHz comes to 2,880,000 frames.
        file.write(audio.data(), static_cast<qint64>(audio.size() / 2));
        file.close();
    }

    // Both audio benchmarks call this, so a change here moves both figures together and their
    // ratio keeps its meaning.
    static SampleProcessing recipe()
    {
        SampleProcessing recipe = SampleProcessing::defaultRecipe({0, kSeconds});
        recipe.compressor = CompressorSettings{};
        recipe.tape = TapeSettings{};
        recipe.limit = true;
        return recipe;
    }
};

void BM_StageOverwriteFullRecipe(benchmark::State &state)
{
    StagingBench bench;
    EditManifestStore store(bench.base);
    EditStagingService::Request request;
    request.source = bench.source;
    request.range = {0, kSeconds};
    request.originalDuration = kSeconds;
    request.mode = EditMode::overwrite;
    request.sourceVersionFolder = kVersion;
    // An overwrite lands on the file it came from, so both paths are equal. The path begins with a
    // slash and is relative to the version folder: appended to bench.version it gives
    // bench.source.
    request.sourceRelativePath = request.targetRelativePath = QStringLiteral("/Samples/pad.wav");
    request.backupRootName = kSet;
    request.processing = StagingBench::recipe();
    request.dither = true;
    for (auto _ : state) {
        EditStagingService::stage(request, store);
        // Each pass leaves its edit pending. Discarding it with the clock stopped keeps the queue
        // from growing with the iteration count, so later passes meet the same store as the first.
        state.PauseTiming();
        for (const EditEntry &edit : store.pendingEdits(kSet))
            store.discardEdit(edit.id, kSet);
        state.ResumeTiming();
    }
    // A rate counter is divided by the elapsed time, which gives seconds of audio per second: 10
    // passes in 5 s make 60 × 10 / 5 = 120.
    state.counters["x_realtime"] = benchmark::Counter(
        kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StageOverwriteFullRecipe)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnchorRenderAndFingerprint(benchmark::State &state)
{
    StagingBench bench;
    const QString destination = bench.dir.filePath(QStringLiteral("out.wav"));
    const SampleProcessing recipe = StagingBench::recipe();
    for (auto _ : state) {
        RenderProgress progress;
        SampleProcessor::render(bench.source, true, recipe, true, destination, progress);
        benchmark::DoNotOptimize(FileFingerprint::compute(bench.source));
        // Makes every pass create its output anew. Unlike the discard in the staging benchmark,
        // this removal is inside the timed part.
        QFile::remove(destination);
    }
    state.counters["x_realtime"] = benchmark::Counter(
        kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AnchorRenderAndFingerprint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sheet from its showing to its proposed name, over 10,000 files already read.
void BM_PrepareTargets10000Files(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("Backups"));
    const QString version = base + u'/' + kSet + u'/' + kVersion;
    // 100 folders of 100 files make the 10,000. Opening for writing creates each file empty, as
    // the tree's names are what is needed here.
    for (int folder = 0; folder < 100; ++folder) {
        const QString path = version + QStringLiteral("/Samples/Kit %1").arg(folder);
        QDir().mkpath(path);
        for (int file = 0; file < 100; ++file)
            QFile(path + QStringLiteral("/hit %1.wav").arg(file)).open(QIODevice::WriteOnly);
    }
    auto store = std::make_shared<EditManifestStore>(base);
    // An INI file in the temporary folder keeps the run away from the user's own settings.
    QSettings defaults(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    AppSettings settings(defaults);
    // Nothing here copies to a card.
    const BrowserCardAccess cards{CardIdentityCheck::probe(defaults), OperationLock::shared()};
    QObject owner;
    ModelWorkers workers(&owner);
    BackupBrowserViewModel browser(version, QStringLiteral("rsync"), BrowseRootKind::backupVersion,
                                   cards);
    bool read = false;
    // The callback sets a local by reference, so this function has to stay in the loop below until
    // it has run. The loop keeps handling events, at most 50 ms at a time, and then tests the flag
    // again.
    browser.loadTree([&](const QList<FileNode> &) { read = true; });
    while (!read)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    StageSheet::Inputs inputs;
    inputs.backupContext = {kSet, kVersion};
    inputs.sampleURL = version + QStringLiteral("/Samples/Kit 7/hit 3.wav");
    inputs.sampleRelPath = QStringLiteral("/Samples/Kit 7/hit 3.wav");
    // The file is empty, so its length is simply given: the first half of a 1 s sample.
    inputs.trimRange = {0, 0.5};
    inputs.fullDuration = 1;
    inputs.store = store;
    inputs.version = stagingReader(&browser);
    for (auto _ : state) {
        StageSheet sheet(inputs, workers, settings);
        sheet.show();
        while (sheet.isFindingName())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        benchmark::DoNotOptimize(sheet.proposedName());
        state.PauseTiming();
        sheet.hide();
        // The song check can outlast the search for a name. It finishes with the clock stopped, so
        // none of it runs on into the next pass; the sheet's destructor comes after the clock
        // resumes and is counted.
        while (sheet.isCheckingSongs())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PrepareTargets10000Files)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return quillo::bench::runWithApplication<QApplication>(argc, argv);
}
