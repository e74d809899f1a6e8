// A whole backup run beside the same rsync command lines started directly and a `sync -f` of
// the destination (the run syncs its version's file system before publishing), over a generated
// card of 2,000 files (about 200 MB): the first backup, and a second one with nothing changed.
// The difference is the run's own cost (checks, identity checks, staging, publishing, counting,
// rotation); the run's "rsync_ms" counter is the time it spent in its rsync steps. As root
// with the exFAT tools the card is a mounted exFAT image and the run checks it with the real
// identity check; elsewhere it is a folder and the identity check is left out.
#include "backup/BackupOperation.h"
#include "cards/CardIdentityCheck.h"
#include "core/RsyncArguments.h"
#include "core/RsyncLocations.h"
#include "support/MountedCardImage.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <spawn.h>
#include <vector>

extern char **environ;

namespace {

using quillo::BackupOperation;
namespace RsyncArguments = quillo::RsyncArguments;

constexpr int kFiles = 2000;
constexpr qint64 kFileSize = 100'000;

const QString kRsync = QString::fromLatin1(quillo::kSystemRsyncPath);

// The generated card and the folders both sides write to, made once.
struct Workspace {
    QTemporaryDir dir;
    std::unique_ptr<quillo::test::MountedCardImage> image;
    QString card;
    QString uuid = QStringLiteral("1234-ABCD");
    QSettings settings{dir.path() + "/Quillo.conf", QSettings::IniFormat};
    BackupOperation::ConfirmIdentity identityCheck = [](const quillo::SDCard &, std::stop_token) {};

    Workspace()
    {
        card = dir.path() + "/card";
        if (const QString reason = quillo::test::MountedCardImage::unavailableReason();
            !reason.isEmpty()) {
            std::cerr << "The card is a folder without identity checks: " << reason.toStdString()
                      << '\n';
        } else {
            image = std::make_unique<quillo::test::MountedCardImage>(
                dir.path() + "/card.img", QStringLiteral("M8BENCH"), 320LL * 1024 * 1024);
            if (!image->ok())
                std::abort();
            card = image->mountPoint();
            uuid = image->uuid();
            identityCheck = quillo::CardIdentityCheck::probe(settings);
        }
        std::mt19937_64 random(42);
        QByteArray content(kFileSize, Qt::Uninitialized);
        for (int i = 0; i < kFiles; ++i) {
            QString relative;
            if (i < 100)
                relative = QStringLiteral("Songs/song%1.m8s").arg(i, 3, 10, QChar('0'));
            else if (i < 200)
                relative = QStringLiteral("Instruments/inst%1.m8i").arg(i, 3, 10, QChar('0'));
            else
                relative = QStringLiteral("Samples/kit%1/sample%2.wav").arg(i % 20).arg(i);
            auto *words = reinterpret_cast<quint64 *>(content.data());
            for (qint64 w = 0; w < kFileSize / 8; ++w)
                words[w] = random();
            const QString path = card + "/" + relative;
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(content) != kFileSize)
                std::abort();
        }
    }

    BackupOperation::Request request(const QString &base) const
    {
        BackupOperation::Request r;
        r.card = {card, "M8BENCH", uuid, quillo::SDCard::Kind::m8};
        r.baseURL = base;
        r.rsyncPath = kRsync;
        r.keepCount = 1; // every run removes one version, as a full set of the default 5 does
        r.mismatchAction = "flag";
        r.rotate = true;
        return r;
    }
};

Workspace &workspace()
{
    static Workspace instance;
    return instance;
}

void removeTree(const QString &path)
{
    std::filesystem::remove_all(QFile::encodeName(path).toStdString());
}

// Runs `program` with its output thrown away, as a script would, and waits for it.
void spawnAndWait(const QString &program, const QStringList &arguments)
{
    std::vector<QByteArray> storage{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        storage.push_back(argument.toUtf8());
    std::vector<char *> argv;
    argv.reserve(storage.size() + 1);
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
}

void spawnRsync(const QStringList &arguments)
{
    spawnAndWait(kRsync, arguments);
}

// The rsync command lines of one run without verification, as typed by hand: the dry run of
// the disk-space check and the transfer, then `sync -f` on the destination, as the run makes
// its version durable before it publishes it.
void runDirectly(const QString &destination, const std::optional<QString> &linkFolder)
{
    const QString &card = workspace().card;
    spawnRsync(RsyncArguments::rsyncDryRunStatsArguments(card, destination, linkFolder));
    spawnRsync(RsyncArguments::rsyncBackupArguments(card, destination, linkFolder, true));
    spawnAndWait(QStringLiteral("/usr/bin/sync"), {QStringLiteral("-f"), destination});
}

// Runs one backup; adds the time its rsync steps took (the version test aside) to `inRsync`.
void runBackup(const BackupOperation::Request &request, std::chrono::nanoseconds &inRsync)
{
    QStringList log;
    const auto timedRsync = [&inRsync](const QString &rsync, const QStringList &arguments,
                                       const BackupOperation::LineHandler &onLine,
                                       std::stop_token stop) {
        const auto start = std::chrono::steady_clock::now();
        const qint32 status =
            BackupOperation::runProcessWithSharedRunner(rsync, arguments, onLine, stop);
        inRsync += std::chrono::steady_clock::now() - start;
        return status;
    };
    benchmark::DoNotOptimize(BackupOperation::run(
        request, [&log](const QString &line) { log.append(line); }, {}, timedRsync,
        workspace().identityCheck));
}

// The share of the run spent outside rsync, its version test included.
void reportOwnTime(benchmark::State &state, std::chrono::nanoseconds inRsync)
{
    state.counters["rsync_ms"] =
        benchmark::Counter(std::chrono::duration<double, std::milli>(inRsync).count(),
                           benchmark::Counter::kAvgIterations);
}

void firstBackupRun(benchmark::State &state)
{
    const QString base = workspace().dir.path() + "/run-first";
    std::chrono::nanoseconds inRsync{0};
    for (auto _ : state) {
        state.PauseTiming();
        removeTree(base);
        QDir().mkpath(base);
        state.ResumeTiming();
        runBackup(workspace().request(base), inRsync);
    }
    reportOwnTime(state, inRsync);
}
BENCHMARK(firstBackupRun)->Unit(benchmark::kMillisecond)->Iterations(5);

// The version test alone, which a run made before the class was kept per program.
void versionTest(benchmark::State &state)
{
    for (auto _ : state)
        spawnRsync({"--version"});
}
BENCHMARK(versionTest)->Unit(benchmark::kMillisecond)->Iterations(20);

void firstBackupDirect(benchmark::State &state)
{
    const QString destination = workspace().dir.path() + "/direct-first";
    for (auto _ : state) {
        state.PauseTiming();
        removeTree(destination);
        QDir().mkpath(destination);
        state.ResumeTiming();
        runDirectly(destination, std::nullopt);
    }
}
BENCHMARK(firstBackupDirect)->Unit(benchmark::kMillisecond)->Iterations(5);

void unchangedBackupRun(benchmark::State &state)
{
    const QString base = workspace().dir.path() + "/run-second";
    removeTree(base);
    QDir().mkpath(base);
    std::chrono::nanoseconds inRsync{0};
    runBackup(workspace().request(base), inRsync);
    inRsync = {};
    for (auto _ : state)
        runBackup(workspace().request(base), inRsync);
    reportOwnTime(state, inRsync);
}
BENCHMARK(unchangedBackupRun)->Unit(benchmark::kMillisecond)->Iterations(5);

void unchangedBackupDirect(benchmark::State &state)
{
    const QString previous = workspace().dir.path() + "/direct-previous";
    const QString destination = workspace().dir.path() + "/direct-second";
    removeTree(previous);
    QDir().mkpath(previous);
    runDirectly(previous, std::nullopt);
    for (auto _ : state) {
        state.PauseTiming();
        removeTree(destination);
        QDir().mkpath(destination);
        state.ResumeTiming();
        runDirectly(destination, previous);
    }
}
BENCHMARK(unchangedBackupDirect)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
