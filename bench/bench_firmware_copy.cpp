// A 16 MiB firmware file copied to a folder on the build disk by the card writer, beside the
// least the copy needs done by hand on the same bytes: read and hash the source, write, fsync,
// drop the cached pages, read back and hash. The goal is at most 1.2 times the hand-made copy.
// Also a 64 MiB release archive downloaded from a loopback server, proven and staged by the
// catalogue, beside a bare QNetworkAccessManager GET of the same bytes.
#include "firmware/FirmwareCardWriter.h"
#include "firmware/FirmwareCatalog.h"
#include "firmware/NetworkFirmwareTransport.h"
#include "support/LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

namespace {

using namespace quillo;

// Size of the source for both copy benchmarks; it is also the byte count the throughput figures
// use.
constexpr qsizetype kSize = 16 * 1024 * 1024;

// Beside the program, on the disk it was built on (never a tmpfs).
struct Scene {
    // Must stay the first member: source and card are initialised from it in declaration order.
    // Its destructor removes the folder with everything the benchmark left there.
    QTemporaryDir dir{QCoreApplication::applicationDirPath() + QStringLiteral("/fw-bench-XXXXXX")};
    QString source = dir.filePath(QStringLiteral("source.bin"));
    QString card = dir.path();
    QByteArray bytes;

    Scene()
    {
        bytes.resize(kSize);
        // A repeatable pattern: bits 24 to 31 of the product. For i = 1 the product is 0x9E3779B1
        // and the byte 0x9E; for i = 2 it is 0x13C6EF362 and the cast keeps 0x3C of 0x13C.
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
    // Computed before the loop, so hashing the expected digest is not timed.
    const QString sha = sha256Hex(scene.bytes);
    FirmwareCardWriter writer(std::make_shared<PosixFirmwareFileSystem>());
    QStringList journal;
    // The journal is a plain list in memory, so keeping it costs no disk time here. The hooks hold
    // it by reference and must not outlive it.
    const FirmwareJournalHooks hooks{[&] { return journal; },
                                     [&](const QString &name) { journal.append(name); },
                                     [&](const QString &name) { journal.removeAll(name); }};
    const QString target = scene.card + QStringLiteral("/M8_V6_7_0_MODEL02.bin");
    for (auto _ : state) {
        if (writer.writeFirmware(scene.source, QStringLiteral("M8_V6_7_0_MODEL02.bin"), sha, kSize,
                                 scene.card, hooks, [](std::stop_token) {},
                                 {}) != FirmwareCopyOutcome::copied)
            state.SkipWithError("not copied");
        // The copy is deleted off the clock, so the next iteration again starts without a target.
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
    // Allocated once for all iterations. Reading 16 MiB back through it takes at least 64 reads,
    // then one that returns 0.
    QByteArray buffer(256 * 1024, '\0');
    for (auto _ : state) {
        QFile source(scene.source);
        if (!source.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot read");
        const QByteArray data = source.readAll();
        benchmark::DoNotOptimize(QCryptographicHash::hash(data, QCryptographicHash::Sha256));
        // O_EXCL makes the open fail if the file is still there, so each iteration depends on the
        // unlink at the end of the one before.
        const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // The order matters: fsync leaves the pages clean, and POSIX_FADV_DONTNEED below does not
        // drop dirty ones. Without it the read back could come from memory.
        if (out < 0 || ::write(out, data.constData(), data.size()) != data.size() ||
            ::fsync(out) != 0)
            state.SkipWithError("cannot write");
        ::close(out);
        // A length of 0 in the advice means up to the end of the file, so it covers the whole
        // copy.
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

// A stored 64 MiB release: both firmware files, the licence and a large extra, served by path.
struct Release {
    QTemporaryDir dir{QCoreApplication::applicationDirPath() + QStringLiteral("/fw-bench-XXXXXX")};
    quillo::test::LoopbackHttpServer server;
    QByteArray zip;
    FirmwareRelease release;

    Release()
    {
        // The size must be a multiple of 4, since the buffer is filled as 32-bit words. The fixed
        // seed gives the same bytes on every run.
        const auto random = [](qsizetype size) {
            QByteArray bytes(size, '\0');
            QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
            return bytes;
        };
        // Two files of this size and the extra come to 64 MiB less 8,192 bytes, before the licence
        // and the zip's own records are added.
        const QByteArray bin = random(16 * 1024 * 1024 - 4096);
        const QByteArray extra = random(32 * 1024 * 1024);
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("release.zip")));
        int error = 0;
        zip_t *archive = zip_open(path.constData(), ZIP_CREATE | ZIP_EXCL, &error);
        const std::pair<const char *, const QByteArray *> files[] = {
            {"Firmware/Model01/M8_V6_7_0_MODEL01.bin", &bin},
            {"Firmware/Model02/M8_V6_7_0_MODEL02.bin", &bin},
            {"Extras/big.bin", &extra}};
        // libzip does not copy these buffers (the last argument of zip_source_buffer is 0) and
        // reads them in zip_close, so bin, extra and eula must all live until then.
        const QByteArray eula = "Licence";
        for (const auto &[name, content] : files) {
            zip_source_t *source =
                zip_source_buffer(archive, content->constData(), zip_uint64_t(content->size()), 0);
            // zip_file_add returns the entry's index, which is what the compression call needs.
            // Stored entries keep the archive about as large as its contents.
            zip_set_file_compression(archive, zip_uint64_t(zip_file_add(archive, name, source, 0)),
                                     ZIP_CM_STORE, 0);
        }
        zip_file_add(archive, "EULA.txt",
                     zip_source_buffer(archive, eula.constData(), zip_uint64_t(eula.size()), 0), 0);
        // The archive is written here, so it can't be read back any earlier.
        if (zip_close(archive) != 0)
            qFatal("cannot write the archive");
        QFile file(QFile::decodeName(path));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read the archive");
        zip = file.readAll();
        const QString commit(40, u'a');
        // The blob hash and the size are taken from the finished archive, so they describe exactly
        // the bytes the server sends.
        release = {commit, {6, 7, 0, std::nullopt}, gitBlobSHA1(zip), zip.size(), {}, {}};
        const QByteArray answer = quillo::test::LoopbackHttpServer::response(200, zip);
        // The request is ignored: whatever path is asked for gets the whole archive. The lambda
        // owns its copy of the answer, as the local one ends with the constructor.
        server.answer = [answer](const auto &) { return answer; };
    }
};

void BM_StageRelease(benchmark::State &state)
{
    // The archive is built before the loop, outside the timing.
    Release scene;
    FirmwareCatalog catalog(std::make_shared<NetworkFirmwareTransport>(QStringLiteral("1")),
                            FirmwareEndpoints{scene.server.url(), scene.server.url()});
    const QString root = scene.dir.filePath(QStringLiteral("Firmware"));
    for (auto _ : state)
        benchmark::DoNotOptimize(catalog.download(scene.release, root, {}, {}));
    state.SetBytesProcessed(state.iterations() * scene.zip.size());
}

void BM_BareGet(benchmark::State &state)
{
    Release scene;
    for (auto _ : state) {
        // A new manager in each iteration has no open connection to reuse, so every GET pays for
        // its own.
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(scene.server.url(QStringLiteral("/x"))));
        QEventLoop loop;
        // Connecting after get() is early enough, because finished arrives through the event loop,
        // which first runs in exec().
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        if (reply->readAll().size() != scene.zip.size())
            state.SkipWithError("short answer");
        // The reply is a child of the manager, so it is deleted while the manager still exists.
        delete reply;
    }
    state.SetBytesProcessed(state.iterations() * scene.zip.size());
}

// Wall time is used because waiting for the disk in fsync would hardly show in CPU time.
BENCHMARK(BM_WriterCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HandCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageRelease)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareGet)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Must exist before the benchmarks run: the scenes ask it for the program's folder, and the
    // network code needs its event handling.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
