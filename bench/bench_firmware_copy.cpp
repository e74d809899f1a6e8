// A 16 MiB firmware file copied to a folder on the build disk by the card writer, beside the
// least the copy needs done by hand on the same bytes: read and hash the source, write, fsync,
// drop the cached pages, read back and hash. The goal is at most 1.2 times the hand-made copy.
#include "firmware/FirmwareCardWriter.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace quillo;

constexpr qsizetype kSize = 16 * 1024 * 1024;

// Beside the program, on the disk it was built on (never a tmpfs).
struct Scene {
    QTemporaryDir dir{QCoreApplication::applicationDirPath() + QStringLiteral("/fw-bench-XXXXXX")};
    QString source = dir.filePath(QStringLiteral("source.bin"));
    QString card = dir.path();
    QByteArray bytes;

    Scene()
    {
        bytes.resize(kSize);
        for (qsizetype i = 0; i < kSize; ++i)
            bytes[i] = static_cast<char>((i * 2654435761U) >> 24);
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != kSize)
            qFatal("cannot write the source");
    }
};

void BM_WriterCopy(benchmark::State &state)
{
    Scene scene;
    const QString sha = sha256Hex(scene.bytes);
    FirmwareCardWriter writer(std::make_shared<PosixFirmwareFileSystem>());
    QStringList journal;
    const FirmwareJournalHooks hooks{[&] { return journal; },
                                     [&](const QString &name) { journal.append(name); },
                                     [&](const QString &name) { journal.removeAll(name); }};
    const QString target = scene.card + QStringLiteral("/M8_V6_7_0_MODEL02.bin");
    for (auto _ : state) {
        if (writer.writeFirmware(scene.source, QStringLiteral("M8_V6_7_0_MODEL02.bin"), sha, kSize,
                                 scene.card, hooks, [] {}, {}) != FirmwareCopyOutcome::copied)
            state.SkipWithError("not copied");
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_HandCopy(benchmark::State &state)
{
    Scene scene;
    const QByteArray target = QFile::encodeName(scene.card + QStringLiteral("/hand.bin"));
    QByteArray buffer(256 * 1024, '\0');
    for (auto _ : state) {
        QFile source(scene.source);
        if (!source.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot read");
        const QByteArray data = source.readAll();
        benchmark::DoNotOptimize(QCryptographicHash::hash(data, QCryptographicHash::Sha256));
        const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (out < 0 || ::write(out, data.constData(), data.size()) != data.size() ||
            ::fsync(out) != 0)
            state.SkipWithError("cannot write");
        ::close(out);
        const int in = ::open(target.constData(), O_RDONLY | O_CLOEXEC);
        ::posix_fadvise(in, 0, 0, POSIX_FADV_DONTNEED);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        ssize_t count;
        while ((count = ::read(in, buffer.data(), buffer.size())) > 0)
            hash.addData(QByteArrayView(buffer.constData(), count));
        benchmark::DoNotOptimize(hash.result());
        ::close(in);
        state.PauseTiming();
        ::unlink(target.constData());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

BENCHMARK(BM_WriterCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HandCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
