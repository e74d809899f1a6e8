// Adding 200 card-format WAVs of 1 MiB from this computer as pending edits (MacAddService::add
// into a real store on the build disk), beside a plain loop that hashes (SHA-256) and copies the
// same files with fsync and then writes the manifest's size four times with fsync (the saves of
// four batches). Also the scan of 200 files beside an sf_open/sf_close loop over them, and of
// 201 files, which are only counted.
#include "browse/MacAddService.h"
#include "edits/EditManifestStore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "CoreBenchmarkMain.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>
#include <vector>

namespace quillo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFiles = 200;
// Less the 44-byte header, at 4 bytes a frame: 1,048,532 / 4 = 262,133 frames, which fills 1 MiB
// exactly.
constexpr sf_count_t kFrames = (1024 * 1024 - 44) / 4; // a 1 MiB stereo 16-bit file
const QString kSet = QStringLiteral("M8_BENCH0001");

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void writeCardWav(const QString &path, int seed)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        qFatal("cannot write %s", qPrintable(path));
    std::vector<short> samples(std::size_t(kFrames) * 2);
    // The mask keeps samples within 0 to 16,383, which fits a short. The seed shifts the pattern
    // so that every file differs: the first sample is 0 for seed 0, 17 for seed 1 and 3,400 for
    // seed 200.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = short((i * 131 + std::size_t(seed) * 17) & 0x3fff);
    // The count is in frames, not samples; each frame takes two shorts from the buffer.
    sf_writef_short(file, samples.data(), kFrames);
    sf_close(file);
}

// 200 files in "Two hundred"; the same files (hard links) and one more in "Two hundred one".
struct Fixture {
    // Both folders live under this one directory, because hard links can't cross file systems.
    QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/bench-mac-add-XXXXXX")};
    QString two;
    QString twoOne;
    QStringList files;

    Fixture()
    {
        two = dir.filePath(QStringLiteral("Two hundred"));
        twoOne = dir.filePath(QStringLiteral("Two hundred one"));
        QDir().mkpath(two);
        QDir().mkpath(twoOne);
        for (int i = 0; i < kFiles; ++i) {
            const QString path = two + QStringLiteral("/Take %1.wav").arg(i + 1);
            writeCardWav(path, i);
            files.append(path);
            // A link adds a name without writing the data again, so the second folder costs one
            // extra file on disk rather than 201.
            if (::link(QFile::encodeName(path).constData(),
                       QFile::encodeName(twoOne + QStringLiteral("/Take %1.wav").arg(i + 1))
                           .constData()) != 0)
                qFatal("cannot link %s", qPrintable(path));
        }
        writeCardWav(twoOne + QStringLiteral("/Take 201.wav"), kFiles);
    }
};

Fixture &fixture()
{
    // Made on first use and kept until the program exits, so all benchmarks share the same files.
    // The callers first reach it before their timed parts.
    static Fixture made;
    return made;
}

void copyWithSync(const QString &from, const QString &to)
{
    QFile source(from);
    QFile target(to);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly))
        qFatal("cannot copy %s", qPrintable(from));
    target.write(source.readAll());
    // flush hands Qt's buffered bytes to the kernel; fsync can't sync what is still in the QFile.
    target.flush();
    ::fsync(target.handle());
}

void writeWithSync(const QString &path, qint64 size)
{
    QFile file(path);
    // WriteOnly truncates, so repeated saves to one path replace the file instead of growing it.
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(QByteArray(size, 'm'));
    file.flush();
    ::fsync(file.handle());
}

// The plain loop: every file hashed and copied with fsync, then four fsynced manifest writes.
double anchorSeconds(const QString &folder, qint64 manifestSize)
{
    QDir().mkpath(folder);
    const auto start = Clock::now();
    for (const QString &path : std::as_const(fixture().files)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(path));
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // This reads the file to its end, and copyWithSync then opens and reads it again, so each
        // source is read twice in the timed part.
        hash.addData(&file);
        benchmark::DoNotOptimize(hash.result());
        copyWithSync(path, folder + u'/' + QFileInfo(path).fileName());
    }
    for (int i = 0; i < 4; ++i)
        writeWithSync(folder + QStringLiteral("/manifest.json"), manifestSize);
    // Taken before the folder is removed, so the clean-up is not counted. The removal lets the
    // next run start from an empty folder.
    const double seconds = secondsSince(start);
    QDir(folder).removeRecursively();
    return seconds;
}

void BM_Add(benchmark::State &state)
{
    // Scanned once before the loop; every run plans from the same result.
    const MacAddService::ScanResult scanned =
        MacAddService::scan({fixture().two}, fixture().two, {});
    double adding = 0;
    double anchor = 0;
    int run = 0;
    for (auto _ : state) {
        // A new backup folder for each run (Backups-1, Backups-2 and so on), so no store finds
        // edits from the run before.
        const QString base = fixture().dir.filePath(QStringLiteral("Backups-%1").arg(++run));
        QDir().mkpath(base + u'/' + kSet);
        EditManifestStore store(base);
        MacAddService::Context context;
        context.store = &store;
        context.backupRootName = kSet;
        context.folderID = QUuid::createUuid();
        const QList<MacAddService::File> rows =
            MacAddService::plan(scanned.probed, QStringLiteral("/Samples/Bench"), {});
        // The clock covers add() alone. The benchmark's own time also includes the set-up, the
        // plain loop and the clean-up, so the counters are the figures to compare.
        const auto start = Clock::now();
        const MacAddService::Outcome outcome = MacAddService::add(
            rows, context, [] { return false; }, [](int) {});
        adding += secondsSince(start);
        if (outcome.added != kFiles)
            state.SkipWithError("files missing");
        // Measured on the manifest this run saved, so the plain loop writes as many bytes per save
        // as the finished manifest holds.
        const qint64 manifestSize = QFileInfo(store.manifestURL(kSet)).size();
        anchor += anchorSeconds(fixture().dir.filePath(QStringLiteral("anchor")), manifestSize);
        QDir(base).removeRecursively();
    }
    const double n = double(state.iterations());
    state.counters["add_ms"] = adding / n * 1000;
    state.counters["anchor_ms"] = anchor / n * 1000;
    // Both sums cover the same runs, so dividing the totals gives the same ratio as dividing the
    // averages.
    state.counters["ratio"] = adding / anchor;
}
BENCHMARK(BM_Add)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

double openCloseLoopSeconds()
{
    const auto start = Clock::now();
    for (const QString &path : std::as_const(fixture().files)) {
        // Must be zeroed: libsndfile expects the format field to be 0 when it opens a file for
        // reading, except for raw files.
        SF_INFO info{};
        SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        benchmark::DoNotOptimize(info.frames);
        sf_close(file);
    }
    return secondsSince(start);
}

// Argument: the files in the chosen folder (200 are probed, 201 only counted).
void BM_Scan(benchmark::State &state)
{
    // The argument picks the folder and is also the count the scan must report, so the values
    // registered below have to match the fixture: 200 or 201.
    const QString folder = state.range(0) == kFiles ? fixture().two : fixture().twoOne;
    double scanning = 0;
    double loop = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const MacAddService::ScanResult result = MacAddService::scan({folder}, folder, {});
        scanning += secondsSince(start);
        if (result.count != state.range(0))
            state.SkipWithError("files missing");
        // Run right after each scan so both see similar conditions. It goes over the same 200
        // files even when the folder of 201 was scanned.
        loop += openCloseLoopSeconds();
    }
    const double n = double(state.iterations());
    state.counters["scan_ms"] = scanning / n * 1000;
    state.counters["sf_open_loop_ms"] = loop / n * 1000;
    state.counters["ratio"] = scanning / loop;
}
BENCHMARK(BM_Scan)
    ->Arg(200)
    ->Arg(201)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

} // namespace
} // namespace quillo

int main(int argc, char **argv)
{
    return quillo::bench::runWithApplication(argc, argv);
}
