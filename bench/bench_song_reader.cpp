// Songs read per second from disk (page cache warm): the full metadata and the sample
// references alone, over a folder of generated songs.
#include "core/M8SongParser.h"
#include "support/M8SongFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Times three readers over one shared folder of songs, which is written on first use and reused by
// each benchmark. Two of them go through M8SongParser; the third makes bare system calls over the
// same files, giving a floor to compare them with. All report songs, not passes, as their items.
constexpr int kSongCount = 200;

struct SongFolder {
    QTemporaryDir dir;
    QStringList songs;

    SongFolder()
    {
        for (int i = 0; i < kSongCount; ++i) {
            quillo::test::M8SongFixture song(i % 2 ? 0x3F : 0x40, 1);
            song.setTempo(90 + i % 80);
            // The step cycles through 1, 2 and 3, so songs hold 128, 64 or 43 slots. Slot 0 is in
            // each of them and is a sampler, which BM_SamplePaths relies on when it treats an
            // empty list as an error.
            for (int slot = 0; slot < 128; slot += 1 + i % 3) {
                const QByteArray name = "INST" + QByteArray::number(slot);
                // Slot 20, for example, refers to /Samples/kit4/hit20.wav.
                if (slot % 4 == 0)
                    song.setSampler(slot, name,
                                    "/Samples/kit" + QByteArray::number(slot % 16) + "/hit" +
                                        QByteArray::number(slot) + ".wav");
                else
                    song.setInstrument(slot, slot % 5, name);
            }
            const QString path = dir.filePath(QStringLiteral("SONG%1.m8s").arg(i));
            if (!song.writeSong(path))
                qFatal("cannot write %s", qPrintable(path));
            songs.append(path);
        }
    }
};

const SongFolder &folder()
{
    // Built on the first call, before the caller's timed loop starts, and kept until the program
    // exits, when QTemporaryDir removes the files.
    static const SongFolder instance;
    return instance;
}

void BM_SongMetadata(benchmark::State &state)
{
    const QStringList &songs = folder().songs;
    for (auto _ : state) {
        for (const QString &path : songs) {
            auto metadata = quillo::M8SongParser::songMetadata(path);
            if (!metadata)
                state.SkipWithError("a generated song did not parse");
            benchmark::DoNotOptimize(metadata);
        }
    }
    state.SetItemsProcessed(state.iterations() * songs.size());
}
BENCHMARK(BM_SongMetadata)->Unit(benchmark::kMillisecond);

void BM_SamplePaths(benchmark::State &state)
{
    const QStringList &songs = folder().songs;
    for (auto _ : state) {
        for (const QString &path : songs) {
            QStringList paths = quillo::M8SongParser::samplePaths(path);
            if (paths.isEmpty())
                state.SkipWithError("a generated song gave no sample paths");
            benchmark::DoNotOptimize(paths);
        }
    }
    state.SetItemsProcessed(state.iterations() * songs.size());
}
BENCHMARK(BM_SamplePaths)->Unit(benchmark::kMillisecond);

// The anchor: open, fstat and pread of the bytes the reader reads (header, tempo and the
// larger instrument table).
void BM_ReadFloor(benchmark::State &state)
{
    const QStringList &songs = folder().songs;
    // Both buffers are allocated once, outside the loop, so the floor carries no allocation cost.
    QByteArray head(16, Qt::Uninitialized);
    QByteArray table(128 * 215, Qt::Uninitialized);
    for (auto _ : state) {
        for (const QString &path : songs) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            struct stat st = {};
            // The checks short-circuit, so a failed open reaches no later call. The table read
            // asks for 27,520 bytes but accepts 26,496, since a file may end before the larger
            // size.
            if (fd < 0 || ::fstat(fd, &st) != 0 || ::pread(fd, head.data(), 16, 0) != 16 ||
                ::pread(fd, table.data(), table.size(), 80446) < 128 * 207)
                state.SkipWithError("cannot read a generated song");
            // Also reached after a failed read, so the descriptor does not leak.
            if (fd >= 0)
                ::close(fd);
            benchmark::DoNotOptimize(table.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * songs.size());
}
BENCHMARK(BM_ReadFloor)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
