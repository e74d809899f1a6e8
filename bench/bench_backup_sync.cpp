// What it costs to make a backup durable, over a generated card of 2,000 files (about 200 MB).
// The transfer benchmarks copy the card into a new folder with the backup's rsync command line,
// then write nothing more out, sync the file system once (what a run does before publishing),
// or sync every file and folder one by one; the differences are the cost of the sync step.
// The whole run, its sync step included, is measured beside them. Each round starts with
// nothing left unwritten, so no round pays for the one before.
#include "backup/BackupOperation.h"
#include "core/FileOps.h"
#include "core/RsyncArguments.h"
#include "core/RsyncLocations.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace {

using quillo::BackupOperation;
namespace FileOps = quillo::FileOps;
namespace fs = std::filesystem;

constexpr int kFiles = 2000;
constexpr qint64 kFileSize = 100'000;

const QString kRsync = QString::fromLatin1(quillo::kSystemRsyncPath);

// The generated card, made once.
struct Workspace {
    QTemporaryDir dir;
    QString card;

    Workspace()
    {
        card = dir.path() + "/card";
        std::mt19937_64 random(7);
        QByteArray content(kFileSize, Qt::Uninitialized);
        for (int i = 0; i < kFiles; ++i) {
            auto *words = reinterpret_cast<quint64 *>(content.data());
            for (qint64 w = 0; w < kFileSize / 8; ++w)
                words[w] = random();
            const QString path =
                card + QStringLiteral("/Samples/kit%1/sample%2.wav").arg(i % 20).arg(i);
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(content) != kFileSize)
                std::abort();
        }
        QDir().mkpath(card + "/System");
        QFile startup(card + "/System/STARTUP.m8s");
        if (!startup.open(QIODevice::WriteOnly))
            std::abort();
    }
};

Workspace &workspace()
{
    static Workspace instance;
    return instance;
}

// An empty `path` with nothing of earlier rounds left unwritten; not timed.
void startRound(benchmark::State &state, const QString &path)
{
    state.PauseTiming();
    fs::remove_all(QFile::encodeName(path).toStdString());
    ::sync();
    QDir().mkpath(path);
    state.ResumeTiming();
}

void transfer(const QString &destination)
{
    const qint32 status = BackupOperation::runProcessWithSharedRunner(
        kRsync,
        quillo::RsyncArguments::rsyncBackupArguments(workspace().card, destination, std::nullopt,
                                                     true),
        [](const QString &) {}, {});
    if (status != 0)
        std::abort();
}

void syncEveryItem(const QString &folder)
{
    for (const fs::directory_entry &entry :
         fs::recursive_directory_iterator(QFile::encodeName(folder).toStdString())) {
        if (entry.is_regular_file() || entry.is_directory())
            FileOps::syncToDisk(QFile::decodeName(entry.path().c_str()), FileOps::SyncScope::item);
    }
    FileOps::syncToDisk(folder, FileOps::SyncScope::item);
}

void transferWithoutSync(benchmark::State &state)
{
    const QString destination = workspace().dir.path() + "/staging";
    for (auto _ : state) {
        startRound(state, destination);
        transfer(destination);
    }
}
BENCHMARK(transferWithoutSync)->Unit(benchmark::kMillisecond)->Iterations(5);

void transferThenSyncFileSystem(benchmark::State &state)
{
    const QString destination = workspace().dir.path() + "/staging";
    for (auto _ : state) {
        startRound(state, destination);
        transfer(destination);
        FileOps::syncToDisk(destination, FileOps::SyncScope::fileSystem);
    }
}
BENCHMARK(transferThenSyncFileSystem)->Unit(benchmark::kMillisecond)->Iterations(5);

void transferThenSyncEveryItem(benchmark::State &state)
{
    const QString destination = workspace().dir.path() + "/staging";
    for (auto _ : state) {
        startRound(state, destination);
        transfer(destination);
        syncEveryItem(destination);
    }
}
BENCHMARK(transferThenSyncEveryItem)->Unit(benchmark::kMillisecond)->Iterations(5);

// A first backup of the card by the run, its sync step included.
void firstBackupRun(benchmark::State &state)
{
    const QString base = workspace().dir.path() + "/backups";
    BackupOperation::Request request;
    request.card = {workspace().card, "M8", "1234-ABCD", quillo::SDCard::Kind::m8};
    request.baseURL = base;
    request.rsyncPath = kRsync;
    request.keepCount = 5;
    request.mismatchAction = "flag";
    for (auto _ : state) {
        startRound(state, base);
        benchmark::DoNotOptimize(BackupOperation::run(
            request, [](const QString &) {}, {}, &BackupOperation::runProcessWithSharedRunner,
            [](const quillo::SDCard &, std::stop_token) {}));
    }
}
BENCHMARK(firstBackupRun)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
