// Applying pending edits of distinct files (500 of 1 MiB; 50, 500 and 5,000 of 64 KiB for the
// cost per edit as the manifest grows) to a folder card on the build disk, beside the same
// rsync lines run by a plain spawn-and-wait loop. Arguments: edits, KiB per file. The counters
// split the applier's time per edit: rsync, the card check, the read-back (dropped pages,
// compare), fingerprints, and the rest (manifest store, markers, path checks, the card folders'
// syncs before each manifest write).
#include "cards/CardIdentityCheck.h"
#include "core/OperationLock.h"
#include "core/ProcessRunner.h"
#include "core/RsyncLocations.h"
#include "edits/EditManifestStore.h"
#include "edits/apply/EditApplier.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <chrono>
#include <fcntl.h>
#include <spawn.h>

namespace quillo {
namespace {

const QString kSet = QStringLiteral("M8_BENCH0001");
const QString kVolume = QStringLiteral("6BFF-9663");

using Clock = std::chrono::steady_clock;

// Byte i is (31 * i + 7 * index + salt) mod 256, so runs repeat exactly. For index 0 and salt 'n'
// (110) the file starts 110, 141, 172. With salt 'o' each byte is one higher, so an edit's old and
// new contents differ everywhere. Indices 256 apart give the same bytes.
QByteArray contents(int index, char salt, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + index * 7 + salt) & 0xff);
    return bytes;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Zero-padded to the twelve digits of a UUID's last group: index 7 ends in 000000000007. Decimal
// digits are valid hex, so the text parses, and the same text names the staged file.
QString idText(int index)
{
    return QStringLiteral("00000000-0000-0000-0000-%1").arg(index, 12, 10, QLatin1Char('0'));
}

// One fresh card and backup base folder on the build disk, with the staged edits.
struct Scene {
    // The template is below the current directory, because the default one would be in the
    // system's temporary folder, possibly on another file system. The folder is removed with the
    // scene.
    QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/bench-apply-XXXXXX")};
    QString card;
    QString base;
    std::shared_ptr<EditManifestStore> store;
    QList<EditEntry> edits;

    // With `overwrite`, each target already exists on the card and is its edit's own source.
    // Otherwise the targets are new names and no sample is written to the card.
    Scene(bool overwrite, int count, qint64 fileSize)
    {
        card = dir.filePath(QStringLiteral("card"));
        base = dir.filePath(QStringLiteral("Backups"));
        QDir().mkpath(card + QStringLiteral("/Samples"));
        QDir().mkpath(base + u'/' + kSet);
        const QString work = dir.filePath(QStringLiteral("work"));
        QDir().mkpath(work);
        store = std::make_shared<EditManifestStore>(base);
        QList<std::pair<EditEntry, QString>> items;
        for (int i = 0; i < count; ++i) {
            EditEntry edit;
            edit.id = QUuid::fromString(idText(i));
            edit.kind = EditKind::sampleTrim;
            edit.mode = overwrite ? EditMode::overwrite : EditMode::saveAsNew;
            edit.createdAt = QDateTime::currentDateTimeUtc().addSecs(-60);
            edit.sourceVersionFolder = QStringLiteral("backup-2025-01-01-000000");
            const QString path = QStringLiteral("/Samples/s%1.wav").arg(i);
            edit.sourceRelativePath = overwrite ? path : QStringLiteral("/Samples/source.wav");
            edit.targetRelativePath = path;
            edit.stagedFileName = idText(i) + QStringLiteral(".wav");
            edit.parameters = TrimParameters{0, 1, 2};
            if (overwrite) {
                // The card still holds the backup's bytes.
                const QByteArray original = contents(i, 'o', fileSize);
                writeFile(card + path, original);
                // Size and SHA-256 of the bytes just written to the card, so the target counts as
                // unchanged since the backup.
                edit.sourceFingerprint = FileFingerprint{
                    original.size(), std::nullopt,
                    QString::fromLatin1(
                        QCryptographicHash::hash(original, QCryptographicHash::Sha256).toHex())};
            }
            const QString source = work + u'/' + edit.stagedFileName;
            writeFile(source, contents(i, 'n', fileSize));
            items.append({edit, source});
            edits.append(edit);
        }
        // The edits are stored in one call while timing is paused. The sync after it flushes the
        // setup's writes, which would otherwise compete with the measured run for the disk.
        store->addEdits(items, kSet);
        ::sync();
    }

    QString target(const EditEntry &edit) const { return card + edit.targetRelativePath; }
};

// Time summed over the calls of one run, by kind of work.
struct Split {
    Clock::duration validate{};
    Clock::duration rsync{};
    Clock::duration verify{};
    Clock::duration fingerprint{};
};

// Adds the call's duration to `total` from a destructor, which runs after the result is made. So
// one body serves calls that return a value and calls that return nothing, and a call that throws
// is still counted.
template <typename Call> auto timed(Clock::duration &total, Call &&call)
{
    const auto start = Clock::now();
    struct Add {
        Clock::duration &total;
        Clock::time_point start;
        ~Add() { total += Clock::now() - start; }
    } add{total, start};
    return call();
}

// Wraps each step in timed(). The callables hold `split` by reference, so it must outlive the run
// that uses them.
EditApplier::Dependencies timedDependencies(Split &split)
{
    // The check passed in does nothing, since the card here is a plain folder and not a mounted
    // volume.
    auto validate = CardIdentityCheck::forRun([](const SDCard &, std::stop_token) {},
                                              CardIdentityCheck::OnRemount::refuse);
    EditApplier::Dependencies deps;
    deps.validateVolume = [&split, validate](const SDCard &card, std::stop_token stop) {
        timed(split.validate, [&] { validate(card, stop); });
    };
    deps.run = [&split](const QString &program, const QStringList &arguments,
                        const EditApplier::LineHandler &onLine, std::stop_token stop) {
        // Covers starting the process, handling its output lines and waiting for its exit, so it
        // compares with the whole spawn-and-wait of the plain loop.
        return timed(split.rsync, [&] {
            return qint32(ProcessRunner::shared().run(program, arguments, stop, onLine).status);
        });
    };
    deps.verifyContents = [&split](const QString &a, const QString &b, std::stop_token stop) {
        timed(split.verify, [&] { EditApplier::readBack(a, b, stop); });
    };
    deps.fingerprint = [&split](const QString &file, std::stop_token stop) {
        return timed(split.fingerprint, [&] { return FileFingerprint::compute(file, stop); });
    };
    return deps;
}

// A mean: 2 s over 500 edits gives 4 ms. `edits` must not be zero.
double perEditMs(Clock::duration total, qsizetype edits)
{
    return std::chrono::duration<double, std::milli>(total).count() / double(edits);
}

void applyEdits(benchmark::State &state, bool overwrite)
{
    // Declared outside the loop because the counters are set after it. Both are overwritten in
    // each iteration, so the counters describe the last one.
    Split split;
    Clock::duration all{};
    int failures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene(overwrite, int(state.range(0)), state.range(1) * 1024);
        OperationLock lock;
        split = {};
        EditApplier::Request request;
        request.edits = scene.edits;
        request.volumeUUID = kVolume;
        request.setFolder = kSet;
        request.mountURL = scene.card;
        // No path is reported as in live use on the card.
        request.liveState.containsOnCard = [](const QString &) { return false; };
        request.rsyncPath = QString::fromLatin1(kSystemRsyncPath);
        request.store = scene.store;
        request.setFolderURL = scene.base + u'/' + kSet;
        request.dependencies = timedDependencies(split);
        failures = 0;
        state.ResumeTiming();
        const auto start = Clock::now();
        QFuture<void> future = EditApplier::apply(
            request,
            [&failures](const QUuid &, const ApplyProgress &progress) {
                failures += progress.kind == ApplyProgress::Kind::failed;
            },
            {}, lock);
        QFutureWatcher<void> watcher;
        QEventLoop loop;
        // Connected before setFuture(), so the finished signal can't be missed. It arrives through
        // this thread's event queue: a run that ends between the isFinished() check and exec()
        // still quits the loop.
        QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec();
        all = Clock::now() - start;
        state.PauseTiming();
        if (failures != 0)
            state.SkipWithError("edits failed");
        state.ResumeTiming();
    }
    // What no wrapper timed: of 10 s with 7 s in the four parts, 3 s remain. This relies on the
    // timed calls not overlapping, as overlapping ones would be subtracted twice.
    const Clock::duration rest =
        all - split.validate - split.rsync - split.verify - split.fingerprint;
    const qsizetype edits = state.range(0);
    state.counters["ms_per_edit"] = perEditMs(all, edits);
    state.counters["rsync_ms"] = perEditMs(split.rsync, edits);
    state.counters["validate_ms"] = perEditMs(split.validate, edits);
    state.counters["verify_ms"] = perEditMs(split.verify, edits);
    state.counters["fingerprint_ms"] = perEditMs(split.fingerprint, edits);
    state.counters["store_and_checks_ms"] = perEditMs(rest, edits);
}

void BM_ApplySaveAsNew(benchmark::State &state)
{
    applyEdits(state, false);
}

void BM_ApplyUnchangedOverwrites(benchmark::State &state)
{
    applyEdits(state, true);
}

// The anchor: the applier's rsync lines, each spawned and waited for, nothing else.
void BM_PlainRsyncLoop(benchmark::State &state)
{
    Clock::duration all{};
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene(false, int(state.range(0)), state.range(1) * 1024);
        QList<QByteArrayList> lines;
        // Built while timing is paused, from the same rsyncArguments() the applier offers, so the
        // loop measures only the processes.
        for (const EditEntry &edit : scene.edits) {
            QByteArrayList line{QByteArrayLiteral("rsync")};
            for (const QString &argument :
                 EditApplier::rsyncArguments(scene.store->stagedFileURL(edit, kSet),
                                             scene.target(edit), std::nullopt, true))
                line.append(argument.toUtf8());
            lines.append(line);
        }
        state.ResumeTiming();
        const auto start = Clock::now();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Sends each child's standard output to /dev/null; standard error stays as it is.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        for (const QByteArrayList &line : lines) {
            std::vector<char *> argv;
            // The pointers lead into `lines`, which outlives the spawn. posix_spawn wants
            // non-const pointers but does not write through them.
            for (const QByteArray &argument : line)
                argv.push_back(const_cast<char *>(argument.constData()));
            // A null pointer ends the argument array.
            argv.push_back(nullptr);
            pid_t pid = 0;
            // posix_spawn returns an error number directly, with 0 for success.
            if (posix_spawn(&pid, kSystemRsyncPath, &actions, nullptr, argv.data(), environ) != 0)
                state.SkipWithError("spawn failed");
            int status = 0;
            ::waitpid(pid, &status, 0);
            // A child ended by a signal fails as well as one with a non-zero exit code.
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                state.SkipWithError("rsync failed");
        }
        posix_spawn_file_actions_destroy(&actions);
        all = Clock::now() - start;
    }
    state.counters["ms_per_edit"] = perEditMs(all, state.range(0));
}

// Pairs of edits and KiB per file: {500, 1024} writes 500 MiB, {5000, 64} about 312 MiB. One
// iteration runs the whole batch. Real time is used because the work is done largely in child
// processes, which this thread's CPU time leaves out.
void sizes(benchmark::internal::Benchmark *bench)
{
    bench->Args({500, 1024})->Args({50, 64})->Args({500, 64})->Args({5000, 64});
    bench->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_PlainRsyncLoop)->Apply(sizes);
BENCHMARK(BM_ApplySaveAsNew)->Apply(sizes);
BENCHMARK(BM_ApplyUnchangedOverwrites)
    ->Args({500, 1024})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace quillo

int main(int argc, char **argv)
{
    // The event loop and future watcher in applyEdits need an application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
