// A five-minute 4-channel module rendered to a 32-bit float WAV file: through the chip-tune
// service and quillo-render (process start, file read, render, write), and by libopenmpt's own
// loop into libsndfile in this process, on the same file. Counter: `x_realtime` is seconds of
// audio per second of rendering.
#include "chip/ChipTuneService.h"
#include "chip/ModuleFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.hpp>

#include <sndfile.h>
#include <vector>

namespace {

using namespace quillo;

// Shorter than the module's 307 s, so the render stops at this limit and not at the end of the
// song.
constexpr double kSeconds = 300;

// 40 repeats of a 7.68 s pattern: 307 s.
const QString &modulePath()
{
    // Static, because the folder is deleted with this object and the module has to stay readable
    // for all iterations of both benchmarks.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("five-minutes.mod"));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(test::modules::modBytes(test::modules::toneSong(4, 40)));
        return file;
    }();
    return path;
}

void BM_ServiceRender(benchmark::State &state)
{
    // The service gets the folder that holds the helper, not the path of the helper itself.
    const ChipTuneService service({QFileInfo(QStringLiteral(QUILLO_RENDER_HELPER)).path()});
    const QString output = ChipTuneService::temporaryWAVPath();
    for (auto _ : state) {
        service.renderModule(modulePath(), output, {0, kSeconds, {}});
        // Removed inside the timed loop, as in the other benchmark, so both pay for it and each
        // render creates its file anew.
        QFile::remove(output);
    }
    // kIsRate divides the total by the elapsed time: 10 renders make 3,000 s of audio, and if they
    // took 6 s the counter shows 500.
    state.counters["x_realtime"] = benchmark::Counter(
        kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Wall-clock time, because the rendering happens in a child process that this process's CPU time
// leaves out.
BENCHMARK(BM_ServiceRender)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibopenmptLoop(benchmark::State &state)
{
    const QString output = ChipTuneService::temporaryWAVPath();
    for (auto _ : state) {
        QFile in(modulePath());
        if (!in.open(QIODevice::ReadOnly)) {
            state.SkipWithError("no module");
            return;
        }
        // Read and parsed anew in each iteration, since the service's render includes the file
        // read as well.
        const QByteArray bytes = in.readAll();
        openmpt::module module(bytes.constData(), std::size_t(bytes.size()));
        module.set_position_seconds(0);
        SF_INFO info{};
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        info.channels = 2;
        info.samplerate = 44100;
        SNDFILE *file = sf_open(QFile::encodeName(output).constData(), SFM_WRITE, &info);
        std::vector<float> chunk(4096 * 2);
        // 300 s at 44,100 Hz are 13,230,000 frames: 3,229 full chunks of 4,096 and a last one of
        // 4,016.
        long long left = static_cast<long long>(kSeconds * 44100);
        while (left > 0) {
            const std::size_t wanted = std::size_t(std::min<long long>(left, 4096));
            const std::size_t got = module.read_interleaved_stereo(44100, wanted, chunk.data());
            // When the module yields fewer frames than wanted, silence replaces what the previous
            // chunk left in the buffer. Offsets are doubled because a frame is two floats.
            std::fill(chunk.begin() + std::ptrdiff_t(got * 2),
                      chunk.begin() + std::ptrdiff_t(wanted * 2), 0.0f);
            // sf_writef_float counts frames, not floats, so the count is not doubled. Subtracting
            // the wanted frames below, not those received, ends the loop even if the module runs
            // dry.
            sf_writef_float(file, chunk.data(), sf_count_t(wanted));
            left -= static_cast<long long>(wanted);
        }
        // Closing completes the WAV header and is part of the measured write.
        sf_close(file);
        QFile::remove(output);
    }
    state.counters["x_realtime"] = benchmark::Counter(
        kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibopenmptLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
