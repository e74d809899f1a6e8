// The pending-edits queue: its reload over 200 overwrite edits of 1 MiB on a folder card (the
// card, staged and backup source files fingerprinted: 600 files), beside the anchor, SHA-256 of
// the same 600 files by a plain loop; and the sheet's first painted frame over 10 and 1,000
// edits. Goals: the reload within 1.2 times the anchor; 1,000 edits within twice 10.
#include "core/OperationLock.h"
#include "edits/EditManifestStore.h"
#include "edits/apply/EditQueueViewModel.h"
#include "edits/ui/PendingEditsSheet.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "CoreBenchmarkMain.h"
#include <benchmark/benchmark.h>

#include <unistd.h>

namespace quillo {
namespace {

const QString kQueueSet = QStringLiteral("M8_BENCH0002");
const QString kQueueVolume = QStringLiteral("6BFF-9664");
const QString kVersion = QStringLiteral("backup-2025-01-01-000000");

QByteArray queueContents(int index, char salt, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + index * 7 + salt) & 0xff);
    return bytes;
}

void writeQueueFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A folder card and backup base folder on the build disk with `count` staged overwrites whose
// sources lie in the backup (no stored fingerprint), or save-as-new edits.
struct QueueScene {
    QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/bench-queue-XXXXXX")};
    QString card;
    QString base;
    std::unique_ptr<EditManifestStore> store;
    QStringList files; // every file a reload fingerprints

    QueueScene(int count, qint64 fileSize, bool overwrite)
    {
        card = dir.filePath(QStringLiteral("card"));
        base = dir.filePath(QStringLiteral("Backups"));
        QDir().mkpath(card + QStringLiteral("/Samples"));
        const QString work = dir.filePath(QStringLiteral("work"));
        store = std::make_unique<EditManifestStore>(base);
        QList<std::pair<EditEntry, QString>> items;
        for (int i = 0; i < count; ++i) {
            EditEntry edit;
            edit.id = QUuid::fromString(
                QStringLiteral("00000000-0000-0000-0000-%1").arg(i, 12, 10, QLatin1Char('0')));
            edit.kind = EditKind::sampleTrim;
            edit.mode = overwrite ? EditMode::overwrite : EditMode::saveAsNew;
            edit.createdAt = QDateTime::currentDateTimeUtc().addSecs(-60);
            edit.sourceVersionFolder = kVersion;
            const QString path = QStringLiteral("/Samples/s%1.wav").arg(i);
            edit.sourceRelativePath = overwrite ? path : QStringLiteral("/Samples/source.wav");
            edit.targetRelativePath =
                overwrite ? path : QStringLiteral("/Samples/new%1.wav").arg(i);
            edit.stagedFileName = edit.id.toString(QUuid::WithoutBraces) + QStringLiteral(".wav");
            if (overwrite)
                edit.affectedSongs = {QStringLiteral("/Songs/a.m8s")};
            edit.parameters = TrimParameters{0, 1, 2};
            if (overwrite) {
                const QByteArray original = queueContents(i, 'o', fileSize);
                writeQueueFile(card + path, original);
                writeQueueFile(base + u'/' + kQueueSet + u'/' + kVersion + path, original);
                files << card + path << base + u'/' + kQueueSet + u'/' + kVersion + path;
            }
            const QString source = work + u'/' + edit.stagedFileName;
            writeQueueFile(source, queueContents(i, 'n', fileSize));
            items.append({edit, source});
        }
        store->addEdits(items, kQueueSet);
        for (const auto &[edit, source] : items)
            files << store->stagedFileURL(edit, kQueueSet);
        ::sync();
    }

    std::unique_ptr<EditQueueViewModel> model(OperationLock &lock) const
    {
        EditQueueViewModel::Options options;
        options.lock = &lock;
        return std::make_unique<EditQueueViewModel>(
            store.get(), kQueueSet,
            SDCard{card, QStringLiteral("M8"), kQueueVolume, SDCard::Kind::m8}, card,
            QStringLiteral("/usr/bin/rsync"), std::move(options));
    }
};

void reloadOnce(EditQueueViewModel &vm)
{
    bool done = false;
    vm.reload(true, [&done] { done = true; });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void BM_QueueReload(benchmark::State &state)
{
    const QueueScene scene(200, 1024 * 1024, true);
    OperationLock lock;
    auto vm = scene.model(lock);
    for (auto _ : state)
        reloadOnce(*vm);
    if (vm->edits().size() != 200 || !vm->changedOnCardIDs().isEmpty() || vm->loadError())
        state.SkipWithError("the reload did not see 200 unchanged edits");
}
BENCHMARK(BM_QueueReload)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: the same 600 files hashed by a plain loop, 1 MiB at a time.
void BM_QueueReloadAnchorSha256(benchmark::State &state)
{
    const QueueScene scene(200, 1024 * 1024, true);
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    for (auto _ : state) {
        for (const QString &path : scene.files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                state.SkipWithError("cannot read a file");
            QCryptographicHash hash(QCryptographicHash::Sha256);
            qint64 read = 0;
            while ((read = file.read(buffer.data(), buffer.size())) > 0)
                hash.addData(QByteArrayView(buffer.constData(), read));
            benchmark::DoNotOptimize(hash.result());
        }
    }
}
BENCHMARK(BM_QueueReloadAnchorSha256)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sheet over a loaded queue of N edits, from its making to its first frame.
void BM_SheetFirstFrame(benchmark::State &state)
{
    const QueueScene scene(int(state.range(0)), 16, false);
    OperationLock lock;
    auto vm = scene.model(lock);
    reloadOnce(*vm);
    for (auto _ : state) {
        PendingEditsSheet sheet(*vm, vm->card().volumeName);
        sheet.resize(680, 520);
        benchmark::DoNotOptimize(sheet.grab());
    }
}
BENCHMARK(BM_SheetFirstFrame)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace quillo

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    return quillo::bench::runWithApplication<QApplication>(argc, argv);
}
